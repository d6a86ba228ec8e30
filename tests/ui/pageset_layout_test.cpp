// Layout files into pages and controls; control behaviour and placement.
#include <gtest/gtest.h>

#include <climits>

#include "frame/input.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "ui/controls.h"
#include "ui/pageset.h"
#include "ui_fixtures.h"

namespace {

// The ; line is a comment and the tags before the first PAGE make no control, so main gets seven
// controls: TEXT, BUTTON, CHECK, SLIDER, SELECTION, BITMAP and EMPTY. CONST and KEYFOCUS make none
// either, and the last OPTION, after the second PAGE, still joins main's selection.
const char kMenu[] =
    "; comment line\n"
    "<BUTTON TITLE=\"before any page\">\n"
    "<OPTION TITLE=\"no selection yet\">\n"
    "<PAGE NAME=\"main\" FONT=\"font1\" ALIGN=\"CENTER\">\n"
    "<TEXT TITLE=\"A\\nB\" Y=20 OBJNAME=\"title\">\n"
    "<BUTTON TITLE=\"AB\" PAGE=\"*START\" OBJNAME=\"start\" HOTKEY=1 Z=10>\n"
    "<CHECK TITLE=\"A\" VAR=\"music\" ALIGN=RIGHT>\n"
    "<SLIDER SPR=\"ui/slider.spr\" VAR=\"vol\" PAGE=\"*VOL\" OBJNAME=\"volume\">\n"
    "<SELECTION TITLE=\"B\" VAR=\"hero\">\n"
    "<OPTION TITLE=\"A\" VALUE=1 IMG=\"ui/big.bmp\" NextBmp=1>\n"
    "<OPTION TITLE=\"B\" VALUE=2>\n"
    "<BITMAP IMG=\"ui/big.bmp\" OBJNAME=\"pic\" KEYFOCUS=0>\n"
    "<EMPTY X=0 WIDTH=50 HEIGHT=10>\n"
    "<CONST k=2 label=\"x\" k=7>\n"
    "<KEYFOCUS>\n"
    "<PAGE NAME=\"other\">\n"
    "<BUTTON TITLE=\"B\" PAGE=\"main\">\n"
    "<OPTION TITLE=\"carried\" VALUE=3>\n";

class LayoutTest : public ::testing::Test {
 protected:
  // The layer gets its 320 x 240 size before any Init, since placement is measured against it.
  // data is declared first, so its caches are destroyed after layer and set.
  void SetUp() override {
    layer.w = 320;
    layer.h = 240;
  }
  void TearDown() override { UiPageSet_Destroy(&set); }
  void Init(const char16_t* name) { UiPageSet_Init(&set, &layer, name); }
  // dynamic_cast yields null when the control at that place has another type, so the ASSERT_NE
  // checks after each call test the kind as well.
  template <class T>
  T* Control(int32_t page, int32_t index) {
    return dynamic_cast<T*>(set.pages[page]->controls[index]);
  }

