// Cut scripts: each command on a tiny script, timing in update steps.
#include <gtest/gtest.h>

#include "gfx/font.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "ui/cutscript.h"
#include "ui_fixtures.h"

namespace {

// Each test gets a new CutScriptScreen named "cut". Its actors draw on a SpriteLayer owned by the
// fixture. The in-memory files hold a 40x20 solid bitmap and a sprite file "cut/logo.spr" that
// points at it.
class CutTest : public ::testing::Test {
 protected:
  // actor_layer is a non-owning pointer to the fixture's layer. It must be set before a script
  // runs, because SET SPRITE places sprites on it.
  void SetUp() override {
    screen = std::make_unique<CutScriptScreen>(nullptr, "cut");
    layer = std::make_unique<SpriteLayer>();
    screen->actor_layer = layer.get();
    data.files.Add(u"cut/logo.bmp", uitest::SolidBmp(40, 20, 0xFFFF00));
    data.files.Add(u"cut/logo.spr", "bmp = \"cut/logo.bmp\"\n");
  }
  // Leave runs while the layer still exists. The screen is then destroyed before the layer, so
  // nothing the screen holds outlives the layer its sprites were put on.
  void TearDown() override {
    screen->Leave();
    screen.reset();
    layer.reset();
  }
  // Hands the text straight to the screen under the name "cut/t.cut". A second Load in the same
  // test replaces the running script, as GotoForwardBackwardAndToItsOwnTick relies on.
  void Load(const char* text) { ASSERT_EQ(CutScriptScreen_LoadScriptText(screen.get(), u"cut/t.cut", text), 1); }
  // One call is one update step. An entry at tick t runs in step t+1: Step(5) covers ticks 0 to 4.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) CutScriptScreen_Update(screen.get());
  }
  // Returns null for an index past the end, so a test can check a missing actor without indexing
  // out of range. Actor 0 is the one running the loaded file's MAIN section, so MainSprite is that
  // actor's sprite.
  CutActor* Actor(size_t i) { return i < screen->actors.size() ? screen->actors[i].get() : nullptr; }
  Sprite* MainSprite() { return screen->actors.empty() ? nullptr : screen->actors[0]->sprite; }

  // data is declared before screen and layer, so its files are destroyed after them.
  uitest::UiData data;
  std::unique_ptr<CutScriptScreen> screen;
  std::unique_ptr<SpriteLayer> layer;
};

// The POS entry at tick 5 leaves x at 0 through five steps and applies on the sixth. SET SPRITE's
// optional fourth argument becomes the actor's control name, and the actor's kind becomes
// CUT_SPRITE.
TEST_F(CutTest, NothingHappensBeforeTheFirstEntry) {
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\", \"logo\"\n5 = SET, POS, 100, 50, 3\n");
  Step(5);  // ticks 0 to 4
  ASSERT_NE(MainSprite(), nullptr);
  EXPECT_EQ(MainSprite()->x, 0);
  EXPECT_EQ(Actor(0)->control_name, "logo");
  EXPECT_EQ(Actor(0)->kind, CUT_SPRITE);
  Step();
  EXPECT_EQ(MainSprite()->x, 100);
  EXPECT_EQ(MainSprite()->y, 50);
  EXPECT_EQ(MainSprite()->z, 3);
}

// A freshly set sprite stands at alpha 32. BLEND at tick 32 first sets alpha to its own argument
// 0, then moves one level per step toward the next SET of alpha at tick 64. After tick t alpha is
// t-31, so tick 63 already reaches 32, and the SET at 64 keeps it there.
TEST_F(CutTest, AlphaBlendFromItsOwnArgumentToTheLaterSet) {
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\"\n32 = BLEND, ALPHA, 0\n64 = SET, ALPHA, 32\n");
  Step(32);
  EXPECT_EQ(MainSprite()->alpha, 32);
  Step();  // tick 32: start value 0, then one step
  EXPECT_EQ(MainSprite()->alpha, 1);
  for (int t = 33; t < 64; ++t) {
    Step();
    EXPECT_EQ(MainSprite()->alpha, t - 31) << t;
  }
  Step();
  EXPECT_EQ(MainSprite()->alpha, 32);
}

