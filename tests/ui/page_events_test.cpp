// Focus movement, activation and page switching of page sets, with scripted controls.
#include <gtest/gtest.h>

#include <vector>

#include "frame/input.h"
#include "ui/controls.h"
#include "ui/pageset.h"

namespace {

// A control whose answers are scripted; it records the events it gets.
class FakeControl : public UiControl {
 public:
  // focus_answer is returned for every focus query, so passing UI_RES_NOTHANDLED makes a control
  // the page must pass over; the default accepts focus.
  FakeControl(UiPage* page, int32_t focus_answer = UI_RES_HANDLED) : UiControl(page, std::nullopt), focus_answer(focus_answer) {}
  // Every event is recorded with its parameter before answering, so tests can count focus queries
  // and losses as well as keys. A key or tap answers with reply, and *out is written only when
  // reply_target is non-empty, so a caller passing a null out must leave reply_target empty.
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override {
    events.push_back({event, param});
    if (event == UI_EV_FOCUSQUERY) return focus_answer;
    if (event == UI_EV_FOCUSLOST) return UI_RES_NOTHANDLED;
    if (event == UI_EV_KEY || event == UI_EV_TAP) {
      if (!reply_target.empty()) {
        *out = reply_target;
        return reply;
      }
      return reply;
    }
    return UI_RES_NOTHANDLED;
  }
  void OnEnter() override { ++enters; }
  void OnLeave() override { ++leaves; }
  int32_t CountOf(int32_t event) const {
    int32_t n = 0;
    for (auto& e : events) n += e.first == event;
    return n;
  }
  int32_t focus_answer;
  int32_t reply = UI_RES_NOTHANDLED;
  std::u16string reply_target;
  std::vector<std::pair<int32_t, intptr_t>> events;
  int32_t enters = 0, leaves = 0;
};

// Each test starts with one page, MAIN, already in the set; controls join it in Add order, so a
// control's index is its Add position.
class PageEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    page = new UiPage;
    UiPage_Init(page, &set, u"MAIN");
    set.pages.Append(page);
  }
  FakeControl* Add(int32_t focus_answer = UI_RES_HANDLED) {
    auto* c = new FakeControl(page, focus_answer);
    page->controls.Append(c);
    return c;
  }
  // Sets the page's index and the control's flag without sending any event, so this setup step
  // records no focus query or FOCUSLOST.
  void Focus(int32_t index) {
    page->focus = index;
    page->controls[index]->focused = 1;
  }
  int32_t Key(int32_t key, std::u16string* out = nullptr) {
    return UiPage_HandleEvent(page, UI_EV_KEY, key, out);
  }
  UiPageSet set;
  UiPage* page = nullptr;
};

// Order is a 0, hidden 1, b 2, refuses 3, unreachable 4, disabled 5. Down from b queries refuses,
// which declines, skips 4 and 5 and wraps to a; Up from a wraps backwards past 5 and 4, queries
// refuses again and lands on b, hence two queries.
TEST_F(PageEvents, DownAndUpWrapOverEligibleControls) {
  FakeControl* a = Add();
  FakeControl* hidden = Add();
  hidden->visible = 0;
  FakeControl* b = Add();
  FakeControl* refuses = Add(UI_RES_NOTHANDLED);
  FakeControl* unreachable = Add();
  unreachable->reachable = 0;
  FakeControl* disabled = Add();
  disabled->enabled = 0;
  Focus(2);  // b
  EXPECT_EQ(Key(GAMEKEY_DOWN), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, 0);
  EXPECT_TRUE(a->focused);
  EXPECT_FALSE(b->focused);
  EXPECT_EQ(b->CountOf(UI_EV_FOCUSLOST), 1);
  EXPECT_EQ(Key(GAMEKEY_UP), UI_RES_FOCUSCHANGED);  // up from the first wraps to the last eligible
  EXPECT_EQ(page->focus, 2);
  EXPECT_EQ(refuses->CountOf(UI_EV_FOCUSQUERY), 2);
  EXPECT_EQ(hidden->CountOf(UI_EV_FOCUSQUERY), 0);
  EXPECT_EQ(disabled->CountOf(UI_EV_FOCUSQUERY), 0);
}

