// The hero's book on the demo data through the real game screen: opening pages, the sheet,
// the quest log, keys and taps, the message box, the fades, and the item grid with using,
// wearing and dropping items.
#include <string>
#include <vector>

#include "core/ini.h"
#include "game/inventory_state.h"
#include "gfx/layer.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "story/story_records.h"
#include "ui/ui_gfx.h"

namespace invtest {
namespace {

class InventoryTest : public DemoGameTest {
 protected:
  InventoryState* Open(intptr_t param) {
    InventoryState* s = Switch<InventoryState>("Inventory", param);
    return s;
  }
  // Opens the grid on a tab through the sheet's commands.
  InventoryState* OpenGrid(const char16_t* command) {
    InventoryState* s = Open(0);
    if (s == nullptr) return nullptr;
    Tap(s, s->PageSet(), command, 0, 0);
    EXPECT_EQ(s->Page(), INV_PAGE_INVENTORY);
    return s;
  }
  // Selects the cell showing the item by tapping it.
  void TapCell(InventoryState* s, int32_t cell) {
    SpriteLayer* cells = s->CellLayer();
    const int32_t x = cells->x + (cell % 6) * 36 + 18, y = cells->y + (cell / 6) * 36 + 18;
    s->OnPointer(4, x, y);
    s->OnPointer(5, x, y);
  }
  int32_t CellOf(InventoryState* s, const InventoryEntry* e) {
    for (int32_t c = 0; c < s->Cells(); ++c)
      if (hero()->inventory[static_cast<size_t>(s->CellEntry(c))].get() == e) return c;
    return -1;
  }
  void Command(InventoryState* s, const char16_t* command) { Tap(s, s->PageSet(), command, 0, 0); }
  // The message text's middle lies inside the message box (both on the cell layer).
  static bool TextInBox(InventoryState* s) {
    const Sprite* box = s->MessageBox();
    const Sprite* text = s->MessageText();
    if (box == nullptr || text == nullptr) return false;
    const int32_t middle = text->y;  // the text is placed by its centre
    return middle > box->y && middle < box->y + box->frameHeight;
  }
};

TEST_F(InventoryTest, TheSheetShowsTheLayoutsTextsForWhatIsNoLongerWornOrCarried) {
  Start();
  InventoryEntry* sword = Give("Sword");
  InventoryState* s = Open(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TextOf(s->PageSet(), u"ARMORIDX"), "Leather coat");
  EXPECT_NE(TextOf(s->PageSet(), u"ARMORDESC"), "");
  EXPECT_EQ(TextOf(s->PageSet(), u"WEAPONIDX"), "Stick");
  EXPECT_EQ(TextOf(s->PageSet(), u"POTIONIDX"), "Flask");
  // The coat taken off, the sword taken up and put down again, the flask drunk up.
  Command(s, u"*ARMOR");
  TapCell(s, CellOf(s, EntryNamed("Leather coat")));
  s->DismissMessage();
  Command(s, u"*USE");
  ASSERT_EQ(hero()->armor, nullptr);
  Command(s, u"*TABWEAPON");
  TapCell(s, CellOf(s, sword));
  s->DismissMessage();
  Command(s, u"*USE");
  ASSERT_EQ(hero()->weapon, sword);
  s->DismissMessage();
  Command(s, u"*USE");
  ASSERT_EQ(hero()->weapon, nullptr);
  Command(s, u"*TABITEM");
  InventoryEntry* flask = EntryNamed("Flask");
  ASSERT_NE(flask, nullptr);
  TapCell(s, CellOf(s, flask));
  flask->usage = 1;
  hero()->nHth = hero()->nHthMax - 30;
  s->DismissMessage();
  Command(s, u"*USE");
  ASSERT_EQ(EntryNamed("Flask"), nullptr);
  Command(s, u"*TODO");   // the quest log...
  Command(s, u"*STATS");  // ...and back to the sheet, in the same book
  ASSERT_EQ(s->Page(), INV_PAGE_MAIN);
  // The lines read as the book's layout writes them, on a page built afresh from it.
  SpriteLayer layer;
  UiPageSet fresh;
  UiPageSet_Init(&fresh, &layer, u"menus/inv/inv.def");
  for (const char16_t* control : {u"ARMORIDX", u"ARMORDESC", u"WEAPONIDX", u"WEAPONDESC", u"POTIONIDX", u"POTIONDESC"}) {
    const UiControl* built = UiPageSet_FindControlInPage(&fresh, u"MAIN", control);
    ASSERT_NE(built, nullptr) << Narrow(control);
    EXPECT_EQ(TextOf(s->PageSet(), control), Narrow(built->text)) << Narrow(control);
  }
  EXPECT_EQ(TextOf(s->PageSet(), u"WEAPONIDX"), "nothing");
  UiPageSet_Suspend(&fresh);
}

TEST_F(InventoryTest, OpensOnTheSheetWithTheWeaponsBehindOrOnTheToDoList) {
  Start();
  InventoryState* s = Open(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(game->state_number, STATE_INVENTORY);
  EXPECT_EQ(s->Page(), INV_PAGE_MAIN);
  EXPECT_EQ(s->Tab(), INV_TAB_WEAPON);
  ASSERT_EQ(s->Cells(), 1);  // the stick
  EXPECT_EQ(std::string(hero()->inventory[static_cast<size_t>(s->CellEntry(0))]->item->pName), "Stick");
  EXPECT_EQ(UiPageSet_GetVar(s->PageSet(), u"TabWeapon"), 1);
  EXPECT_FALSE(s->CellLayer()->IsVisible());

  for (intptr_t param : {1, 2}) {
    s = Open(param);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Page(), INV_PAGE_QUEST);
    EXPECT_EQ(s->QuestListShown(), 0);
    ASSERT_EQ(s->Quests().size(), 1u);  // the start data's open quest
    EXPECT_EQ(s->Quests()[0].disp_name, "Walk the Meadow");
    EXPECT_EQ(TextOf(s->PageSet(), u"QUESTDESC"), "Find the mill north of the green and the fields beyond it.");
    EXPECT_TRUE(s->QuestLayer()->IsVisible());
  }
}

TEST_F(InventoryTest, SheetShowsTheHeroAndCapsTheMoney) {
  Start();
  const struct {
    int32_t level;
    uint32_t money;
    const char *next, *gold;
    uint32_t kept;
  } cases[] = {{1, 25, "175", "25", 25},
               {2, 99999, "420", "99999", 99999},
               {3, 1234567, "735", "99999", 99999},
               {4, 3000000000u, "1120", "99999", 99999}};  // past 2^31 it is capped too
  for (const auto& c : cases) {
    hero()->nLev = c.level;
    hero()->nMoney = c.money;
    hero()->nHth = 31;
    InventoryState* s = Open(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TextOf(s->PageSet(), u"NEXTLEV"), c.next);
    EXPECT_EQ(TextOf(s->PageSet(), u"GOLD"), c.gold);
    EXPECT_EQ(hero()->nMoney, c.kept);
    EXPECT_EQ(TextOf(s->PageSet(), u"HTH"), "31:" + std::to_string(hero()->nHthMax));
    EXPECT_EQ(TextOf(s->PageSet(), u"WEAPONIDX"), "Stick");
    EXPECT_EQ(TextOf(s->PageSet(), u"POTIONIDX"), "Flask");
    EXPECT_EQ(TextOf(s->PageSet(), u"POTIONDESC"), "5 / 5");
    EXPECT_EQ(TextOf(s->PageSet(), u"SHIELDIDX"), "5");  // the container's uses
    EXPECT_NE(s->SheetIcon(InventoryState::KIND_WEAPON), nullptr);
    EXPECT_NE(s->SheetIcon(InventoryState::KIND_POTION), nullptr);
  }
}

// What the sheet draws on the demo data with the start kit worn (stick, coat, flask): no
// two texts and no text and worn-item icon cover each other, and the flask's uses are not
// drawn on the line of the "Shield" label.
TEST_F(InventoryTest, SheetTextsAndIconsDoNotCoverEachOther) {
  Start();
  ASSERT_NE(hero()->weapon, nullptr);
  ASSERT_NE(hero()->armor, nullptr);
  InventoryState* s = Open(0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(TextOf(s->PageSet(), u"ARMORIDX"), "Leather coat");
  struct Box {
    std::string what;
    int32_t left, top, right, bottom;
  };
  std::vector<Box> boxes;
  const SpriteLayer* page_layer = s->PageLayer();
  UiPage* page = UiPageSet_CurrentPage(s->PageSet());
  ASSERT_NE(page, nullptr);
  for (UiControl* c : page->controls) {
    if (c->kind != UI_KIND_TEXT && c->kind != UI_KIND_BUTTON) continue;
    if (c->text.find_first_not_of(u' ') == std::u16string::npos || c->hit_width <= 0 || c->hit_height <= 0) continue;
    const int32_t left = page_layer->x + c->hit_left, top = page_layer->y + c->hit_top;
    boxes.push_back({Narrow(c->text), left, top, left + c->hit_width, top + c->hit_height});
  }
  const SpriteLayer* icons = s->IconLayer();
  for (int32_t kind : {int32_t{InventoryState::KIND_WEAPON}, int32_t{InventoryState::KIND_ARMOR},
                       int32_t{InventoryState::KIND_POTION}}) {
    const Sprite* icon = s->SheetIcon(kind);
    ASSERT_NE(icon, nullptr) << kind;
    const int32_t left = icons->x + icon->x, top = icons->y + icon->y;
    boxes.push_back({"icon " + std::to_string(kind), left, top, left + UiGfx_SpriteWidth(icon),
                     top + UiGfx_SpriteHeight(icon)});
  }
  for (const char* must : {"Stick", "A sturdy stick.", "Leather coat", "Worn but warm.", "Flask", "5 / 5", "5"}) {
    bool found = false;
    for (const Box& b : boxes) found = found || b.what == must;
    EXPECT_TRUE(found) << must;
  }
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box &a = boxes[i], &b = boxes[j];
      const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(apart) << "\"" << a.what << "\" and \"" << b.what << "\"";
    }
  UiControl* uses = UiPage_FindControl(page, u"SHIELDIDX");
  ASSERT_NE(uses, nullptr);
  for (UiControl* c : page->controls) {
    if (c->text != u"Shield") continue;
    EXPECT_TRUE(c->hit_top + c->hit_height <= uses->hit_top || uses->hit_top + uses->hit_height <= c->hit_top);
  }
}

TEST_F(InventoryTest, SheetCommandsOpenTheGridOnTheirTabs) {
  Start();
  const struct {
    const char16_t* command;
    int32_t page, tab;
  } cases[] = {{u"*WEAPON", INV_PAGE_INVENTORY, INV_TAB_WEAPON},
               {u"*ARMOR", INV_PAGE_INVENTORY, INV_TAB_ARMOR},
               {u"*SHIELD", INV_PAGE_INVENTORY, INV_TAB_ARMOR},
               {u"*INV", INV_PAGE_INVENTORY, INV_TAB_QUEST},
               {u"*QUEST", INV_PAGE_QUEST, INV_TAB_WEAPON}};
  for (const auto& c : cases) {
    InventoryState* s = Open(0);
    ASSERT_NE(s, nullptr);
    Command(s, c.command);
    EXPECT_EQ(s->Page(), c.page) << Narrow(c.command);
    EXPECT_EQ(s->Tab(), c.tab) << Narrow(c.command);
    if (c.page == INV_PAGE_INVENTORY) {
      EXPECT_TRUE(s->CellLayer()->IsVisible());
    }
  }
}

TEST_F(InventoryTest, KeysByPage) {
  Start();
  const struct {
    intptr_t open;
    std::vector<int32_t> keys;
    int32_t page;
    bool closing;
  } cases[] = {
      {0, {9}, INV_PAGE_MAIN, true},         {0, {5}, INV_PAGE_MAIN, true},
      {0, {0, 1, 2, 3, 8}, INV_PAGE_MAIN, false},  // no key leaves the sheet for another page
      {1, {5}, INV_PAGE_QUEST, false},       {1, {8}, INV_PAGE_QUEST, true},
      {1, {11}, INV_PAGE_INVENTORY, false},  {1, {1, 1}, INV_PAGE_INVENTORY, false},
      {1, {11, 9}, INV_PAGE_QUEST, false},   {1, {11, 8}, INV_PAGE_INVENTORY, true},
  };
  for (const auto& c : cases) {
    InventoryState* s = Open(c.open);
    ASSERT_NE(s, nullptr);
    for (int32_t k : c.keys) s->OnKey(1, k, 0);
    EXPECT_EQ(s->Page(), c.page);
    EXPECT_EQ(s->Closing(), c.closing);
  }
  InventoryState* s = Open(1);
  s->OnKey(1, 1, 0);  // the done list
  EXPECT_EQ(s->QuestListShown(), 1);
  EXPECT_EQ(UiPageSet_GetVar(s->PageSet(), u"questtab"), 1);
  ASSERT_EQ(s->Quests().size(), 1u);
  EXPECT_EQ(s->Quests()[0].int_name, "q_well");
  s->OnKey(1, 0, 0);
  EXPECT_EQ(s->QuestListShown(), 0);
}

TEST_F(InventoryTest, FadesInThenOutIntoWalking) {
  Start();
  InventoryState* s = Open(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->PageLayer()->alpha, 0);
  Steps(s, 32);
  EXPECT_EQ(s->PageLayer()->alpha, 32);
  EXPECT_EQ(s->IconLayer()->alpha, 32);
  s->OnKey(1, 9, 0);
  ASSERT_TRUE(s->Closing());
  Steps(s, 32);
  EXPECT_EQ(game->current_state, s);
  EXPECT_EQ(s->PageLayer()->alpha, 0);
  s->Update();
  EXPECT_EQ(game->state_number, STATE_WALKING);
  EXPECT_EQ(s->PageSet(), nullptr);  // left: the pages are gone
}

TEST_F(InventoryTest, QuestListScrollsToTheSelection) {
  Start();
  M_QUEST* quest = world()->quests.empty() ? nullptr : world()->quests[0].get();
  ASSERT_NE(quest, nullptr);
  for (int i = 0; i < 19; ++i) hero()->questLog.push_back(QuestLogEntry{quest, 0});
  InventoryState* s = Open(1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Quests().size(), 20u);
  // 120 pixels of 12-pixel lines: the eleventh line is the first below the layer.
  for (int i = 0; i < 9; ++i) s->OnKey(1, 3, 0);
  EXPECT_EQ(s->QuestSelected(), 9);
  EXPECT_EQ(s->QuestTarget(), 0);
  s->OnKey(1, 3, 0);
  EXPECT_EQ(s->QuestSelected(), 10);
  EXPECT_EQ(s->QuestTarget(), 12);
  s->Update();
  EXPECT_EQ(s->QuestLayer()->scrollY, 2);
  Steps(s, 5);
  EXPECT_EQ(s->QuestLayer()->scrollY, 12);
  s->OnKey(1, 2, 0);
  EXPECT_EQ(s->QuestSelected(), 9);
  EXPECT_EQ(s->QuestTarget(), 12);
  // A tap on the layer picks the line under it, counted from the scroll target.
  SpriteLayer* q = s->QuestLayer();
  s->OnPointer(4, q->x + 20, q->y + 3 * 12 + 5);
  EXPECT_EQ(s->QuestSelected(), 4);
  s->OnPointer(4, q->x + 20, q->y + q->h - 1);
  EXPECT_EQ(s->QuestSelected(), 10);
}

TEST_F(InventoryTest, MessageShowsFadesAndGoes) {
  Start();
  Give("Oak wand");
  InventoryState* s = OpenGrid(u"*WEAPON");
  ASSERT_NE(s, nullptr);
  Command(s, u"*TABWAND");
  ASSERT_EQ(s->Tab(), INV_TAB_WAND);
  ASSERT_EQ(s->Cells(), 1);
  Command(s, u"*USE");
  EXPECT_EQ(s->Message(), "You cannot use it\nright now!");
  ASSERT_NE(s->MessageBox(), nullptr);
  Steps(s, 50);
  Command(s, u"*TABWAND");  // the tab shown: nothing changes
  Command(s, u"*USE");      // a message shows: only goods can be used
  EXPECT_EQ(s->MessageCountdown(), 50);
  s->ShowMessage("again");
  for (int i = 1; i <= 68; ++i) {
    s->Update();
    ASSERT_EQ(s->MessageBox()->alpha, 32) << i;
  }
  s->Update();
  EXPECT_EQ(s->MessageBox()->alpha, 31);
  Steps(s, 30);
  ASSERT_NE(s->MessageBox(), nullptr);
  EXPECT_EQ(s->MessageText()->alpha, 1);
  s->Update();
  EXPECT_EQ(s->MessageBox(), nullptr);
  EXPECT_EQ(s->MessageText(), nullptr);
}

TEST_F(InventoryTest, WearingAndTakingOff) {
  Start();
  InventoryEntry* sword = Give("Sword");
  InventoryEntry* shield = Give("Wooden shield");
  InventoryEntry* stick = EntryNamed("Stick");
  ASSERT_EQ(hero()->weapon, stick);
  InventoryState* s = OpenGrid(u"*WEAPON");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Cells(), 2);
  // Sword (elemental 0) before the stick (elemental 2).
  EXPECT_EQ(CellOf(s, sword), 0);
  EXPECT_EQ(CellOf(s, stick), 1);
  ASSERT_NE(s->Marker(InventoryState::KIND_WEAPON), nullptr);
  EXPECT_EQ(s->Marker(InventoryState::KIND_WEAPON)->x, 36);
  TapCell(s, 0);
  EXPECT_EQ(s->Selected(), 0);
  EXPECT_EQ(TextOf(s->PageSet(), u"NAME"), "Sword");
  EXPECT_EQ(TextOf(s->PageSet(), u"MONEY"), "12 gold");
  s->DismissMessage();
  Command(s, u"*USE");
  EXPECT_EQ(hero()->weapon, sword);
  EXPECT_EQ(s->Message(), "You grabbed\nSword.");
  EXPECT_EQ(s->Marker(InventoryState::KIND_WEAPON)->x, 0);  // the marker moved to the sword
  s->DismissMessage();
  Command(s, u"*USE");
  EXPECT_EQ(hero()->weapon, nullptr);
  EXPECT_EQ(s->Message(), "You put down\nSword.");
  EXPECT_EQ(s->Marker(InventoryState::KIND_WEAPON), nullptr);