  uitest::UiData data;
  SpriteLayer layer;
  UiPageSet set;
};

TEST_F(LayoutTest, TagLinesBecomePagesControlsAndVariables) {
  data.files.Add(u"menus/m.def", kMenu);
  Init(u"menus/m.def");
  ASSERT_EQ(set.pages.count, 2);
  UiPage* main = set.pages[0];
  EXPECT_EQ(main->name, u"main");
  ASSERT_EQ(main->controls.count, 7);
  auto* text = Control<UiText>(0, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, u"A\nB");
  EXPECT_EQ(text->y, 20);
  // The first control without Z gets 1; the check below gets 11, one past the button's Z=10.
  EXPECT_EQ(text->z, 1);
  EXPECT_EQ(text->align, UI_ALIGN_CENTER);
  auto* button = Control<UiButton>(0, 1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->z, 10);
  EXPECT_EQ(*button->target, u"*START");
  EXPECT_EQ(main->hotkey1, button);
  auto* check = Control<UiCheck>(0, 2);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->z, 11);
  EXPECT_EQ(check->align, UI_ALIGN_RIGHT);
  // A check without VALUE or PAGE gets value -1 and no target.
  EXPECT_EQ(check->value, -1);
  EXPECT_FALSE(check->target.has_value());
  // The control points at the set's own variable, so VarRef returns the same address.
  EXPECT_EQ(check->var, UiPageSet_VarRef(&set, u"music"));
  auto* selection = Control<UiSelection>(0, 4);
  ASSERT_NE(selection, nullptr);
  ASSERT_EQ(selection->options.size(), 3u);  // the selection carries over the next PAGE line
  EXPECT_EQ(selection->options[0].next_bmp, 1);
  EXPECT_EQ(*selection->options[0].picture_name, u"ui/big.bmp");
  EXPECT_EQ(selection->options[1].next_bmp, 0);
  auto* bitmap = Control<UiBitmap>(0, 5);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->reachable, 0);
  auto* empty = Control<UiEmpty>(0, 6);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->target.has_value());  // an empty PAGE is no target
  // CONST k=2 label="x" k=7 adds two variables named k, and lookup returns the first.
  EXPECT_EQ(UiPageSet_GetVar(&set, u"k"), 2);  // duplicates kept, the first wins
  int32_t named_k = 0;
  for (UiVariable* var : set.variables) named_k += var->name == u"k";
  EXPECT_EQ(named_k, 2);
  UiVariable* label = UiPageSet_FindVar(&set, u"label");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->is_string);
  EXPECT_EQ(label->text, u"x");
  EXPECT_EQ(UiPageSet_SetVar(&set, u"label", 4), 0);  // a string variable becomes an integer
  EXPECT_EQ(UiPageSet_GetVar(&set, u"label"), 4);
  EXPECT_EQ(Control<UiButton>(1, 0)->z, 1);  // the count restarts on each page
  // OBJNAME lookup ignores case and searches every page; FindControlInPage searches only the named
  // page, whose name also matches ignoring case.
  EXPECT_EQ(UiPageSet_FindControl(&set, u"VOLUME"), set.pages[0]->controls[3]);
  EXPECT_EQ(UiPageSet_FindControlInPage(&set, u"other", u"start"), nullptr);
  EXPECT_EQ(UiPageSet_FindControlInPage(&set, u"MAIN", u"start"), button);
}

// Once menus/v_en.def exists, it is loaded in place of menus/v.def; the set is destroyed before
// the second Init.
TEST_F(LayoutTest, LanguageVariantIsPreferred) {
  data.files.Add(u"menus/v.def", "<PAGE NAME=\"plain\">\n");
  Init(u"menus/v.def");
  EXPECT_EQ(set.pages[0]->name, u"plain");
  UiPageSet_Destroy(&set);
  data.files.Add(u"menus/v_en.def", "<PAGE NAME=\"english\">\n");
  Init(u"menus/v.def");
  EXPECT_EQ(set.pages[0]->name, u"english");
}

TEST_F(LayoutTest, MissingLayoutIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A layout that cannot be found ends the process with exit code 1.
  EXPECT_EXIT(Init(u"menus/none.def"), testing::ExitedWithCode(1), "");
}

TEST_F(LayoutTest, ALayoutWithoutPagesIsFatalAndNamesTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A file cut to its first byte, and one whose controls come before any page.
  data.files.Add(u"menus/cut.def", "<");
  data.files.Add(u"menus/nopage.def", "<BUTTON TITLE=\"AB\">\n");
  // The message starts with the file name; for the second file only the name is checked.
  EXPECT_EXIT(Init(u"menus/cut.def"), testing::ExitedWithCode(1), "menus/cut.def\n  holds no pages");
  EXPECT_EXIT(Init(u"menus/nopage.def"), testing::ExitedWithCode(1), "menus/nopage.def");
}

