// The zoom map of a level with characters on it: a character with a quest mark gets a marker
// on the map at its scaled place; the drawn overview is the same picture with or without
// characters (they are neither drawn into it nor moved by the drawing).
#include <string>
#include <vector>

#include "game/world_adapter.h"
#include "game/zoom_state.h"
#include "gfx/image.h"
#include "gfx/layer.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "world/actors.h"
#include "world/region.h"

namespace invtest {
namespace {

std::vector<uint16_t> Pixels(const Sprite* s) {
  const Image* image = Sprite_Image(s);
  if (image == nullptr || image->pixels == nullptr) return {};
  return std::vector<uint16_t>(image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height);
}

class ZoomQuestTest : public DemoGameTest {
 protected:
  MS_MAPLEVEL* Level() { return GameScreen_CurrentLevel(game); }
  ZoomState* Show() {
    ZoomState* z = Switch<ZoomState>("Zoom", 0);
    if (z == nullptr) return nullptr;
    for (int n = 0; z->CurrentPhase() != ZoomState::PHASE_SHOW && n < 200; ++n) z->Update();
    EXPECT_EQ(z->CurrentPhase(), ZoomState::PHASE_SHOW);
    return z;
  }
  // A character of the demo story (the elder, or else the miller or the smith) put on the
  // current level.
  MapActor* PlaceNpc(int32_t x, int32_t y, uint8_t quest_mark) {
    M_NPC* npc = nullptr;
    for (uint32_t uid : {30u, 31u, 47u})
      if (npc == nullptr) npc = StoryWorld_FindNpcByUid(world(), uid);
    EXPECT_NE(npc, nullptr);
    if (npc == nullptr) return nullptr;
    return dynamic_cast<MapActor*>(world()->model->PlaceNpc(*world(), npc, Level(), x, y, quest_mark));
  }
};

TEST_F(ZoomQuestTest, AQuestCharacterIsMarkedAndNoCharacterIsDrawnIntoTheMap) {
  Start();
  const uint32_t home = Level()->UID;
  ASSERT_EQ(Level()->SizeX, 20u);  // scale 3: a 213 x 160 overview
  ASSERT_EQ(Level()->SizeY, 15u);
  const int32_t hx = hero()->x, hy = hero()->y;
  // The map drawn first without any character of ours on the level.
  ZoomState* z = Show();
  ASSERT_NE(z, nullptr);
  ASSERT_NE(z->Overview(), nullptr);
  const std::vector<uint16_t> plain = Pixels(z->Overview());
  ASSERT_FALSE(plain.empty());
  EXPECT_TRUE(z->QuestMarkers().empty());
  z->OnKey(1, 6, 0);
  ASSERT_EQ(game->state_number, STATE_WALKING);

  // Away and back, so that the map is drawn again; the level's characters are made anew
  // on arrival.
  GameScreen_Teleport(game, 0x121, 32, 6 * 32, 20);
  ASSERT_EQ(Level()->UID, 0x121u);
  z = Show();
  ASSERT_NE(z, nullptr);
  z->OnKey(1, 6, 0);
  GameScreen_Teleport(game, home, hx, hy, 20);
  ASSERT_EQ(Level()->UID, home);
  // Two characters, one of them with a quest mark, where the first block of the map is
  // drawn and sampled.
  MapActor* asked = PlaceNpc(100, 120, 1);
  MapActor* other = PlaceNpc(60, 80, 0);
  ASSERT_NE(asked, nullptr);
  ASSERT_NE(other, nullptr);
  Actors_Attach(game, asked);
  Actors_Attach(game, other);
  ASSERT_NE(asked->sprite, nullptr);
  ASSERT_NE(other->sprite, nullptr);
  const int32_t ax = asked->sprite->x, ay = asked->sprite->y, ox = other->sprite->x, oy = other->sprite->y;

  z = Switch<ZoomState>("Zoom", 0);
  ASSERT_NE(z, nullptr);
  ASSERT_NE(z->Box(), nullptr);  // drawn anew
  for (int n = 0; z->CurrentPhase() != ZoomState::PHASE_SHOW && n < 200; ++n) z->Update();
  ASSERT_EQ(z->OverviewLevel(), home);
  EXPECT_TRUE(Pixels(z->Overview()) == plain) << "characters were drawn into the map";
  // Drawing the map moved no character.
  EXPECT_EQ(asked->x, 100);
  EXPECT_EQ(asked->y, 120);
  EXPECT_EQ(asked->sprite->x, ax);
  EXPECT_EQ(asked->sprite->y, ay);
  EXPECT_EQ(other->sprite->x, ox);
  EXPECT_EQ(other->sprite->y, oy);
  // One marker, for the character with the quest mark, at its place scaled into the
  // centred overview, copied from its sprite.
  ASSERT_EQ(z->QuestMarkers().size(), 1u);
  const Sprite* m = z->QuestMarkers()[0];
  SpriteLayer* layer = z->Layer();
  EXPECT_EQ(m->x - layer->scrollX, asked->x / 3 + (320 - 213) / 2 - 8);
  EXPECT_EQ(m->y - layer->scrollY, asked->y / 3 + (240 - 160) / 2 - 8);
  EXPECT_EQ(m->z, 10010);
  EXPECT_EQ(m->frameWidth, asked->sprite->frameWidth);
  EXPECT_EQ(m->frameHeight, asked->sprite->frameHeight);
  EXPECT_EQ(m->def, asked->sprite->def);
  EXPECT_EQ(m->layer, layer);
  EXPECT_EQ(asked->sprite->layer, game->object_layer);  // attached again
  z->OnKey(1, 6, 0);
  EXPECT_EQ(game->state_number, STATE_WALKING);
  EXPECT_EQ(asked->x, 100);
  EXPECT_EQ(other->x, 60);
}

}  // namespace
}  // namespace invtest