// The blend spreads 100 px of x and 50 px of y over ticks 10 to 19, i.e. 10 and 5 per step. Tick
// 10 gives (10,5), and tick 19 reaches (100,50), one tick before the SET. Later steps leave x at
// 100.
TEST_F(CutTest, PositionBlendMovesEvenlyBetweenTicks) {
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\"\n10 = BLEND, POS, 0, 0, 0\n20 = SET, POS, 100, 50, 0\n");
  Step(11);  // through tick 10
  EXPECT_EQ(MainSprite()->x, 10);
  EXPECT_EQ(MainSprite()->y, 5);
  Step(9);  // through tick 19
  EXPECT_EQ(MainSprite()->x, 100);
  EXPECT_EQ(MainSprite()->y, 50);
  Step(5);
  EXPECT_EQ(MainSprite()->x, 100);
}

// With AUTOZ set to 1, z follows y (120), and zoom reads 512 after the first step. RELPOS at tick
// 1 adds to the current position: 10+5 gives 15.
TEST_F(CutTest, RelativeMovesAndAutoZ) {
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\"\n0 = SET, POS, 10, 120, 0\n0 = SET, AUTOZ, 1\n"
       "1 = SET, RELPOS, 5, 0, 0\n");
  Step();
  EXPECT_EQ(MainSprite()->zoom, 512);
  EXPECT_EQ(MainSprite()->z, 120);
  Step();
  EXPECT_EQ(MainSprite()->x, 15);
}

// The four tick-0 entries run in file order, so the second POS wins and x is 2. The 150 later
// keys, one per tick, must all be reached. Tick 150 sets x to 2*150 = 300.
TEST_F(CutTest, RepeatedTicksRunInFileOrderAndManyKeysDoNotStall) {
  std::string text = "[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\"\n0 = SET, POS, 1, 0, 0\n0 = SET, POS, 2, 0, 0\n";
  for (int t = 1; t <= 150; ++t) text += std::to_string(t) + " = SET, POS, " + std::to_string(t * 2) + ", 0, 0\n";
  Load(text.c_str());
  Step();
  EXPECT_EQ(MainSprite()->x, 2);  // the later line of tick 0 ran last
  Step(150);
  EXPECT_EQ(MainSprite()->x, 300);
}

// The GOTO at tick 1 makes the next step run tick 51, so the actor's tick reads 51 after two
// steps, and the entry at 10 never runs. The GOTO at 52 targets its own tick, runs once, and lets
// tick 53 follow.
TEST_F(CutTest, GotoForwardBackwardAndToItsOwnTick) {
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\"\n1 = GOTO, 0, 50\n10 = SET, POS, 99, 0, 0\n"
       "51 = SET, POS, 51, 0, 0\n52 = GOTO, 0, 52\n53 = SET, POS, 53, 0, 0\n");
  Step(2);  // tick 1 jumps to 50; the entry at 10 counts as done
  EXPECT_EQ(Actor(0)->tick, 51);
  Step();
  EXPECT_EQ(MainSprite()->x, 51);
  Step();  // a jump to its own tick does not repeat within the step
  Step();
  EXPECT_EQ(MainSprite()->x, 53);

  // Ticks run 0,1,2,3,2,3,... over twelve steps, so the RELPOS at tick 2 runs five times and x
  // ends at 5.
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\"\n2 = SET, RELPOS, 1, 0, 0\n3 = GOTO, 0, 1\n");
  Step(12);  // the loop 2 -> 3 -> 2 runs every second step
  EXPECT_EQ(MainSprite()->x, 5);
}

