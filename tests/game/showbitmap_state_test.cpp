// The full-screen picture on the demo data through the real game screen: the ending text
// over the darkened picture, skipping it, the sparks, and the pictures without a text.
#include <string>

#include "game/showbitmap_state.h"
#include "gfx/shade.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "story/actions.h"
#include "story/script_records.h"
#include "story/story_records.h"

namespace invtest {
namespace {

class ShowBitmapTest : public DemoGameTest {
 protected:
  ShowBitmapState* Show(const char* path) {
    hero()->character = 1;
    return Switch<ShowBitmapState>("ShowBitmap", reinterpret_cast<intptr_t>(path));
  }
  // Steps until the phase changes; the steps taken.
  static int Until(ShowBitmapState* s, int32_t phase, int limit = 5000) {
    int n = 0;
    while (s->CurrentPhase() != phase && n < limit) {
      s->Update();
      ++n;
    }
    return n;
  }
};

TEST_F(ShowBitmapTest, TheEndingPictureScrollsTheTextThenShowsSparksUntilAKey) {
  Start();
  std::string path = "screens\\end1.bmp";  // the character's ending picture
  ShowBitmapState* s = Show(path.c_str());
  ASSERT_NE(s, nullptr);
  path = "overwritten";  // the state keeps its own copy of the name
  EXPECT_EQ(game->state_number, STATE_SHOWBITMAP);
  EXPECT_EQ(s->CurrentPhase(), ShowBitmapState::PHASE_DARKEN);
  EXPECT_EQ(s->Text().rfind("Arlen rests at last", 0), 0u) << s->Text();
  ASSERT_NE(s->TextSprite(), nullptr);
  EXPECT_EQ(s->TextSprite()->y, 260);
  EXPECT_EQ(s->TextSprite()->x, 160 - s->TextSprite()->frameWidth / 2);
  EXPECT_EQ(s->Sparks().size(), 2u);
  // 200 steps of the plain picture, then darker by one every 5 steps up to 15.
  for (int i = 0; i < 199; ++i) s->Update();
  EXPECT_EQ(s->Shade()->darkness, 0);
  s->OnKey(1, 6, 0);  // a key before the text scrolls does nothing
  s->OnPointer(4, 10, 10);
  EXPECT_FALSE(s->Skipping());
  EXPECT_EQ(s->CurrentPhase(), ShowBitmapState::PHASE_DARKEN);
  s->Update();
  EXPECT_EQ(s->Shade()->darkness, 1);
  EXPECT_EQ(Until(s, ShowBitmapState::PHASE_SCROLL), 70);
  EXPECT_EQ(s->Shade()->darkness, 15);
  // One pixel up every 5 steps until the text has left the top.
  const int32_t h = s->TextSprite()->frameHeight;
  s->Update();
  EXPECT_EQ(s->TextSprite()->y, 259);
  const int moved = Until(s, ShowBitmapState::PHASE_BRIGHTEN);
  EXPECT_EQ(moved, (260 + h) * 5);
  EXPECT_EQ(s->TextSprite()->alpha, 32);
  EXPECT_EQ(Until(s, ShowBitmapState::PHASE_SPARKS), 1 + 14 * 5);  // the first step at once
  EXPECT_EQ(s->Shade()->darkness, 0);
  // Sparks: the first after 300 steps, each playing its animation once.
  for (Sprite* k : s->Sparks()) EXPECT_NE(k->flags & INVISIBLE, 0u);
  for (int i = 0; i < 299; ++i) s->Update();
  for (Sprite* k : s->Sparks()) EXPECT_NE(k->flags & INVISIBLE, 0u);
  s->Update();
  int shown = 0;
  for (Sprite* k : s->Sparks()) shown += (k->flags & INVISIBLE) == 0;
  EXPECT_EQ(shown, 1);
  // A key release ends it: black in 20 + 31 × 2 steps, then walking.
  s->OnKey(2, 6, 0);
  EXPECT_EQ(s->CurrentPhase(), ShowBitmapState::PHASE_FADEOUT);
  for (int i = 0; i < 81; ++i) s->Update();
  EXPECT_EQ(s->Shade()->darkness, 31);
  EXPECT_EQ(game->current_state, s);
  s->Update();
  EXPECT_EQ(game->state_number, STATE_WALKING);
  EXPECT_EQ(s->PictureLayer(), nullptr);
}

TEST_F(ShowBitmapTest, ATapDuringTheTextFadesItAndEndsAtTheSparks) {
  Start();
  ShowBitmapState* s = Show("screens\\end1.bmp");
  ASSERT_NE(s, nullptr);
  Until(s, ShowBitmapState::PHASE_SCROLL);
  s->OnPointer(5, 10, 10);  // only a pen down counts
  EXPECT_FALSE(s->Skipping());
  s->OnPointer(4, 10, 10);
  EXPECT_TRUE(s->Skipping());
  // The text loses one alpha level per pixel it moves: 32 moves.
  EXPECT_EQ(Until(s, ShowBitmapState::PHASE_BRIGHTEN), 32 * 5 - 4);
  EXPECT_EQ(s->TextSprite()->alpha, 0);
  Until(s, ShowBitmapState::PHASE_SPARKS);
  s->Update();  // the kept press leaves the sparks at once
  EXPECT_EQ(s->CurrentPhase(), ShowBitmapState::PHASE_FADEOUT);
}

TEST_F(ShowBitmapTest, OtherPicturesHaveNoTextAndTheLastEndingNoSparks) {
  Start();
  const struct {
    const char* path;
    size_t sparks;
  } cases[] = {{"screens\\end2.bmp", 2}, {"screens/End2.bmp", 0}, {"screens/end1.bmp", 2}};
  for (const auto& c : cases) {
    ShowBitmapState* s = Show(c.path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->CurrentPhase(), ShowBitmapState::PHASE_SPARKS) << c.path;  // the name differs from "EndBmp"
    EXPECT_TRUE(s->Text().empty()) << c.path;
    EXPECT_EQ(s->TextSprite(), nullptr);
    EXPECT_EQ(s->Sparks().size(), c.sparks) << c.path;
    s->OnKey(1, 6, 0);
    EXPECT_EQ(s->CurrentPhase(), ShowBitmapState::PHASE_FADEOUT);
  }
}


// The tale ends when the miller thanks the hero for the letter: the topic's last action
// shows the ending picture, which carries the character's ending text.
TEST_F(ShowBitmapTest, TheMillersThanksEndTheTaleWithTheEndingPicture) {
  Start();
  hero()->character = 2;
  M_NPC* miller = StoryWorld_FindNpcByUid(world(), 31);
  ASSERT_NE(miller, nullptr);
  const M_NPCTOPIC* thanks = nullptr;
  for (auto& t : miller->lTopics)
    if (t->pName != nullptr && std::string(t->pName.get()) == "[main]:Hello#1") thanks = t.get();
  ASSERT_NE(thanks, nullptr);
  ASSERT_GT(thanks->lActions.size(), 0u);
  const M_ACTION& last = thanks->lActions[thanks->lActions.size() - 1];
  ASSERT_EQ(last.sActionType, 538);
  ExecuteAction(game, world(), &last);
  auto* s = dynamic_cast<ShowBitmapState*>(game->current_state);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->CurrentPhase(), ShowBitmapState::PHASE_DARKEN);
  EXPECT_EQ(s->Text().rfind("Berit rests at last", 0), 0u) << s->Text();
}

}  // namespace
}  // namespace invtest