  Command(s, u"*TABARMOR");
  ASSERT_EQ(s->Cells(), 2);
  const int32_t c = CellOf(s, shield);
  ASSERT_GE(c, 0);
  TapCell(s, c);
  s->DismissMessage();
  Command(s, u"*USE");
  EXPECT_EQ(hero()->shield, shield);
  EXPECT_EQ(s->Message(), "You grabbed\nWooden shield.");
  InventoryEntry* coat = EntryNamed("Leather coat");
  EXPECT_EQ(hero()->armor, coat);  // the start data put it on; the shield leaves it on
  TapCell(s, 1 - c);
  s->DismissMessage();
  Command(s, u"*USE");
  EXPECT_EQ(hero()->armor, nullptr);
  EXPECT_EQ(s->Message(), "You took off\nLeather coat.");
  EXPECT_EQ(s->Marker(InventoryState::KIND_ARMOR), nullptr);
  s->DismissMessage();
  Command(s, u"*USE");
  EXPECT_EQ(hero()->armor, coat);
  EXPECT_EQ(s->Message(), "You put on\nLeather coat.");
  ASSERT_NE(s->Marker(InventoryState::KIND_ARMOR), nullptr);
  EXPECT_NE(s->Marker(InventoryState::KIND_SHIELD), nullptr);
  // Dropping worn armour only takes it off.
  s->DismissMessage();
  Command(s, u"*DROP");
  EXPECT_EQ(hero()->armor, nullptr);
  EXPECT_EQ(s->Message(), "You took off\nLeather coat.");
  EXPECT_NE(EntryNamed("Leather coat"), nullptr);
  EXPECT_FALSE(s->DialogOpen());
}

TEST_F(InventoryTest, UsingGoods) {
  Start();
  Give("Bread");
  M_ITEM* flask = ItemNamed("Flask");
  ASSERT_NE(flask, nullptr);
  InventoryState* s = OpenGrid(u"*WEAPON");
  ASSERT_NE(s, nullptr);
  Command(s, u"*TABITEM");
  ASSERT_EQ(s->Cells(), 2);  // flask (effect 20) before bread (effect 10)
  InventoryEntry* f = EntryNamed("Flask");
  ASSERT_EQ(CellOf(s, f), 0);
  hero()->nHth = hero()->nHthMax;
  Command(s, u"*USE");
  EXPECT_EQ(s->Message(), "You are at full Health!");
  EXPECT_EQ(f->usage, 5u);
  hero()->nHth = hero()->nHthMax - 30;
  Command(s, u"*USE");  // goods can be used while a message shows
  EXPECT_EQ(f->usage, 4u);
  EXPECT_EQ(hero()->nHth, hero()->nHthMax - 10);
  EXPECT_EQ(s->Message(), "Your Health is now\n" + std::to_string(hero()->nHth) + " : " + std::to_string(hero()->nHthMax));
  EXPECT_EQ(TextOf(s->PageSet(), u"MONEY"), "2 gold");  // 4 of 5 uses left of a price of 5
  // The bread has one use: eating it takes it out of the grid.
  TapCell(s, 1);
  Command(s, u"*USE");
  EXPECT_EQ(EntryNamed("Bread"), nullptr);
  EXPECT_EQ(s->Cells(), 1);
  EXPECT_EQ(s->Selected(), 0);
  // Too little knowledge.
  const int32_t knw = hero()->nKnw;
  hero()->nKnw = -1;
  Command(s, u"*USE");
  EXPECT_EQ(s->Message(), "You don't know\nhow to use it...");
  hero()->nKnw = knw;
  // A strength potion works once until the bonus is spent.
  const_cast<M_ITEM*>(f->item)->Elemental = 2;
  hero()->nStrPlus = 0;
  Command(s, u"*USE");
  EXPECT_EQ(hero()->nStrPlus, 20);
  EXPECT_EQ(s->Message(), "You got +20 Strength\ntill the end of\nnext combat.");
  EXPECT_EQ(s->MessageBox()->y, 155);
  EXPECT_TRUE(TextInBox(s));
  EXPECT_EQ(f->usage, 3u);
  Command(s, u"*USE");  // a plain message while the potion's still shows: box and text together
  EXPECT_EQ(s->Message(), "You have already used\nsuch potion!");
  EXPECT_EQ(s->MessageBox()->y, 78);
  EXPECT_TRUE(TextInBox(s));
  EXPECT_EQ(f->usage, 3u);
  const_cast<M_ITEM*>(f->item)->Elemental = 0;
}

TEST_F(InventoryTest, DroppingAsksFirstAndKeepsWhatMayNotGo) {
  Start();
  Give("Bread");
  Give("Bread");
  Give("Letter");
  InventoryState* s = OpenGrid(u"*INV");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Cells(), 1);
  Command(s, u"*DROP");
  EXPECT_EQ(s->Message(), "You shouldn't drop it!");
  EXPECT_FALSE(s->DialogOpen());
  Command(s, u"*TABITEM");
  TapCell(s, 1);
  ASSERT_EQ(TextOf(s->PageSet(), u"NAME"), "Bread");
  Command(s, u"*DROP");
  ASSERT_TRUE(s->DialogOpen());
  EXPECT_EQ(s->MessageBox(), nullptr);
  EXPECT_EQ(TextOf(s->DialogSet(), u"question"), "Do you want to drop\nBread?");
  const size_t n = hero()->inventory.size();
  s->OnKey(1, 8, 0);  // a press alone does nothing
  EXPECT_TRUE(s->DialogOpen());
  s->OnKey(2, 11, 0);  // released: no
  EXPECT_FALSE(s->DialogOpen());
  EXPECT_EQ(hero()->inventory.size(), n);
  Command(s, u"*DROP");
  s->OnKey(2, 8, 0);  // released: yes
  EXPECT_FALSE(s->DialogOpen());
  EXPECT_EQ(hero()->inventory.size(), n - 1);
  EXPECT_EQ(s->Cells(), 2);
  // By stylus: "No" keeps it, "Yes" drops it.
  TapCell(s, 1);
  Command(s, u"*DROP");
  Tap(s, s->DialogSet(), u"*NO", s->DialogLayer()->x, s->DialogLayer()->y);
  EXPECT_FALSE(s->DialogOpen());
  EXPECT_EQ(hero()->inventory.size(), n - 1);
  Command(s, u"*DROP");
  Tap(s, s->DialogSet(), u"*YES", s->DialogLayer()->x, s->DialogLayer()->y);
  EXPECT_EQ(hero()->inventory.size(), n - 2);
  EXPECT_EQ(EntryNamed("Bread"), nullptr);
  // The last good gone: the panel shows nothing, not the dropped item's price.
  TapCell(s, 0);
  Command(s, u"*DROP");
  Tap(s, s->DialogSet(), u"*YES", s->DialogLayer()->x, s->DialogLayer()->y);
  EXPECT_EQ(s->Cells(), 0);
  EXPECT_EQ(TextOf(s->PageSet(), u"MONEY"), "");
  EXPECT_EQ(TextOf(s->PageSet(), u"NAME"), " ");
  Command(s, u"*USE");
  Command(s, u"*DROP");
  EXPECT_FALSE(s->DialogOpen());
}