// Trace: the text at running y 0 gets top 1 and height 2, moving y to 0+1+2+1 = 4, so the button's
// top is 5 and its centred left is 5 + (320-5-7-5)/2 = 156. Y=-20 puts the next button at 240-20 =
// 220, X=-40 puts the bitmap at 320-40 = 280, and for the right-aligned check X=300 is the right
// edge, giving 300-25 = 275.
TEST_F(LayoutTest, DrawPlacesControlsDownThePage) {
  data.files.Add(u"menus/d.def",
                 "<PAGE NAME=\"p\">\n"
                 "<TEXT TITLE=\"AB\">\n"                  // y 0: top 1, 2 high
                 "<BUTTON TITLE=\"AB\" ALIGN=CENTER>\n"   // top 5
                 "<BUTTON TITLE=\"AB\" Y=-20>\n"          // bottom-relative
                 "<BITMAP IMG=\"ui/big.bmp\" X=-40 NOHEIGHT=1>\n"
                 "<CHECK TITLE=\"AB\" ALIGN=RIGHT X=300>\n");
  Init(u"menus/d.def");
  UiPageSet_Refresh(&set);
  auto& c = set.pages[0]->controls;
  EXPECT_EQ(c[0]->hit_left, 5);
  EXPECT_EQ(c[0]->hit_top, 1);
  EXPECT_EQ(c[0]->hit_width, 7);
  EXPECT_EQ(c[0]->hit_height, 2);
  EXPECT_EQ(c[1]->hit_top, 5);
  EXPECT_EQ(c[1]->hit_left, 5 + (320 - 5 - 7 - 5) / 2);
  EXPECT_EQ(c[2]->hit_top, 220);
  EXPECT_EQ(c[3]->hit_left, 280);
  // The running y continues from the Y of the control above (-20), not from where it stood.
  EXPECT_EQ(c[3]->hit_top, -20 + 1 + 2 + 1 + 1);
  // A right-aligned check: text first, picture 2 pixels right of it, the lower text centred.
  UiCheck* check = static_cast<UiCheck*>(c[4]);
  EXPECT_EQ(check->hit_width, 7 + 2 + 16);
  EXPECT_EQ(check->hit_height, 16);
  EXPECT_EQ(check->hit_left, 300 - 25);
  bool found_text = false, found_picture = false;
  for (int32_t i = 0; i < layer.sprites.count(); ++i) {
    Sprite* s = layer.sprites[i];
    // The text is 2 high in a 16 high control, so it sits (16-2)/2 = 7 lower; the picture starts
    // 7+2 = 9 right of the left edge.
    if (s->frameWidth == 7 && s->x == check->hit_left && s->y == check->hit_top + 7) found_text = true;
    if (s->frameWidth == 16 && s->x == check->hit_left + 9 && s->y == check->hit_top) found_picture = true;
  }
  EXPECT_TRUE(found_text);
  EXPECT_TRUE(found_picture);
}