// Down from the only eligible control wraps past the hidden one back to itself; it still gets
// FOCUSLOST and then the focus again, and the page reports a change.
TEST_F(PageEvents, SingleEligibleControlLosesAndRegainsFocus) {
  Add()->visible = 0;
  FakeControl* only = Add();
  Focus(1);
  EXPECT_EQ(Key(GAMEKEY_DOWN), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, 1);
  EXPECT_TRUE(only->focused);
  EXPECT_EQ(only->CountOf(UI_EV_FOCUSLOST), 1);
}

// While the focused control is not a bitmap, left reaches it as a key and its own reply comes
// back; from a bitmap, right and left move the focus instead.
TEST_F(PageEvents, LeftRightMoveFocusOnlyFromBitmaps) {
  FakeControl* a = Add();
  FakeControl* b = Add();
  Focus(0);
  a->reply = UI_RES_HANDLED;
  EXPECT_EQ(Key(GAMEKEY_LEFT), UI_RES_HANDLED);  // given to the control
  EXPECT_EQ(a->CountOf(UI_EV_KEY), 1);
  a->kind = UI_KIND_BITMAP;
  EXPECT_EQ(Key(GAMEKEY_RIGHT), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, 1);
  b->kind = UI_KIND_BITMAP;
  EXPECT_EQ(Key(GAMEKEY_LEFT), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, 0);
}

// APP1 sends enter to hotkey1 whatever is focused and passes its target back. Down from a would
// reach hot at index 1, but hot is passed over and the focus wraps to a, still reported as a
// change. APP4 with no hotkey2 reaches a, whose reply is not handled.
TEST_F(PageEvents, HotkeysActivateWhateverHasTheFocus) {
  FakeControl* a = Add();
  FakeControl* hot = Add();
  hot->reply = UI_RES_ACTIVATED;
  hot->reply_target = u"*BACK";
  page->hotkey1 = hot;
  Focus(0);
  std::u16string out;
  EXPECT_EQ(Key(GAMEKEY_APP1, &out), UI_RES_ACTIVATED);
  EXPECT_EQ(out, u"*BACK");
  ASSERT_EQ(hot->CountOf(UI_EV_KEY), 1);
  EXPECT_EQ(hot->events.back().second, GAMEKEY_RETURN);  // delivered as enter
  EXPECT_EQ(a->CountOf(UI_EV_KEY), 0);
  // A hotkey control is not reachable by the focus keys.
  EXPECT_EQ(Key(GAMEKEY_DOWN), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, 0);
  // Key 11 without a second hotkey goes to the focused control.
  EXPECT_EQ(Key(GAMEKEY_APP4), UI_RES_NOTHANDLED);
  EXPECT_EQ(a->CountOf(UI_EV_KEY), 1);
}

// Without a Focus call no control is focused, and neither enter nor down reaches a control or
// picks one.
TEST_F(PageEvents, KeysWithoutFocusAreNotHandled) {
  FakeControl* a = Add();
  a->reply = UI_RES_HANDLED;
  EXPECT_EQ(Key(GAMEKEY_RETURN), UI_RES_NOTHANDLED);
  EXPECT_EQ(Key(GAMEKEY_DOWN), UI_RES_NOTHANDLED);
  EXPECT_EQ(a->CountOf(UI_EV_KEY), 0);
}