TEST_F(InventoryTest, TwentyThreeWeaponsOnThreePages) {
  Start();
  for (int i = 0; i < 22; ++i) Give("Sword");
  InventoryState* s = OpenGrid(u"*WEAPON");
  ASSERT_NE(s, nullptr);
  UiControl* right = UiPageSet_FindControl(s->PageSet(), u"rightbutton");
  UiControl* left = UiPageSet_FindControl(s->PageSet(), u"leftbutton");
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  const struct {
    int32_t offset, cells, right, left;
  } pages[] = {{0, 10, 1, 0}, {10, 10, 1, 1}, {20, 3, 0, 1}};
  for (const auto& p : pages) {
    s->Update();
    EXPECT_EQ(s->PageOffset(), p.offset);
    EXPECT_EQ(s->Cells(), p.cells);
    EXPECT_EQ(s->Filtered(), 23);
    EXPECT_EQ(right->enabled, p.right);
    EXPECT_EQ(left->enabled, p.left);
    for (int i = 0; i < p.cells; ++i) s->OnKey(1, 1, 0);  // right to the last cell, and on
  }
  EXPECT_EQ(s->PageOffset(), 20);
  EXPECT_EQ(s->Selected(), 2);  // no page after the last
  for (int i = 0; i < 3; ++i) s->OnKey(1, 0, 0);
  EXPECT_EQ(s->PageOffset(), 10);
  EXPECT_EQ(s->Selected(), 9);
  s->OnKey(1, 1, 0);
  EXPECT_EQ(s->PageOffset(), 20);
  EXPECT_EQ(s->Selected(), 0);
  // Ten cells in rows of six: down moves a row, or onto the last cell of the shorter row.
  Command(s, u"*LEFT");
  EXPECT_EQ(s->PageOffset(), 10);
  const struct {
    int32_t key, selected;
  } moves[] = {{3, 6}, {3, 6}, {2, 0}, {2, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {3, 9}, {2, 3}, {3, 9}};
  for (const auto& m : moves) {
    s->OnKey(1, m.key, 0);
    EXPECT_EQ(s->Selected(), m.selected) << "key " << m.key;
  }
  s->Update();  // the arrows follow the page
  Command(s, u"*RIGHT");
  EXPECT_EQ(s->PageOffset(), 20);
  s->Update();
  EXPECT_EQ(right->enabled, 0);
  Command(s, u"*CHANGE");
  EXPECT_EQ(s->Tab(), INV_TAB_WAND);
  EXPECT_EQ(s->PageOffset(), 0);
}

TEST_F(InventoryTest, ALayoutWithoutGridValuesSelectsNoCellAndDividesByNothing) {
  IniFile* layout = nullptr;
  Start();
  layout = world()->layout;
  ASSERT_NE(layout, nullptr);
  IniFile_Clear(layout);
  IniFile_Parse(layout, "[inv]\r\nlayer = 0, 0, 320, 240\r\n");
  Give("Sword");
  InventoryState* s = OpenGrid(u"*WEAPON");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Cells(), 2);
  for (int32_t x : {0, 10, 100, 200})
    for (int32_t y : {0, 60, 120}) {
      s->OnPointer(4, x, y);
      s->OnPointer(5, x, y);
    }
  EXPECT_EQ(s->Selected(), 0);
  for (int32_t k : {1, 3, 2, 0, 3, 1}) s->OnKey(1, k, 0);
  Steps(s, 3);
  EXPECT_NE(plat::DebugLog().find("itemperrow"), std::string::npos);
  s = Open(1);
  ASSERT_NE(s, nullptr);
  s->OnPointer(4, 10, 10);  // no line height: no line is hit
  EXPECT_EQ(s->QuestSelected(), 0);
}

}  // namespace
}  // namespace invtest