// Place takes the running y, the width and a height of 8. Defaults of -1 give left margin 5 and
// top y+1 = 11, and y moves by 1+8+1 to 20; NOHEIGHT leaves y at 10. RIGHT gives 320-50-5 = 265,
// CENTER gives 5+(310-50)/2 = 135, and a width of 340 gives -10. An explicit X is the centre for
// CENTER (75) and the right edge for RIGHT (50), and a negative X counts from the right (290). An
// explicit Y is the top itself, a negative one counts from the bottom (220), and y still ends at
// 20.
TEST_F(LayoutTest, PlacementRules) {
  UiPage page;
  UiPage_Init(&page, &set, u"p");
  UiControl c(&page, std::nullopt);
  struct Case {
    int32_t align, x, y, noheight, w, want_left, want_top, want_y;
  };
  const Case cases[] = {
      {UI_ALIGN_LEFT, -1, -1, 0, 50, 5, 11, 10 + 1 + 8 + 1},
      {UI_ALIGN_JUSTIFY, -1, -1, 1, 50, 5, 11, 10},
      {UI_ALIGN_RIGHT, -1, -1, 0, 50, 320 - 50 - 5, 11, 20},
      {UI_ALIGN_CENTER, -1, -1, 0, 50, 5 + (320 - 10 - 50) / 2, 11, 20},
      {UI_ALIGN_CENTER, -1, -1, 0, 340, 5 + (320 - 10 - 340) / 2, 11, 20},  // wider: past both edges
      {UI_ALIGN_CENTER, 100, 30, 0, 50, 75, 30, 20},
      {UI_ALIGN_RIGHT, 100, -20, 0, 50, 50, 220, 20},
      {UI_ALIGN_LEFT, -30, 5, 0, 50, 290, 5, 20},
  };
  for (const Case& k : cases) {
    c.align = k.align; c.x = k.x; c.y = k.y; c.noheight = k.noheight;
    // Each case restarts from y 10, so want_y shows only Place's own step.
    int32_t y = 10;
    c.Place(&layer, &y, k.w, 8);
    EXPECT_EQ(c.hit_left, k.want_left) << k.align << " " << k.x;
    EXPECT_EQ(c.hit_top, k.want_top);
    EXPECT_EQ(y, k.want_y);
  }
  EXPECT_EQ(5 + (320 - 10 - 340) / 2, -10);
}

TEST_F(LayoutTest, ButtonTitlesAreNotJustifiedAndTapsStayInsideTheLayer) {
  // "AB" in the test font is 3 + 1 + 1 columns wide.
  data.files.Add(u"menus/b.def",
                 "<PAGE NAME=\"p\">\n"
                 "<BUTTON TITLE=\"AB\" ALIGN=LEFT PAGE=\"*L\">\n"
                 "<BUTTON TITLE=\"AB\" ALIGN=JUSTIFY PAGE=\"*J\">\n"
                 "<BUTTON TITLE=\"AB\" X=318 PAGE=\"*EDGE\">\n"
                 "<BUTTON TITLE=\"AB\" X=-2 PAGE=\"*NEG\">\n");
  Init(u"menus/b.def");
  UiPageSet_Refresh(&set);
  auto& c = set.pages[0]->controls;
  ASSERT_EQ(c.count, 4);
  EXPECT_EQ(c[1]->hit_width, c[0]->hit_width);  // justify: the title's own width, placed like LEFT
  EXPECT_EQ(c[1]->hit_left, c[0]->hit_left);
  EXPECT_LT(c[1]->hit_width, 20);
  // A button hanging over the right edge takes taps only up to it.
  EXPECT_EQ(c[2]->hit_left, 318);
  // 318 plus a tap width of 2 gives 320: the tap area is cut at the layer's right edge.
  EXPECT_EQ(c[2]->hit_left + c[2]->hit_width, 320);
  // X = -2 puts the button at 318 too (layer width + X).
  EXPECT_EQ(c[3]->hit_left + c[3]->hit_width, 320);
}

// With STATENUM 3, enter adds one below the count and wraps from 2 to 0; a negative value steps up
// by one (-5 to -4, -1 to 0), and 7 and INT32_MAX also go to 0.
TEST_F(LayoutTest, StateNumberStepsANegativeValueUp) {
  data.files.Add(u"menus/s.def", "<PAGE NAME=\"p\">\n<CHECK VAR=\"s\" STATENUM=3>\n");
  Init(u"menus/s.def");
  UiPageSet_Refresh(&set);
  UiControl* check = set.pages[0]->controls[0];
  std::u16string out;
  struct Case {
    int32_t before, after;
  } cases[] = {{-5, -4}, {-1, 0}, {0, 1}, {2, 0}, {7, 0}, {INT32_MAX, 0}};
  for (const Case& k : cases) {
    UiPageSet_SetVar(&set, u"s", k.before);
    // Sent to the control directly, not through the page, so no focus is needed.
    check->HandleEvent(UI_EV_KEY, GAMEKEY_RETURN, &out);
    EXPECT_EQ(UiPageSet_GetVar(&set, u"s"), k.after) << k.before;
  }
}

