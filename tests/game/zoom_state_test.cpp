// The zoom map on the demo data through the real game screen: the loading box, the
// overview drawn from the level or read from its picture file, the blinking hero marker,
// the input that closes it, and the map as it was afterwards.
#include <string>

#include "game/zoom_state.h"
#include "gfx/image.h"
#include "gfx/layer.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "story/story_io.h"
#include "world/region.h"

namespace invtest {
namespace {

uint64_t Fnv(const Sprite* s) {
  const Image* image = Sprite_Image(s);
  uint64_t h = 1469598103934665603ull;
  if (image == nullptr || image->pixels == nullptr) return 0;
  for (int32_t i = 0; i < image->width * image->height; ++i) {
    h = (h ^ image->pixels[i]) * 1099511628211ull;
  }
  return h;
}

class ZoomTest : public DemoGameTest {
 protected:
  MS_MAPLEVEL* Level() { return GameScreen_CurrentLevel(game); }
  // Steps until the map shows; the number of steps taken.
  int RunToShow(ZoomState* z) {
    int n = 0;
    while (z->CurrentPhase() != ZoomState::PHASE_SHOW && n < 200) {
      z->Update();
      ++n;
    }
    return n;
  }
};

TEST_F(ZoomTest, TheFirstVisitDrawsTheLevelBehindALoadingBox) {
  Start();
  MS_MAPLEVEL* level = Level();
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->SizeX, 20u);
  ASSERT_EQ(level->SizeY, 15u);
  std::vector<std::pair<int32_t, int32_t>> npcs;
  for (WorldObject* o : level->npcs)
    if (auto* a = dynamic_cast<MapActor*>(o)) npcs.emplace_back(a->x, a->y);
  ZoomState* z = Switch<ZoomState>("Zoom", 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(game->state_number, STATE_ZOOM);
  ASSERT_EQ(z->CurrentPhase(), ZoomState::PHASE_FADE_IN);
  ASSERT_NE(z->Box(), nullptr);
  EXPECT_EQ(z->Box()->alpha, 0);
  // Taps and keys before the map shows do nothing.
  for (int i = 0; i < 10; ++i) z->Update();
  EXPECT_EQ(z->Box()->alpha, 10);
  z->OnPointer(4, 100, 100);
  z->OnPointer(5, 100, 100);
  z->OnKey(1, 6, 0);
  EXPECT_EQ(game->current_state, z);
  for (int i = 0; i < 18; ++i) z->Update();
  EXPECT_EQ(z->Box()->alpha, 28);
  EXPECT_EQ(z->CurrentPhase(), ZoomState::PHASE_BUILD);
  z->Update();
  EXPECT_EQ(z->CurrentPhase(), ZoomState::PHASE_FADE_OUT);
  ASSERT_NE(z->Overview(), nullptr);
  EXPECT_EQ(z->Overview()->frameWidth, 213);
  EXPECT_EQ(z->Overview()->frameHeight, 160);
  EXPECT_EQ(z->OverviewLevel(), level->UID);
  EXPECT_FALSE(game->ground_layer->IsVisible());
  EXPECT_FALSE(game->object_layer->IsVisible());
  // The golden picture of the demo's green (its ground and objects, without characters;
  // its east edge closed by a wall behind the trees but for the path).
  EXPECT_EQ(Fnv(z->Overview()), 0x512f6bed39be3c68ull) << std::hex << Fnv(z->Overview());
  z->OnPointer(5, 100, 100);
  EXPECT_EQ(game->current_state, z);
  EXPECT_EQ(RunToShow(z), 29);  // 28 steps down to 0, one that changes nothing
  // The hero's marker sits on the hero's place scaled into the centred overview.
  ASSERT_NE(z->HeroMarker(), nullptr);
  SpriteLayer* layer = z->Layer();
  EXPECT_EQ(z->HeroMarker()->x - layer->scrollX, hero()->x / 3 + (320 - 213) / 2 - 8);
  EXPECT_EQ(z->HeroMarker()->y - layer->scrollY, hero()->y / 3 + (240 - 160) / 2 - 8);
  // It blinks with a period of 121 steps.
  const struct {
    int step, alpha;
  } blink[] = {{0, 32}, {28, 32}, {29, 31}, {60, 0}, {91, 31}, {92, 32}, {120, 32}, {121, 32}, {181, 0}};
  int done = 0;
  for (const auto& b : blink) {
    for (; done <= b.step; ++done) z->Update();
    EXPECT_EQ(z->HeroMarker()->alpha, b.alpha) << "step " << b.step;
  }
  z->OnPointer(4, 50, 50);
  EXPECT_EQ(game->current_state, z);
  z->OnPointer(5, 50, 50);
  EXPECT_EQ(game->state_number, STATE_WALKING);
  EXPECT_TRUE(game->ground_layer->IsVisible());
  EXPECT_TRUE(game->object_layer->IsVisible());
  size_t k = 0;
  for (WorldObject* o : level->npcs)
    if (auto* a = dynamic_cast<MapActor*>(o)) {
      ASSERT_LT(k, npcs.size());
      EXPECT_EQ(a->x, npcs[k].first);
      EXPECT_EQ(a->y, npcs[k].second);
      ++k;
    }

  // Back on the same level: no box, the same overview.
  Sprite* kept = z->Overview();
  ZoomState* again = Switch<ZoomState>("Zoom", 0);
  ASSERT_EQ(again, z);
  EXPECT_EQ(z->Box(), nullptr);
  EXPECT_EQ(z->CurrentPhase(), ZoomState::PHASE_BUILD);
  z->Update();
  EXPECT_EQ(z->CurrentPhase(), ZoomState::PHASE_SHOW);
  EXPECT_EQ(z->Overview(), kept);
  z->OnKey(2, 6, 0);  // a release does not close it
  EXPECT_EQ(game->current_state, z);
  z->OnKey(1, 6, 0);
  EXPECT_EQ(game->state_number, STATE_WALKING);
}

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

TEST_F(ZoomTest, APictureFileIsShownAsItIsAndADamagedOneIsDrawnOver) {
  Start();
  const uint32_t uid = Level()->UID;
  const std::string name = "zoom/" + std::to_string(uid) + ".zom";
  std::string file = Le32(2) + Le32(2);
  for (uint16_t p : {0xF800, 0x07E0, 0x001F, 0xFFFF}) file += std::string{static_cast<char>(p & 0xFF), static_cast<char>(p >> 8)};
  AddFile(name, file);
  ZoomState* z = Switch<ZoomState>("Zoom", 0);
  ASSERT_NE(z, nullptr);
  RunToShow(z);
  ASSERT_NE(z->Overview(), nullptr);
  EXPECT_EQ(z->Overview()->frameWidth, 2);
  EXPECT_EQ(z->Overview()->frameHeight, 2);
  const Image* image = Sprite_Image(z->Overview());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixels[0], 0xF800);
  EXPECT_EQ(image->pixels[3], 0xFFFF);
  EXPECT_EQ(z->Overview()->x - z->Layer()->scrollX, 159);
  z->OnKey(1, 6, 0);
  EXPECT_EQ(game->state_number, STATE_WALKING);
}

TEST_F(ZoomTest, ADamagedPictureFileIsReportedAndTheLevelDrawnInstead) {
  Start();
  std::string file = Le32(2) + Le32(2) + std::string(5, '\x1F');  // 4 pixels need 8 bytes
  AddFile("zoom/" + std::to_string(Level()->UID) + ".zom", file);
  plat::ClearDebugLog();
  ZoomState* z = Switch<ZoomState>("Zoom", 0);
  ASSERT_NE(z, nullptr);
  RunToShow(z);
  ASSERT_NE(z->Overview(), nullptr);
  EXPECT_EQ(z->Overview()->frameWidth, 213);
  EXPECT_EQ(z->Overview()->frameHeight, 160);
  EXPECT_NE(plat::DebugLog().find("is damaged"), std::string::npos) << plat::DebugLog();
}


TEST_F(ZoomTest, AnotherLevelGetsItsOwnOverviewFromTheDemosPictureFile) {
  Start();
  ZoomState* z = Switch<ZoomState>("Zoom", 0);
  ASSERT_NE(z, nullptr);
  RunToShow(z);
  ASSERT_NE(z->Overview(), nullptr);
  EXPECT_EQ(z->Overview()->frameWidth, 213);
  z->OnKey(1, 6, 0);
  ASSERT_EQ(game->state_number, STATE_WALKING);
  GameScreen_Teleport(game, 0x121, 32, 6 * 32, 20);  // the far meadow, 16 x 12 cells
  ASSERT_EQ(Level()->UID, 0x121u);
  z = Switch<ZoomState>("Zoom", 0);
  ASSERT_NE(z, nullptr);
  EXPECT_NE(z->Box(), nullptr);  // another level: the box shows while the map is made
  RunToShow(z);
  EXPECT_EQ(z->OverviewLevel(), 0x121u);
  ASSERT_NE(z->Overview(), nullptr);
  EXPECT_EQ(z->Overview()->frameWidth, 170);
  EXPECT_EQ(z->Overview()->frameHeight, 128);
  // The picture is the file's, pixel for pixel.
  std::vector<uint8_t> file;
  ASSERT_TRUE(StoryReadFile("zoom/289.zom", file));
  ASSERT_EQ(file.size(), 8u + 170u * 128u * 2u);
  const Image* image = Sprite_Image(z->Overview());
  ASSERT_NE(image, nullptr);
  for (size_t i = 0; i < 170u * 128u; ++i)
    ASSERT_EQ(image->pixels[i], file[8 + 2 * i] | file[9 + 2 * i] << 8) << i;
  EXPECT_TRUE(plat::DebugLog().find("is damaged") == std::string::npos);
}

}  // namespace
}  // namespace invtest