// START SCRIPT adds an actor for the named section, giving MAIN, A and B. ConsumeEvent returns 1
// once per raised event and 0 afterwards. FINISH at A's tick 1 removes A before the later tick-1
// line, so "never" is never raised. END SCRIPT matches section "B" from "b" ignoring case, while
// event names compare exactly.
TEST_F(CutTest, ActorsStartFinishAndEnd) {
  Load("[MAIN]\n0 = START, SCRIPT, \"A\"\n0 = START, SCRIPT, \"B\"\n3 = END, SCRIPT, \"b\"\n"
       "[A]\n0 = SET, EVENT, \"A0\"\n1 = FINISH\n1 = SET, EVENT, \"never\"\n"
       "[B]\n0 = SET, EVENT, \"B0\"\n2 = SET, EVENT, \"B2\"\n4 = SET, EVENT, \"B4\"\n");
  Step();  // started actors run their tick 0 in the same step
  ASSERT_EQ(screen->actors.size(), 3u);
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "A0"), 1);
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "A0"), 0);
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "B0"), 1);
  // B shifts from index 2 to 1 when A is removed and still runs its tick 1 in this step, so its
  // tick reads 2.
  Step();  // A finishes; B moves into its place and still runs this step
  ASSERT_EQ(screen->actors.size(), 2u);
  EXPECT_EQ(Actor(1)->section, "B");
  EXPECT_EQ(Actor(1)->tick, 2);
  Step();
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "B2"), 1);
  // MAIN's tick 3 ends B before B reaches its tick 4, which leaves only MAIN and no "B4" event.
  Step(3);
  ASSERT_EQ(screen->actors.size(), 1u);  // B ended at tick 3, ignoring case
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "B4"), 0);
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "never"), 0);
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "b0"), 0);  // exact comparison
}

// START FILE at MAIN's tick 1 loads the other file. The actor list becomes the new file's single
// MAIN, and the sprite actor A made is removed from the layer. The old MAIN's later tick-1 line
// does not run. The new MAIN's tick 0 runs in the following step.
TEST_F(CutTest, StartFileReplacesTheScriptAndEndsTheStep) {
  data.files.Add(u"cut/next.cut", "[MAIN]\n0 = SET, EVENT, \"NEXT\"\n");
  Load("[MAIN]\n0 = START, SCRIPT, \"A\"\n1 = START, FILE, \"cut/next.cut\"\n1 = SET, EVENT, \"late\"\n"
       "[A]\n0 = SET, SPRITE, \"cut/logo.spr\"\n");
  Step(2);
  ASSERT_EQ(screen->actors.size(), 1u);
  EXPECT_EQ(screen->script_name, "cut/next.cut");
  EXPECT_EQ(layer->sprites.count(), 0);
  Step();
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "NEXT"), 1);
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "late"), 0);
}

// An "_en" variant of the name, when present, is loaded in place of the plain file. Loading a name
// with neither file returns 0 and leaves no actors.
TEST_F(CutTest, LanguageVariantIsTriedFirst) {
  data.files.Add(u"cut/intro.cut", "[MAIN]\n0 = SET, EVENT, \"PLAIN\"\n");
  ASSERT_EQ(CutScriptScreen_LoadScript(screen.get(), u"cut/intro.cut"), 1);
  Step();
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "PLAIN"), 1);
  data.files.Add(u"cut/intro_en.cut", "[MAIN]\n0 = SET, EVENT, \"EN\"\n");
  ASSERT_EQ(CutScriptScreen_LoadScript(screen.get(), u"cut/intro.cut"), 1);
  Step();
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "EN"), 1);
  EXPECT_EQ(CutScriptScreen_LoadScript(screen.get(), u"cut/none.cut"), 0);
  EXPECT_TRUE(screen->actors.empty());
}