// Control order is check s, check v, selection, slider vol, bitmap, empty, slider quiet; the
// OPTION lines make no control.
TEST_F(LayoutTest, ChecksSelectionsSlidersBitmapsAndEmptyAreas) {
  data.files.Add(u"menus/c.def",
                 "<PAGE NAME=\"p\">\n"
                 "<CHECK VAR=\"s\" STATENUM=3>\n"
                 "<CHECK VAR=\"v\" VALUE=2 PAGE=\"*SET\">\n"
                 "<SELECTION VAR=\"sel\">\n<OPTION VALUE=10>\n<OPTION VALUE=20>\n<OPTION VALUE=30>\n"
                 "<SLIDER SPR=\"ui/slider.spr\" VAR=\"vol\" PAGE=\"*VOL\">\n"
                 "<BITMAP SPR=\"ui/pic.spr\" BASEPHASE=1 PHASE=\"ph\">\n"
                 "<EMPTY X=0 WIDTH=50 HEIGHT=10 PAGE=\"*TAP\">\n"
                 "<SLIDER SPR=\"ui/slider.spr\" VAR=\"quiet\">\n");
  Init(u"menus/c.def");
  UiPageSet_Refresh(&set);
  UiPage* page = set.pages[0];
  auto& c = page->controls;
  std::u16string out;
  // STATENUM 3 cycles 0, 1, 2, 0 on enter, left or right.
  for (int32_t key : {GAMEKEY_RETURN, GAMEKEY_LEFT, GAMEKEY_RIGHT}) {
    EXPECT_EQ(c[0]->HandleEvent(UI_EV_KEY, key, &out), UI_RES_HANDLED);
  }
  EXPECT_EQ(UiPageSet_GetVar(&set, u"s"), 0);
  c[0]->HandleEvent(UI_EV_KEY, GAMEKEY_RETURN, &out);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"s"), 1);
  // Up is not one of the keys that step the value.
  EXPECT_EQ(c[0]->HandleEvent(UI_EV_KEY, GAMEKEY_UP, &out), UI_RES_NOTHANDLED);
  // VALUE 2 sets 2 and shows frame 1 only while the variable is 2.
  UiCheck* v = static_cast<UiCheck*>(c[1]);
  EXPECT_EQ(v->PictureFrame(), 0);
  EXPECT_EQ(v->HandleEvent(UI_EV_TAP, UiPointParam(1, 1), &out), UI_RES_ACTIVATED);
  EXPECT_EQ(out, u"*SET");
  EXPECT_EQ(UiPageSet_GetVar(&set, u"v"), 2);
  EXPECT_EQ(v->PictureFrame(), 1);
  UiPageSet_SetVar(&set, u"v", 3);
  EXPECT_EQ(v->PictureFrame(), 0);
  // Selection 10/20/30 at 20: right 30, right 10; a tap goes back to 30.
  UiPageSet_SetVar(&set, u"sel", 20);
  EXPECT_EQ(c[2]->HandleEvent(UI_EV_KEY, GAMEKEY_RIGHT, &out), UI_RES_HANDLED);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"sel"), 30);
  c[2]->HandleEvent(UI_EV_KEY, GAMEKEY_RIGHT, &out);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"sel"), 10);
  // A tap with parameter 0 steps back from 10 and wraps to 30.
  c[2]->HandleEvent(UI_EV_TAP, 0, &out);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"sel"), 30);
  // Slider of 5 frames, 100 wide: a tap at 60 % gives 3; key 1 at 4 stays 4 and still activates.
  UiSlider* s = static_cast<UiSlider*>(c[3]);
  // slider.bmp is 100 x 50 cut into 10-pixel stripes, hence 100 wide with frames 0 to 4; a tap 60
  // of 100 pixels across gives 3.
  EXPECT_EQ(s->hit_width, 100);
  EXPECT_EQ(s->HandleEvent(UI_EV_TAP, UiPointParam(s->hit_left + 60, s->hit_top + 2), &out), UI_RES_ACTIVATED);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"vol"), 3);
  EXPECT_EQ(out, u"*VOL");
  UiPageSet_SetVar(&set, u"vol", 4);
  out.clear();
  // 4 is the top frame, so right keeps it but still activates with the target.
  EXPECT_EQ(s->HandleEvent(UI_EV_KEY, GAMEKEY_RIGHT, &out), UI_RES_ACTIVATED);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"vol"), 4);
  EXPECT_EQ(out, u"*VOL");
  // StepDown lowers by one and stops at 0.
  UiSlider_StepDown(s);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"vol"), 3);
  UiPageSet_SetVar(&set, u"vol", 0);
  UiSlider_StepDown(s);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"vol"), 0);
  // quiet has no PAGE, so it declines the focus query.
  EXPECT_EQ(c[6]->HandleEvent(UI_EV_FOCUSQUERY, 0, &out), UI_RES_NOTHANDLED);  // no target: inert
  // A bitmap's frame: BASEPHASE + the phase variable; frame 2 while disabled.
  UiBitmap* b = static_cast<UiBitmap*>(c[4]);
  UiPageSet_SetVar(&set, u"ph", 1);
  // Refresh must follow a variable change before the placed sprite's frame is read; pic.spr cuts
  // its 30-pixel-high image into three 10-pixel frames.
  UiPageSet_Refresh(&set);
  EXPECT_EQ(b->placed->frame, 2);
  UiPageSet_SetVar(&set, u"ph", 0);
  b->basephase = 0;
  b->enabled = 0;
  UiPageSet_Refresh(&set);
  // Disabled shows frame 2 even with base phase and phase variable both at 0.
  EXPECT_EQ(b->placed->frame, 2);
  b->enabled = 1;
  UiPageSet_Refresh(&set);
  EXPECT_EQ(b->placed->frame, 0);
  // An EMPTY area answers a tap with its target but ignores enter.
  EXPECT_EQ(c[5]->HandleEvent(UI_EV_TAP, 0, &out), UI_RES_ACTIVATED);
  EXPECT_EQ(out, u"*TAP");
  EXPECT_EQ(c[5]->HandleEvent(UI_EV_KEY, GAMEKEY_RETURN, &out), UI_RES_NOTHANDLED);
  // Through the page: a tap inside the empty area's rectangle.
  EXPECT_EQ(UiPageSet_HandleInput(&set, UI_EV_TAP, UiPointParam(1, c[5]->hit_top + 1), &out), UI_RES_ACTIVATED);
  EXPECT_EQ(out, u"*TAP");
}