// The rectangle spans x 10 to 40 and y 20 to 30, and the cases show every edge excluded: x 10 and
// 40 miss while 11 and 39 hit; y 20 and 30 miss while 21 hits. A disabled control takes no tap
// even inside.
TEST_F(PageEvents, TapsMissTheLeftAndTopEdges) {
  FakeControl* a = Add();
  a->hit_left = 10; a->hit_top = 20; a->hit_width = 30; a->hit_height = 10;
  a->reply = UI_RES_HANDLED;
  const struct { int32_t x, y, want; } cases[] = {
      {10, 25, UI_RES_NOTHANDLED}, {11, 25, UI_RES_HANDLED}, {39, 25, UI_RES_HANDLED},
      {40, 25, UI_RES_NOTHANDLED}, {20, 20, UI_RES_NOTHANDLED}, {20, 21, UI_RES_HANDLED},
      {20, 30, UI_RES_NOTHANDLED},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_TAP, UiPointParam(c.x, c.y), nullptr), c.want);
  }
  a->enabled = 0;
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_TAP, UiPointParam(20, 25), nullptr), UI_RES_NOTHANDLED);
}

// Both cover the same square; under comes first in the list, gets the tap and declines, then over
// answers and its target is passed out.
TEST_F(PageEvents, TapGoesToTheFirstControlThatAnswers) {
  FakeControl* under = Add();
  FakeControl* over = Add();
  for (FakeControl* c : {under, over}) { c->hit_left = 0; c->hit_top = 0; c->hit_width = 50; c->hit_height = 50; }
  over->reply = UI_RES_ACTIVATED;
  over->reply_target = u"*GO";
  std::u16string out;
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_TAP, UiPointParam(5, 5), &out), UI_RES_ACTIVATED);
  EXPECT_EQ(out, u"*GO");
  EXPECT_EQ(under->CountOf(UI_EV_TAP), 1);
}

// b covers y 30 to 50 and a covers y 0 to 20. A press on the control already focused changes
// nothing, a press on a moves the focus and tells b it lost it, and a press outside every control
// clears the focus once; CLEARFOCUS behaves the same way.
TEST_F(PageEvents, PointerDownTakesAndDropsTheFocus) {
  FakeControl* a = Add();
  FakeControl* b = Add();
  a->hit_left = 0; a->hit_top = 0; a->hit_width = 50; a->hit_height = 20;
  b->hit_left = 0; b->hit_top = 30; b->hit_width = 50; b->hit_height = 20;
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_POINTERDOWN, UiPointParam(5, 35), nullptr), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, 1);
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_POINTERDOWN, UiPointParam(6, 36), nullptr), UI_RES_NOTHANDLED);
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_POINTERDOWN, UiPointParam(5, 5), nullptr), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, 0);
  EXPECT_EQ(b->CountOf(UI_EV_FOCUSLOST), 1);
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_POINTERDOWN, UiPointParam(200, 200), nullptr), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, -1);
  EXPECT_FALSE(a->focused);
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_POINTERDOWN, UiPointParam(200, 200), nullptr), UI_RES_NOTHANDLED);
  Focus(1);
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_CLEARFOCUS, 0, nullptr), UI_RES_FOCUSCHANGED);
  EXPECT_EQ(page->focus, -1);
  EXPECT_EQ(UiPage_HandleEvent(page, UI_EV_CLEARFOCUS, 0, nullptr), UI_RES_NOTHANDLED);
}

// sel's NEXTPICTURE reply puts its target into the next control's text, makes that control leave
// and enter again, and clears the page focus, while the page answers handled. From the last
// control there is no next one, and the earlier control's text stays empty.
TEST_F(PageEvents, NextPictureGoesToTheFollowingControlAndReentersThePage) {
  FakeControl* sel = Add();
  FakeControl* pic = Add();
  sel->reply = UI_RES_NEXTPICTURE;
  sel->reply_target = u"menus/hero2.bmp";
  Focus(0);
  EXPECT_EQ(Key(GAMEKEY_RIGHT), UI_RES_HANDLED);
  EXPECT_EQ(pic->text, u"menus/hero2.bmp");
  EXPECT_EQ(pic->leaves, 1);
  EXPECT_EQ(pic->enters, 1);
  EXPECT_EQ(page->focus, -1);
  EXPECT_FALSE(sel->focused);
  // From the last control nothing changes text.
  pic->reply = UI_RES_NEXTPICTURE;
  pic->reply_target = u"x.bmp";
  Focus(1);
  EXPECT_EQ(Key(GAMEKEY_RIGHT), UI_RES_HANDLED);
  EXPECT_EQ(sel->text, u"");
}