// "logo.spr" is not found under that name and is found as "cut/logo.spr", in the script's own
// folder. A sprite found nowhere leaves the actor's sprite null, but the actor keeps running.
// AddActor starts section B directly, so section M is never used.
TEST_F(CutTest, MissingSpriteRetriesInTheScriptFolderAndIsNotFatal) {
  Load("[MAIN]\n0 = SET, SPRITE, \"logo.spr\"\n[B]\n0 = SET, SPRITE, \"nothing.spr\"\n0 = SET, POS, 5, 5, 0\n"
       "[M]\n0 = START, SCRIPT, \"B\"\n");
  Step();
  EXPECT_NE(MainSprite(), nullptr);  // found as cut/logo.spr
  CutScriptScreen_AddActor(screen.get(), "B");
  Step();
  EXPECT_EQ(Actor(1)->sprite, nullptr);
}

// START TEXT places the text sprite at the actor's position plus the last two arguments: 100+10,
// 50+20. It gets z 10000 and no ALPHA_LAYER flag. END TEXT at tick 2 has removed it after the
// third step. Leave is called here while the local font still exists; TearDown calls it again.
TEST_F(CutTest, TextFollowsTheActorAtItsOffset) {
  Font font;
  Font_Load(&font, u"font1", 0);
  screen->font1 = &font;
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\"\n0 = SET, POS, 100, 50, 0\n"
       "0 = START, TEXT, \"AB\", -1, 10, 20\n2 = END, TEXT\n");
  Step();
  Sprite* text = Actor(0)->text_sprite;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->x, 110);
  EXPECT_EQ(text->y, 70);
  EXPECT_EQ(text->z, 10000);
  EXPECT_EQ(text->flags & ALPHA_LAYER, 0u);
  Step(2);
  EXPECT_EQ(Actor(0)->text_sprite, nullptr);
  screen->Leave();
}

// The slider maps the tap's distance from its left edge to a frame: 60 px of 100 px across 5
// frames is 60*5/100 = 3. At 100 px the same formula gives 5, which is held at the last frame, 4.
// Event 4 presses the button to frame 1, and event 3 away from it releases it. A 4-then-5 on the
// button leaves frame 0.
TEST_F(CutTest, TapOnASliderPicksTheFrameUnderThePoint) {
  Load("[MAIN]\n0 = START, SCRIPT, \"S\"\n0 = START, SCRIPT, \"K\"\n"
       "[S]\n0 = SET, SLIDER, \"ui/slider.spr\", \"vol\"\n0 = SET, POS, 20, 100, 0\n"
       "[K]\n0 = SET, BUTTON, \"ui/ui_check.spr\", \"ok\"\n0 = SET, POS, 200, 10, 0\n");
  Step();
  CutActor* slider = CutScriptScreen_FindControl(screen.get(), "vol");
  CutActor* button = CutScriptScreen_FindControl(screen.get(), "ok");
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(button, nullptr);
  screen->OnPointer(4, 80, 105);  // 60 px into a 100 px, 5-frame slider
  EXPECT_EQ(slider->control_value, 3);
  EXPECT_EQ(slider->sprite->frame, 3);
  screen->OnPointer(4, 120, 105);  // the right edge stays on the last frame
  EXPECT_EQ(slider->control_value, 4);
  screen->OnPointer(4, 205, 15);
  EXPECT_EQ(button->sprite->frame, 1);
  EXPECT_EQ(screen->pressed, 1);
  screen->OnPointer(3, 300, 200);  // dragged off: released
  EXPECT_EQ(button->sprite->frame, 0);
  EXPECT_EQ(screen->pressed, 0);
  screen->OnPointer(4, 205, 15);
  screen->OnPointer(5, 205, 15);
  EXPECT_EQ(button->sprite->frame, 0);
  EXPECT_EQ(screen->OnKey(1, 3, 0), 1);
  EXPECT_EQ(screen->focused_actor, -1);  // without focus frames no control takes the keyboard focus
}

}  // namespace

