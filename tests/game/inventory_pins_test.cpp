// The hero's book on the demo data, pinned: what each of the five premade heroes sees (name
// picture, face, background), the sheet's weapon icon following the weapon worn, the page
// commands that close the book or turn its pages, items that may never be laid down, and
// the five stat potions.
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/text.h"
#include "game/inventory_state.h"
#include "gfx/image.h"
#include "gfx/layer.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "story/story_records.h"
#include "world/tiles.h"

namespace invtest {
namespace {

class InventoryPinsTest : public DemoGameTest {
 protected:
  InventoryState* Open(intptr_t param) { return Switch<InventoryState>("Inventory", param); }
  InventoryState* OpenGrid(const char16_t* command) {
    InventoryState* s = Open(0);
    if (s == nullptr) return nullptr;
    Tap(s, s->PageSet(), command, s->PageLayer()->x, s->PageLayer()->y);
    EXPECT_EQ(s->Page(), INV_PAGE_INVENTORY);
    return s;
  }
  void Command(InventoryState* s, const char16_t* command) {
    Tap(s, s->PageSet(), command, s->PageLayer()->x, s->PageLayer()->y);
  }
  void Select(InventoryState* s, const InventoryEntry* e) {
    for (int32_t c = 0; c < s->Cells(); ++c) {
      if (hero()->inventory[static_cast<size_t>(s->CellEntry(c))].get() != e) continue;
      while (s->Selected() > c) s->OnKey(1, 0, 0);
      while (s->Selected() < c) s->OnKey(1, 1, 0);
      ASSERT_EQ(s->Selected(), c);
      return;
    }
    ADD_FAILURE() << "the entry is not on the page";
  }
  static int32_t BaseOf(UiPageSet* set, const char16_t* name) {
    UiPage* page = UiPageSet_CurrentPage(set);
    auto* b = page != nullptr ? dynamic_cast<UiBitmap*>(UiPage_FindControl(page, name)) : nullptr;
    return b != nullptr ? b->basephase : -100;
  }
  SpriteLayer* BackgroundLayer() {
    for (int32_t i = 0; i < game->scene->layers.count(); ++i)
      if (game->scene->layers.pairs.items[i].key == 999) return dynamic_cast<SpriteLayer*>(game->scene->layers[i]);
    return nullptr;
  }
};

// The name picture's frame by the hero's character number (1 -> 2, 2 -> 4, 3 -> 3, 4 -> 1,
// 5 -> 0, on every page), the face's frame "InvPhase" and the background "BackgroundImg"
// from "characters.ini".
TEST_F(InventoryPinsTest, EachPremadeHeroSeesItsNameFaceAndBackground) {
  Start();
  IniFile chars;
  IniFile_Init(&chars);
  ASSERT_TRUE(IniFile_Load(&chars, u"characters.ini"));
  const struct {
    uint32_t character;
    int32_t name_frame;
  } cases[] = {{1, 2}, {2, 4}, {3, 3}, {4, 1}, {5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    hero()->character = c.character;
    const std::string section = "CHARACTER_" + std::to_string(c.character);
    const int32_t face = IniFile_GetInt(&chars, -1, "InvPhase", section.c_str(), 0, 0);
    const std::u16string picture = IniFile_GetWString(&chars, u"", "BackgroundImg", section.c_str(), 0, 0);
    ASSERT_FALSE(picture.empty());
    InventoryState* s = Open(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(BaseOf(s->PageSet(), u"CHARNAME"), c.name_frame);
    EXPECT_EQ(BaseOf(s->PageSet(), u"HEAD"), face);
    SpriteLayer* background = BackgroundLayer();
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->sprites.count(), 1);
    const Sprite* shown = background->sprites[0];
    EXPECT_EQ(shown->x, 0);
    EXPECT_EQ(shown->y, 0);
    SpriteLayer scratch;
    Sprite* want = SpriteLayer_AddBitmap(&scratch, picture.c_str(), 0, 0, 0);
    ASSERT_NE(want, nullptr);
    const Image* a = Sprite_Image(shown);
    const Image* b = Sprite_Image(want);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    EXPECT_TRUE(std::equal(a->pixels, a->pixels + a->width * a->height, b->pixels)) << Narrow(picture);
    SpriteLayer_Clear(&scratch);
    // The other pages show the same name picture.
    s->OnKey(1, 9, 0);  // the sheet is closing; the quest log opens on its own below
    s = Open(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(BaseOf(s->PageSet(), u"CHARNAME"), c.name_frame);
    s->OnKey(1, 11, 0);
    ASSERT_EQ(s->Page(), INV_PAGE_INVENTORY);
    EXPECT_EQ(BaseOf(s->PageSet(), u"CHARNAME"), c.name_frame);
  }
  IniFile_Destroy(&chars);
  // Character 0 or 6: the name picture keeps the frame of its page.
  for (uint32_t other : {0u, 6u}) {
    hero()->character = other;
    InventoryState* s = Open(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(BaseOf(s->PageSet(), u"CHARNAME"), 0) << other;
    EXPECT_EQ(BackgroundLayer()->sprites.count(), 0) << other;
  }
}

// Wearing another weapon on the grid renews the sheet's weapon icon (the new item's icon,
// hidden while the grid shows, at the same place); the sheet shows it when it comes back.
TEST_F(InventoryPinsTest, TheSheetIconFollowsTheWeaponWorn) {
  Start();
  InventoryEntry* sword = Give("Sword");
  InventoryEntry* stick = EntryNamed("Stick");
  ASSERT_NE(sword, nullptr);
  ASSERT_EQ(hero()->weapon, stick);
  ASSERT_NE(sword->item->IconPhase, stick->item->IconPhase);
  InventoryState* s = Open(0);
  ASSERT_NE(s, nullptr);
  Sprite* old_icon = s->SheetIcon(InventoryState::KIND_WEAPON);
  ASSERT_NE(old_icon, nullptr);
  const int32_t x = old_icon->x, y = old_icon->y;
  Command(s, u"*WEAPON");
  ASSERT_EQ(s->Page(), INV_PAGE_INVENTORY);
  EXPECT_NE(s->SheetIcon(InventoryState::KIND_WEAPON)->flags & INVISIBLE, 0u);
  Select(s, sword);
  Command(s, u"*USE");
  ASSERT_EQ(hero()->weapon, sword);
  Sprite* icon = s->SheetIcon(InventoryState::KIND_WEAPON);
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(icon->flags & INVISIBLE, 0u);
  EXPECT_EQ(icon->x, x);
  EXPECT_EQ(icon->y, y);
  EXPECT_EQ(icon->layer, s->IconLayer());
  EXPECT_EQ(s->IconLayer()->sprites.count(), 4);  // the cursor and three sheet icons: the old one has gone
  SpriteLayer scratch;
  Sprite* want = CreateTileSprite(world(), 10, &scratch, 0, 0, 10, static_cast<int32_t>(sword->item->IconPhase));
  ASSERT_NE(want, nullptr);
  EXPECT_EQ(icon->def, want->def);
  EXPECT_EQ(icon->frame, want->frame);
  SpriteLayer_Clear(&scratch);
  // Back on the sheet (through the quest log) it shows.
  s->OnKey(1, 9, 0);
  ASSERT_EQ(s->Page(), INV_PAGE_QUEST);
  Command(s, u"*STATS");
  ASSERT_EQ(s->Page(), INV_PAGE_MAIN);
  EXPECT_EQ(s->SheetIcon(InventoryState::KIND_WEAPON), icon);
  EXPECT_EQ(icon->flags & INVISIBLE, 0u);
  EXPECT_EQ(TextOf(s->PageSet(), u"WEAPONIDX"), "Sword");
}

// The page commands that close the book or turn to another page.
TEST_F(InventoryPinsTest, PageCommandsCloseOrTurnThePage) {
  Start();
  const struct {
    intptr_t open;  // 0 the sheet, 1 the quest log, 2 the grid
    const char16_t* command;
    int32_t page;
    bool closing;
  } cases[] = {
      {0, u"*BACK", INV_PAGE_MAIN, true},        {1, u"*BACK", INV_PAGE_QUEST, true},
      {1, u"*STATS", INV_PAGE_MAIN, false},      {1, u"*INV", INV_PAGE_INVENTORY, false},
      {2, u"*BACK", INV_PAGE_INVENTORY, true},   {2, u"*STATS", INV_PAGE_INVENTORY, true},
      {2, u"*TODO", INV_PAGE_QUEST, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.command) + " on page " + std::to_string(c.open));
    InventoryState* s = c.open == 2 ? OpenGrid(u"*WEAPON") : Open(c.open);
    ASSERT_NE(s, nullptr);
    Command(s, c.command);
    EXPECT_EQ(s->Page(), c.page);
    EXPECT_EQ(s->Closing(), c.closing);
  }
}

// "*TODO" and "*DONE" on the grid turn to the quest log without changing its list, and the
// same pen-down then acts on the quest log's page: here a grid button lies over the quest
// log's "Done" choice (a page layout of the test's own).
TEST_F(InventoryPinsTest, TheGridsQuestCommandsHandTheTapToTheQuestLog) {
  AddFile("menus/inv/inv.def",
          "<PAGE NAME=\"MAIN\" ALIGN=\"LEFT\" FONT=\"font1\">\r\n"
          "<BUTTON TITLE=\"Items\" PAGE=\"*INV\" X=130 Y=210 NOHEIGHT=1>\r\n"
          "<PAGE NAME=\"QUEST\" ALIGN=\"LEFT\" FONT=\"font1\">\r\n"
          "<CHECK TITLE=\"To do\" VAR=\"questtab\" VALUE=0 IMG=\"ui\\ui_radio.spr\" PAGE=\"*TODO\" X=20 Y=214 NOHEIGHT=1>\r\n"
          "<CHECK TITLE=\"Done\" VAR=\"questtab\" VALUE=1 IMG=\"ui\\ui_radio.spr\" PAGE=\"*DONE\" X=120 Y=214 NOHEIGHT=1>\r\n"
          "<TEXT TITLE=\" \" OBJNAME=\"QUESTDESC\" FONT=\"font_rpg\" X=50 Y=176 WIDTH=220>\r\n"
          "<PAGE NAME=\"INVENTORY\" ALIGN=\"LEFT\" FONT=\"font1\">\r\n"
          "<BUTTON TITLE=\"Quests\" PAGE=\"*TODO\" X=120 Y=214 NOHEIGHT=1>\r\n"
          "<BUTTON TITLE=\"Finished\" PAGE=\"*DONE\" X=240 Y=214 NOHEIGHT=1>\r\n");
  Start();
  const struct {
    const char16_t* command;
    int32_t list;  // the list the quest log then shows
  } cases[] = {{u"*TODO", 1}, {u"*DONE", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.command));
    InventoryState* s = Open(0);
    ASSERT_NE(s, nullptr);
    Command(s, u"*INV");
    ASSERT_EQ(s->Page(), INV_PAGE_INVENTORY);
    ASSERT_EQ(s->QuestListShown(), 0);
    Command(s, c.command);
    EXPECT_EQ(s->Page(), INV_PAGE_QUEST);
    EXPECT_EQ(s->QuestListShown(), c.list);
    EXPECT_FALSE(s->Closing());
  }
}

// An item used 9999 times or more is never laid down: worn as a weapon "*USE" keeps it in
// hand, and it cannot be dropped, worn or not.
TEST_F(InventoryPinsTest, AnItemOfNineThousandNineHundredAndNinetyNineUsesStays) {
  Start();
  InventoryEntry* sword = Give("Sword");
  ASSERT_NE(sword, nullptr);
  M_ITEM* item = const_cast<M_ITEM*>(sword->item);
  const uint32_t usage = item->Usage;
  const struct {
    uint32_t usage;
    bool worn;
    const char16_t* command;
    const char* message;
    bool worn_after;
    bool dialog;
  } cases[] = {
      {9998, true, u"*USE", "You put down\nSword.", false, false},
      {9999, true, u"*USE", "You cannot put it down!", true, false},
      {10000, true, u"*USE", "You cannot put it down!", true, false},
      {9999, false, u"*USE", "You grabbed\nSword.", true, false},
      {9999, true, u"*DROP", "You shouldn't drop it!", true, false},
      {9999, false, u"*DROP", "You shouldn't drop it!", false, false},
      {9998, false, u"*DROP", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.usage) + (c.worn ? " worn " : " ") + Narrow(c.command));
    item->Usage = c.usage;
    hero()->weapon = c.worn ? sword : nullptr;
    InventoryState* s = OpenGrid(u"*WEAPON");
    ASSERT_NE(s, nullptr);
    Select(s, sword);
    s->DismissMessage();
    Command(s, c.command);
    EXPECT_EQ(s->Message(), c.message);
    EXPECT_EQ(hero()->weapon == sword, c.worn_after);
    EXPECT_EQ(s->DialogOpen(), c.dialog);
    EXPECT_NE(EntryNamed("Sword"), nullptr);
  }
  item->Usage = usage;
}

// The five stat potions: each sets its bonus to the potion's Effect, spends a use and says so.
TEST_F(InventoryPinsTest, TheFiveStatPotions) {
  Start();
  InventoryEntry* flask = EntryNamed("Flask");
  ASSERT_NE(flask, nullptr);
  M_ITEM* item = const_cast<M_ITEM*>(flask->item);
  const int32_t elemental = item->Elemental, effect = item->Effect;
  item->Effect = 7;
  const struct {
    int32_t elemental;
    int32_t MapHero::*bonus;
    const char* message;
  } cases[] = {
      {1, &MapHero::nDexPlus, "You got +7 Dexterity\ntill the end of\nnext combat."},
      {2, &MapHero::nStrPlus, "You got +7 Strength\ntill the end of\nnext combat."},
      {3, &MapHero::nDefPlus, "You got +7 Defense\ntill the end of\nnext combat."},
      {4, &MapHero::nKnwPlus, "You got +7 Aiming\ntill the end of\nnext combat."},
      {5, &MapHero::nResPlus, "You got +7 Resistance\ntill the end of\nnext combat."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elemental);
    item->Elemental = c.elemental;
    for (const auto& other : cases) hero()->*other.bonus = 0;
    flask->usage = 5;
    InventoryState* s = OpenGrid(u"*WEAPON");
    ASSERT_NE(s, nullptr);
    Command(s, u"*TABITEM");
    Select(s, flask);
    Command(s, u"*USE");
    EXPECT_EQ(s->Message(), c.message);
    for (const auto& other : cases) EXPECT_EQ(hero()->*other.bonus, other.elemental == c.elemental ? 7 : 0) << other.elemental;
    EXPECT_EQ(flask->usage, 4u);
    ASSERT_NE(s->MessageBox(), nullptr);
    EXPECT_EQ(s->MessageBox()->x, 0);
    EXPECT_EQ(s->MessageBox()->y, 155);
  }
  item->Elemental = elemental;
  item->Effect = effect;
}

}  // namespace
}  // namespace invtest