// a declines the focus query, so FocusFirst picks b; once b is disabled nothing qualifies and the
// focus becomes -1. Enter then reaches no control, even though a would activate.
TEST_F(PageEvents, FocusFirstSkipsIneligibleAndLeavesNoFocusWithoutCandidates) {
  FakeControl* a = Add(UI_RES_NOTHANDLED);
  FakeControl* b = Add();
  UiPage_FocusFirst(page);
  EXPECT_EQ(page->focus, 1);
  EXPECT_TRUE(b->focused);
  b->enabled = 0;
  UiPage_FocusFirst(page);
  EXPECT_EQ(page->focus, -1);
  EXPECT_FALSE(a->focused);
  EXPECT_FALSE(b->focused);
  a->reply = UI_RES_ACTIVATED;
  EXPECT_EQ(Key(GAMEKEY_RETURN), UI_RES_NOTHANDLED);  // no control is reached
}

// *EXIT names no page, so it is passed out and the page stays. SETTINGS names the second page, so
// the set switches to it, calling OnLeave on the old page's control and OnEnter on the new one's.
// GoToPage with an unknown name returns -1 and keeps the current page.
TEST_F(PageEvents, ActivationSwitchesPagesButPassesCommands) {
  auto* other = new UiPage;
  UiPage_Init(other, &set, u"Settings");
  set.pages.Append(other);
  FakeControl* a = Add();
  auto* back = new FakeControl(other);
  other->controls.Append(back);
  Focus(0);
  a->reply = UI_RES_ACTIVATED;
  a->reply_target = u"*EXIT";
  std::u16string out;
  EXPECT_EQ(UiPageSet_HandleInput(&set, UI_EV_KEY, GAMEKEY_RETURN, &out), UI_RES_ACTIVATED);
  EXPECT_EQ(out, u"*EXIT");
  EXPECT_EQ(set.current, 0);
  a->reply_target = u"SETTINGS";  // page names match ignoring case
  EXPECT_EQ(UiPageSet_HandleInput(&set, UI_EV_KEY, GAMEKEY_RETURN, nullptr), UI_RES_ACTIVATED);
  EXPECT_EQ(set.current, 1);
  EXPECT_EQ(a->leaves, 1);
  EXPECT_EQ(back->enters, 1);
  EXPECT_EQ(UiPageSet_GoToPage(&set, u"nowhere"), -1);
  EXPECT_EQ(set.current, 1);
}

// SetVar returns the old value, 0 for a new name, and names match ignoring case. The loop makes 26
// names, ax to zx, and overwrites them for i from 26 to 99, so the reference taken earlier must
// survive that growth. A set without pages answers input as not handled.
TEST(PageSetVars, SetVarGetVarAndDuplicates) {
  UiPageSet set;
  EXPECT_EQ(UiPageSet_GetVar(&set, u"vol"), 0);
  EXPECT_EQ(UiPageSet_SetVar(&set, u"vol", 3), 0);
  EXPECT_EQ(UiPageSet_GetVar(&set, u"VOL"), 3);
  EXPECT_EQ(UiPageSet_SetVar(&set, u"vol", 5), 3);
  int32_t* ref = UiPageSet_VarRef(&set, u"vol");
  EXPECT_EQ(*ref, 5);
  EXPECT_EQ(UiPageSet_VarRef(&set, nullptr), nullptr);
  // References stay valid while more variables are added.
  for (int i = 0; i < 100; ++i) UiPageSet_SetVar(&set, std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"x", i);
  EXPECT_EQ(*ref, 5);
  EXPECT_EQ(UiPageSet_HandleInput(&set, UI_EV_KEY, 6, nullptr), UI_RES_NOTHANDLED);  // no pages
}

}  // namespace