namespace {

// MAIN starting itself adds one actor per run until the count stops at kCutMaxActors, and it stays
// there on the next step. MAIN's own tick 1 still runs. The second script only has to let the
// steps return.
TEST_F(CutTest, ASectionThatStartsItselfCannotHangTheStep) {
  Load("[MAIN]\n0 = START, SCRIPT, \"MAIN\"\n1 = SET, EVENT, \"went on\"\n");
  Step();
  EXPECT_EQ(screen->actors.size(), kCutMaxActors);
  Step();
  EXPECT_EQ(screen->actors.size(), kCutMaxActors);
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "went on"), 1);
  // One that starts itself and finishes at once keeps the count low but may not loop.
  Load("[MAIN]\n0 = START, SCRIPT, \"B\"\n[B]\n0 = START, SCRIPT, \"B\"\n0 = FINISH\n");
  Step();
  EXPECT_LE(screen->actors.size(), 2u);
  Step(3);
}

}  // namespace

namespace {

// After event 3 away from the controls, the BUTTON2 keeps frame 1 and pressed stays 1, while the
// plain BUTTON drops back to frame 0 and pressed becomes 0.
TEST_F(CutTest, AStylusMoveLetsGoOfAButtonButNotOfAButton2) {
  Load("[MAIN]\n0 = START, SCRIPT, \"K\"\n0 = START, SCRIPT, \"T\"\n"
       "[K]\n0 = SET, BUTTON2, \"ui/ui_check.spr\", \"two\"\n0 = SET, POS, 200, 10, 0\n"
       "[T]\n0 = SET, BUTTON, \"ui/ui_check.spr\", \"one\"\n0 = SET, POS, 20, 10, 0\n");
  Step();
  CutActor* two = CutScriptScreen_FindControl(screen.get(), "two");
  CutActor* one = CutScriptScreen_FindControl(screen.get(), "one");
  ASSERT_NE(two, nullptr);
  ASSERT_NE(one, nullptr);
  screen->OnPointer(4, 205, 15);  // BUTTON2 down
  EXPECT_EQ(two->sprite->frame, 1);
  screen->OnPointer(3, 300, 200);  // moved off it: a BUTTON2 stays down
  EXPECT_EQ(two->sprite->frame, 1);
  EXPECT_EQ(screen->pressed, 1);
  screen->OnPointer(5, 300, 200);
  screen->OnPointer(4, 25, 15);  // a BUTTON down and off: let go
  EXPECT_EQ(one->sprite->frame, 1);
  screen->OnPointer(3, 300, 200);
  EXPECT_EQ(one->sprite->frame, 0);
  EXPECT_EQ(screen->pressed, 0);
}

// A second SET SPRITE without a name replaces the control name with an empty string, so
// FindControl no longer finds "logo".
TEST_F(CutTest, SetSpriteWithoutAControlNameClearsTheOldOne) {
  Load("[MAIN]\n0 = SET, SPRITE, \"cut/logo.spr\", \"logo\"\n1 = SET, SPRITE, \"cut/logo.spr\"\n");
  Step();
  EXPECT_NE(CutScriptScreen_FindControl(screen.get(), "logo"), nullptr);
  Step();
  EXPECT_EQ(CutScriptScreen_FindControl(screen.get(), "logo"), nullptr);
  EXPECT_EQ(Actor(0)->control_name, "");
}

TEST_F(CutTest, AScriptStartedAfterManyActorsInOneStepStillPlays) {
  // 300 starts in the first step (the bound stops them), then the next script is loaded
  // in the same step: it must get its own "MAIN" and play.
  data.files.Add(u"cut/after.cut", "[MAIN]\n0 = SET, EVENT, \"PLAYED\"\n");
  std::string text = "[MAIN]\n";
  for (int i = 0; i < 300; ++i) text += "0 = START, SCRIPT, \"X\"\n";
  text += "0 = START, FILE, \"cut/after.cut\"\n[X]\n";
  Load(text.c_str());
  Step();
  // The 300 starts stop at the actor bound, and START FILE then replaces the whole list with the
  // new file's MAIN. One actor is left, and the event is raised on the next step.
  ASSERT_EQ(screen->actors.size(), 1u);
  EXPECT_EQ(screen->actors[0]->section, "MAIN");
  Step();
  EXPECT_EQ(CutScriptScreen_ConsumeEvent(screen.get(), "PLAYED"), 1);
}

}  // namespace