// FocusFirst focuses the selection, the first control, and right moves it to option B, whose
// NextBmp reply writes ui/check.bmp into the bitmap after it. After Refresh the bitmap shows that
// 16-wide image instead of big.bmp, which is 30 wide.
TEST_F(LayoutTest, SelectionWithNextPictureChangesTheFollowingBitmap) {
  data.files.Add(u"menus/n.def",
                 "<PAGE NAME=\"p\">\n<SELECTION VAR=\"hero\" TITLE=\"A\">\n"
                 "<OPTION TITLE=\"A\" VALUE=1 IMG=\"ui/big.bmp\" NextBmp=1>\n"
                 "<OPTION TITLE=\"B\" VALUE=2 IMG=\"ui/check.bmp\" NextBmp=1>\n"
                 "<BITMAP IMG=\"ui/big.bmp\">\n");
  Init(u"menus/n.def");
  UiPageSet_FocusFirst(&set);
  EXPECT_EQ(UiPageSet_HandleInput(&set, UI_EV_KEY, GAMEKEY_RIGHT, nullptr), UI_RES_HANDLED);
  EXPECT_EQ(set.pages[0]->controls[1]->text, u"ui/check.bmp");
  UiPageSet_Refresh(&set);
  EXPECT_EQ(static_cast<UiBitmap*>(set.pages[0]->controls[1])->placed->frameWidth, 16);
}

}  // namespace
