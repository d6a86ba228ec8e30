// The state "Inventory" (see game/inventory_state.h): pages, character sheet, quest log,
// message box, confirm dialog, item grid and item use.
#include "game/inventory_state.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "core/ini.h"
#include "core/mem.h"
#include "core/text.h"
#include "frame/input.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "game/state_util.h"
#include "game/states.h"
#include "gfx/font.h"
#include "gfx/imagecache.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/story_records.h"
#include "story/story_world.h"
#include "ui/controls.h"
#include "ui/pageset.h"
#include "ui/ui_gfx.h"
#include "world/hero.h"
#include "world/tiles.h"

namespace {

// Depth values handed to Scene_AddLayerAt. The background, page, icon, cell and quest layers take
// consecutive values from 999 to 1003, the cover layer has the smallest value and the drop dialog
// by far the largest.
constexpr int32_t kBackgroundZ = 999;
constexpr int32_t kPageZ = 1000;
constexpr int32_t kIconZ = 1001;
constexpr int32_t kCellZ = 1002;
constexpr int32_t kQuestZ = 1003;
constexpr int32_t kCoverZ = 965;
constexpr int32_t kDialogZ = 11002;
// Flags put on every layer and sprite that SpriteLayer_Fade fades in while the book is open and
// out when it closes.
constexpr uint32_t kFadeFlags = ALPHA_LAYER | ALPHA_AUTO;
// Update steps a message stays. Both sprites start at alpha 32 and StepMessage only lowers it once
// the countdown is below 32. A message therefore holds for about 68 steps, then fades over its
// last 31 steps.
constexpr int32_t kMessageSteps = 100;
// Kind argument passed to CreateTileSprite for every item icon, on the sheet and in the grid
// alike.
constexpr int32_t kIconKind = 10;
const char16_t* const kMarkerSprite = u"menus\\inv\\inv_active.spr";
const char16_t* const kBoxSprite = u"menus\\inv\\infobox.spr";

// Always returns a new layer, so the pointer is never null. Only when a scene exists is the layer
// placed in it at the given rectangle and depth.
SpriteLayer* AddLayer(Scene* scene, int32_t x, int32_t y, int32_t w, int32_t h, int32_t z) {
  auto* layer = new SpriteLayer();
  if (scene != nullptr) Scene_AddLayerAt(scene, layer, x, y, w, h, z);
  return layer;
}

// Null-safe conversion used for every item and quest string, which may be missing.
std::string OrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// Replaces each "%s" with the name and copies every other character. For example, "You took
// off\n%s." with "Helm" gives "You took off\nHelm.". A lone '%' at the end stops at the terminator
// without reading past it.
std::string Format(const char* pattern, const std::string& name) {
  std::string out;
  for (const char* p = pattern; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += name;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

void SetText(UiPageSet* set, const char16_t* control, const std::string& text) {
  if (set != nullptr) UiPageSet_SetControlText(set, control, text.c_str());
}

void Show(Sprite* sprite, bool visible) {
  if (sprite != nullptr) Sprite_Show(sprite, visible ? 1 : 0);
}

// The sheet's lines of the worn armour, weapon and health container.
constexpr std::array<const char16_t*, 6> kWornTexts = {u"ARMORIDX", u"ARMORDESC", u"WEAPONIDX",
                                                       u"WEAPONDESC", u"POTIONIDX", u"POTIONDESC"};

// True only when the entry is still in the hero's inventory list. A worn pointer whose entry is no
// longer listed therefore gets no sheet icon.
bool ListedIn(const MapHero* hero, const InventoryEntry* entry) {
  return hero != nullptr && entry != nullptr && Inventory_IndexOf(hero->inventory, entry) >= 0;
}

}  // namespace

// Release also runs from Leave, so it may run twice on the same state.
InventoryState::~InventoryState() { Release(); }

// Maps a grid cell to an index into hero->inventory, as BuildGrid recorded it. Any cell outside
// 0..cells_-1 gives -1.
int32_t InventoryState::CellEntry(int32_t cell) const {
  if (cell < 0 || cell >= cells_) return -1;
  return cell_index_[static_cast<size_t>(cell)];
}

// Rebuilds lay_ from its defaults on every Enter, then overwrites it from the [inv] section of the
// world's layout file when there is one. Finally it copies the grid geometry into grid_, so grid_
// always matches the layout just read.
void InventoryState::ReadLayout() {
  lay_ = Layout();
  IniFile* ini = world != nullptr ? world->layout : nullptr;
  if (ini != nullptr) {
    // Pixel positions, steps and counts: bounded far beyond any screen, so the sums made
    // with them (layer offsets, grid cells, taps) cannot overflow.
    auto get = [ini](const char* key, uint32_t i) {
      return std::clamp(IniFile_GetInt(ini, 0, key, "inv", 0, i), -kMaxLayerCoordinate, kMaxLayerCoordinate);
    };
    // layer and questlayer are x, y, w, h rectangles, used by Enter for page_layer_ and
    // quest_layer_.
    for (uint32_t i = 0; i < 4; ++i) {
      lay_.layer[i] = get("layer", i);
      lay_.questlayer[i] = get("questlayer", i);
    }
    // Index 0 holds an origin and index 1 a step for itemx and itemy. For weapon, armor and potion
    // the pair is the x, y of that sheet icon.
    for (uint32_t i = 0; i < 2; ++i) {
      lay_.itemx[i] = get("itemx", i);
      lay_.itemy[i] = get("itemy", i);
      lay_.weapon[i] = get("weapon", i);
      lay_.armor[i] = get("armor", i);
      lay_.potion[i] = get("potion", i);
    }
    lay_.per_row = get("itemperrow", 0);
    lay_.questy = get("questy", 0);
    // An absent string keeps the default from Layout().
    if (const char16_t* s = IniFile_GetWString(ini, u"", "questsel", "inv", 0, 0)) lay_.questsel = s;
    if (const char16_t* s = IniFile_GetWString(ini, u"", "sel", "inv", 0, 0)) lay_.sel = s;
  }
  // Cell positions come from itemx[1] and itemy[1] as steps. itemx[0] and itemy[0] only offset the
  // icon and cell layers in Enter.
  grid_.per_row = lay_.per_row;
  grid_.column_step = lay_.itemx[1];
  grid_.row_step = lay_.itemy[1];
  if (!grid_.Usable())
    Report("layout.ini [inv]: itemperrow " + std::to_string(lay_.per_row) + ", itemx step " +
           std::to_string(lay_.itemx[1]) + ", itemy step " + std::to_string(lay_.itemy[1]) +
           ": below 1, so no tap selects an item cell");
  if (lay_.questy < 1) Report("layout.ini [inv]: questy below 1, so no tap selects a quest line");
}

// A param of 0 opens the character sheet and any other value opens the quest page. Level sprites
// are unloaded here and reloaded in Leave. Every pointer into a layer is reset before the layers
// are made, so nothing from an earlier visit is reused.
void InventoryState::Enter(intptr_t param) {
  GameState_Enter(this);
  // Money above the inventory cap is cut down to it, so the sheet never shows more.
  if (hero != nullptr && hero->nMoney > kInventoryMoneyCap) hero->nMoney = kInventoryMoneyCap;
  if (game != nullptr) GameScreen_UnloadLevelSprites(game);
  page_ = INV_PAGE_MAIN;
  exit_ = 0;
  steps_ = 0;
  quests_.clear();
  sheet_icons_.fill(nullptr);
  markers_.fill(nullptr);
  box_ = box_text_ = nullptr;
  countdown_ = 0;
  message_.clear();
  quest_bar_ = nullptr;
  // -1 never equals the 0 or 1 that StepGrid computes, so the first StepGrid always writes both
  // arrow buttons' states.
  right_enabled_ = left_enabled_ = -1;
  ReadLayout();

  Scene* scene = game != nullptr ? game->scene : nullptr;
  // Without a scene the layers are sized for a 320 by 240 screen.
  const int32_t sw = scene != nullptr ? scene->w : 320, sh = scene != nullptr ? scene->h : 240;
  cover_layer_ = AddLayer(scene, 0, 0, sw, sh, kCoverZ);
  // Icon and cell layers share one origin, so grid_ coordinates fit both. For example, itemx[0]
  // 20, itemy[0] 30 and layer[1] 10 put both layers at (12, 38).
  const int32_t ix = lay_.itemx[0] - 8, iy = lay_.itemy[0] + lay_.layer[1] - 2;
  icon_layer_ = AddLayer(scene, ix, iy, sw, sh, kIconZ);
  cell_layer_ = AddLayer(scene, ix, iy, sw, sh, kCellZ);
  quest_layer_ = AddLayer(scene, lay_.questlayer[0], lay_.questlayer[1], lay_.questlayer[2], lay_.questlayer[3], kQuestZ);
  page_layer_ = AddLayer(scene, lay_.layer[0], lay_.layer[1], lay_.layer[2], lay_.layer[3], kPageZ);
  page_set_ = new UiPageSet();
  UiPageSet_Init(page_set_, page_layer_, u"menus/inv/inv.def");
  // The layout's own texts of the worn lines are saved before anything overwrites them, so
  // ShowCharacterSheet can put them back when nothing is worn.
  for (size_t i = 0; i < kWornTexts.size(); ++i) {
    const UiControl* c = UiPageSet_FindControlInPage(page_set_, u"MAIN", kWornTexts[i]);
    worn_layout_texts_[i] = c != nullptr ? c->text : std::u16string();
  }

  background_ = AddLayer(scene, 0, 0, sw, sh, kBackgroundZ);
  // The local ini is destroyed after either branch, so nothing read from it is kept as a pointer.
  IniFile chars;
  IniFile_Init(&chars);
  if (IniFile_Load(&chars, u"characters.ini")) {
    // The section follows the character number. Character 3 reads "CHARACTER_3", and with no hero
    // "CHARACTER_0" is read.
    const std::string section = "CHARACTER_" + std::to_string(hero != nullptr ? hero->character : 0);
    const char16_t* img = IniFile_GetWString(&chars, u"", "BackgroundImg", section.c_str(), 0, 0);
    if (img != nullptr && img[0] != 0) SpriteLayer_AddBitmap(background_, img, 0, 0, 0);
    if (auto* head = dynamic_cast<UiBitmap*>(UiPageSet_FindControl(page_set_, u"HEAD")))
      head->basephase = IniFile_GetInt(&chars, 0, "InvPhase", section.c_str(), 0, 0);
    UiPageSet_Refresh(page_set_);
  } else {
    Report("characters.ini cannot be read: the book shows no character picture");
  }
  IniFile_Destroy(&chars);

  dialog_layer_ = AddLayer(scene, 0, 0, sw, sh, kDialogZ);
  cursor_ = nullptr;
  // The cursor lives on icon_layer_, not cell_layer_, so ClearCells, which clears the cell layer,
  // leaves it in place.
  if (!lay_.sel.empty()) cursor_ = SpriteLayer_AddSprite(icon_layer_, lay_.sel.c_str(), 0, 0, 20, 0, 0, 0);
  else Report("layout.ini [inv] names no cursor sprite (sel): the item grid shows no cursor");
  sel_ = 0;
  font_ = UiGfx_LoadFont(u"font_rpg");

  // This sets the tab flags only for the first draw; SetTab below rewrites all five through
  // WriteTabVars.
  for (const char16_t* v : {u"TabWeapon", u"TabWand", u"TabItem", u"TabArmor", u"TabQuest"})
    UiPageSet_SetVar(page_set_, v, v == std::u16string_view(u"TabWeapon") ? 1 : 0);
  // Builds the open-quest list (done 0) now, so the quest page has content whenever it is first
  // shown.
  ShowQuestList(0);
  Layer_SetVisible(quest_layer_, 0);
  offset_ = 0;
  SetTab(INV_TAB_WEAPON);
  ShowPage(param == 0 ? INV_PAGE_MAIN : INV_PAGE_QUEST, 0);

  // These four layers start fully transparent, and Update raises them step by step while the book
  // is open.
  for (SpriteLayer* l : {icon_layer_, cell_layer_, page_layer_, background_}) {
    SpriteLayer_AddFlagsAll(l, kFadeFlags);
    SpriteLayer_SetAlpha(l, 0);
  }
}

// Frees both page sets, the font and every layer, then clears each sprite pointer, because those
// sprites belonged to the deleted layers. With cells_ at 0, SelectedEntry returns null afterwards.
void InventoryState::Release() {
  DestroySet(page_set_);
  DestroySet(dialog_set_);
  if (font_ != nullptr) UiGfx_DeleteFont(font_);
  font_ = nullptr;
  DeleteLayer(background_);
  DeleteLayer(cover_layer_);
  DeleteLayer(icon_layer_);
  DeleteLayer(cell_layer_);
  DeleteLayer(quest_layer_);
  DeleteLayer(page_layer_);
  DeleteLayer(dialog_layer_);
  sheet_icons_.fill(nullptr);
  markers_.fill(nullptr);
  cursor_ = box_ = box_text_ = quest_bar_ = nullptr;
  cells_ = 0;
}

// Caches are purged when free memory is below 5 MB before level sprites are reloaded, and again if
// it is below 3 MB after.
void InventoryState::Leave() {
  Release();
  if (game != nullptr) GameScreen_RefreshWalkHud(game);
  quests_.clear();
  auto purge = [] {
    if (g_spriteDefCache != nullptr) SpriteDefCache_PurgeUnused(g_spriteDefCache);
    if (g_imageCache != nullptr) ImageCache_PurgeUnused(g_imageCache);
  };
  if (GetFreeMemoryMB() < 5) purge();
  if (game != nullptr) GameScreen_ReloadLevelSprites(game);
  if (GetFreeMemoryMB() < 3) purge();
}

// ---- pages ------------------------------------------------------------------------------

void InventoryState::ShowPage(int32_t page, int32_t tab) {
  // Any page value other than MAIN or QUEST becomes the inventory page. Each branch hides the
  // layers of the other pages before going to its own page.
  page_ = page;
  switch (page) {
    case INV_PAGE_MAIN:
      if (cell_layer_ != nullptr) Layer_SetVisible(cell_layer_, 0);
      Show(cursor_, false);
      if (quest_layer_ != nullptr) Layer_SetVisible(quest_layer_, 0);
      Show(quest_bar_, false);
      if (page_set_ != nullptr) UiPageSet_GoToPage(page_set_, u"MAIN");
      ShowCharacterSheet();
      break;
    case INV_PAGE_QUEST:
      HideSheetIcons();
      if (cell_layer_ != nullptr) Layer_SetVisible(cell_layer_, 0);
      Show(cursor_, false);
      if (quest_layer_ != nullptr) Layer_SetVisible(quest_layer_, 1);
      Show(quest_bar_, true);
      if (page_set_ != nullptr) UiPageSet_GoToPage(page_set_, u"QUEST");
      ShowQuestDescription();
      break;
    default:
      page_ = INV_PAGE_INVENTORY;
      HideSheetIcons();
      if (quest_layer_ != nullptr) Layer_SetVisible(quest_layer_, 0);
      Show(quest_bar_, false);
      if (cell_layer_ != nullptr) Layer_SetVisible(cell_layer_, 1);
      Show(cursor_, true);
      if (page_set_ != nullptr) {
        UiPageSet_GoToPage(page_set_, u"INVENTORY");
        UiPageSet_Refresh(page_set_);
      }
      ShowItemPanel();
      offset_ = 0;
      // Opening the grid always starts on its first page. A tab of 0 is replaced by INV_TAB_QUEST.
      SetTab(tab == 0 ? INV_TAB_QUEST : tab);
      break;
  }
  SetCharName();
}

// Picks the CHARNAME frame on the current page from the hero's character. Only characters 1 to 5
// change it; for example, character 2 selects frame 4. Other values leave the frame as it was.
void InventoryState::SetCharName() {
  if (page_set_ == nullptr) return;
  UiPage* page = UiPageSet_CurrentPage(page_set_);
  auto* name = page != nullptr ? dynamic_cast<UiBitmap*>(UiPage_FindControl(page, u"CHARNAME")) : nullptr;
  if (name == nullptr) return;
  static constexpr int32_t kFrames[6] = {-1, 2, 4, 3, 1, 0};
  const uint32_t c = hero != nullptr ? hero->character : 0;
  if (c >= 1 && c <= 5) name->basephase = kFrames[c];
  UiPageSet_Refresh(page_set_);
}

// Creates the sheet icon of a kind once and caches it in sheet_icons_, and later calls only show
// it. PlaceMarker and TakeOff remove or replace the cached icon when the worn item changes. A null
// entry with nothing cached returns null. kind must index sheet_icons_.
Sprite* InventoryState::SheetIconFor(int32_t kind, InventoryEntry* entry, int32_t x, int32_t y) {
  Sprite*& icon = sheet_icons_[static_cast<size_t>(kind)];
  if (icon == nullptr && entry != nullptr && entry->item != nullptr && icon_layer_ != nullptr) {
    icon = CreateTileSprite(world, kIconKind, icon_layer_, x, y, 10, static_cast<int32_t>(entry->item->IconPhase));
    if (icon != nullptr) Sprite_AddFlags(icon, kFadeFlags);
  }
  Show(icon, true);
  return icon;
}

void InventoryState::HideSheetIcons() {
  for (Sprite* s : sheet_icons_) Show(s, false);
}

// Fills the MAIN page from the hero: icons, health, level, experience, gold and the worn lines.
// The weapon icon sits 40 pixels below its layout y, matching PlaceMarker.
void InventoryState::ShowCharacterSheet() {
  if (hero == nullptr || page_set_ == nullptr) return;
  if (ListedIn(hero, hero->weapon)) SheetIconFor(KIND_WEAPON, hero->weapon, lay_.weapon[0], lay_.weapon[1] + 40);
  SetText(page_set_, u"HTH", std::to_string(hero->nHth) + ":" + std::to_string(hero->nHthMax));
  SetText(page_set_, u"LEV", std::to_string(hero->nLev));
  SetText(page_set_, u"EXP", std::to_string(hero->nExp));
  SetText(page_set_, u"NEXTLEV", std::to_string(Inventory_NextLevelExperience(hero->nLev)));
  if (ListedIn(hero, hero->armor)) SheetIconFor(KIND_ARMOR, hero->armor, lay_.armor[0], lay_.armor[1]);
  // The health container gets its icon and count whether or not it is worn.
  InventoryEntry* container = MapHero_FindHealthContainer(hero);
  if (container != nullptr) {
    SheetIconFor(KIND_POTION, container, lay_.potion[0], lay_.potion[1]);
    SetText(page_set_, u"SHIELDIDX", std::to_string(container->usage));
  } else {
    SetText(page_set_, u"SHIELDIDX", "");
  }
  SetText(page_set_, u"GOLD", std::to_string(hero->nMoney));
  // What is not worn or carried shows the layout's own text on its lines, also when it was
  // taken off while the book is open.
  auto worn = [&](size_t line, bool on, const std::string& text) {
    if (on) SetText(page_set_, kWornTexts[line], text);
    else UiPageSet_SetControlTextW(page_set_, kWornTexts[line], worn_layout_texts_[line].c_str());
  };
  const bool armor = hero->armor != nullptr && hero->armor->item != nullptr;
  worn(0, armor, armor ? OrEmpty(hero->armor->item->pName) : "");
  worn(1, armor, armor ? OrEmpty(hero->armor->item->pDesc) : "");
  const bool weapon = hero->weapon != nullptr && hero->weapon->item != nullptr;
  worn(2, weapon, weapon ? OrEmpty(hero->weapon->item->pName) : "");
  worn(3, weapon, weapon ? OrEmpty(hero->weapon->item->pDesc) : "");
  const bool potion = container != nullptr && container->item != nullptr;
  worn(4, potion, potion ? OrEmpty(container->item->pName) : "");
  // Shows uses left against the item's full count; for example, usage 3 of Usage 5 reads "3 / 5".
  worn(5, potion, potion ? std::to_string(container->usage) + " / " + std::to_string(container->item->Usage) : "");
  UiPageSet_Refresh(page_set_);
}

// ---- quest log ----------------------------------------------------------------------------

void InventoryState::BuildQuestList(int32_t done) {
  // Resets selection, scroll target and scroll, then appends one copy per log entry whose done
  // flag equals done. The key and tap handlers use 0 for open quests and 1 for done ones. quests_
  // is appended, not cleared, so it must be empty on entry, as ShowQuestList makes it.
  quest_lines_ = quest_sel_ = quest_target_ = 0;
  if (quest_layer_ != nullptr) quest_layer_->SetScroll(quest_layer_->scrollX, 0);
  if (page_set_ != nullptr) UiPageSet_Refresh(page_set_);
  if (hero == nullptr) return;
  Font* font = page_set_ != nullptr ? UiPageSet_GetFont(page_set_, u"font_rpg_blk") : nullptr;
  for (const QuestLogEntry& e : hero->questLog) {
    if (e.quest == nullptr || e.done != static_cast<uint32_t>(done)) continue;
    // The strings are copied, so the list holds no pointers into the quest records.
    QuestCopy copy{OrEmpty(e.quest->pIntName.get()), OrEmpty(e.quest->pDispName.get()), OrEmpty(e.quest->pDesc.get())};
    if (font != nullptr && quest_layer_ != nullptr) {
      // The render call takes a non-const buffer, so it gets a local copy. Line n is placed at y =
      // n * questy + 1; with questy 12, the third line sits at 25.
      std::string text = copy.disp_name;
      if (Sprite* line = Font_RenderTextA(font, text.data(), 1000, 0, 0, 0, 0, -1, 0))
        SpriteLayer_Attach(quest_layer_, line, 3, quest_lines_ * lay_.questy + 1, 2000, 0, 0, 0);
    }
    quests_.push_back(std::move(copy));
    ++quest_lines_;
  }
  // The selection bar exists only when there is at least one line and the layout names its sprite.
  if (quest_lines_ > 0 && quest_layer_ != nullptr && !lay_.questsel.empty())
    quest_bar_ = SpriteLayer_AddSprite(quest_layer_, lay_.questsel.c_str(), 0, 0, 10, 0, 0, 0);
}

// Clears the quest layer and list, remembers which list is shown, rebuilds it and shows the first
// line's description.
void InventoryState::ShowQuestList(int32_t done) {
  if (quest_layer_ != nullptr) SpriteLayer_Clear(quest_layer_);
  quest_bar_ = nullptr;
  quests_.clear();
  quest_done_ = done;
  BuildQuestList(done);
  ShowQuestDescription();
}

// A blank " " is shown when no line is selected, as happens with an empty list.
void InventoryState::ShowQuestDescription() {
  if (quest_sel_ >= 0 && quest_sel_ < static_cast<int32_t>(quests_.size()))
    SetText(page_set_, u"QUESTDESC", quests_[static_cast<size_t>(quest_sel_)].desc);
  else
    SetText(page_set_, u"QUESTDESC", " ");
  if (page_set_ != nullptr) UiPageSet_Refresh(page_set_);
}

void InventoryState::PrevQuest() {
  if (quest_sel_ <= 0) return;
  --quest_sel_;
  ShowQuestDescription();
  if (quest_sel_ * lay_.questy < quest_target_) quest_target_ -= lay_.questy;
}

void InventoryState::NextQuest() {
  if (quest_sel_ + 1 >= quest_lines_) return;
  ++quest_sel_;
  ShowQuestDescription();
  const int32_t height = quest_layer_ != nullptr ? quest_layer_->h : 0;
  if (quest_sel_ * lay_.questy >= height + quest_target_) quest_target_ += lay_.questy;
}

void InventoryState::SelectQuestAt(int32_t y) {
  if (quest_lines_ == 0 || lay_.questy < 1 || quest_layer_ == nullptr) return;
  int32_t line = (quest_target_ + y - quest_layer_->y) / lay_.questy;
  quest_sel_ = std::clamp(line, 0, quest_lines_ - 1);
  ShowQuestDescription();
}

// ---- message box ---------------------------------------------------------------------------

void InventoryState::ShowMessage(const std::string& text, bool potion_place) {
  // One box sprite and one text sprite on cell_layer_ show a message. The box is made once and
  // reused, and the text is replaced each time. The text is kept in message_ even when there is no
  // layer. ClearCells wipes both sprites, so callers that rebuild the grid must show their message
  // afterwards.
  message_ = text;
  if (cell_layer_ == nullptr) return;
  if (box_ == nullptr) {
    box_ = SpriteLayer_AddSprite(cell_layer_, kBoxSprite, 0, 78, 200, 0, ALPHA_LAYER, 0);
  }
  if (box_text_ != nullptr) SpriteLayer_Remove(cell_layer_, box_text_);
  box_text_ = nullptr;
  Scene* scene = game != nullptr ? game->scene : nullptr;
  const int32_t sw = scene != nullptr ? scene->w : 320, sh = scene != nullptr ? scene->h : 240;
  // Default text centre: half the width and y 185, or (160, 185) on a 320-wide screen.
  int32_t cx = sw / 2, cy = 185;
  // The box stays from message to message: each one puts it where its text goes.
  if (box_ != nullptr) Sprite_SetPos(box_, 0, potion_place ? 155 : 78, box_->z);
  if (!potion_place && sw == 320 && sh == 240) {
    cx = 160;
    cy = 115;
  } else if (!potion_place && sw == 240 && sh == 240) {
    cx = 120;
    // The centre is the box's middle in screen coordinates: layer y plus box y plus half its frame
    // height.
    cy = box_ != nullptr ? cell_layer_->y + box_->y + box_->frameHeight / 2 : 120;
  }
  if (font_ != nullptr) {
    std::string copy = text;
    box_text_ = Font_RenderTextA(font_, copy.data(), 1000, 0, 0, 0, FONT_ALIGN_CENTER, -1, 0);
    if (box_text_ != nullptr) {
      // The attach call takes layer-relative coordinates, so the cell layer's origin is
      // subtracted.
      SpriteLayer_Attach(cell_layer_, box_text_, cx - cell_layer_->x, cy - cell_layer_->y, 300, 0,
                         GRAB_CENTER | ALPHA_LAYER, 0);
      Sprite_SetAlpha(box_text_, 32);
    }
  }
  if (box_ != nullptr) Sprite_SetAlpha(box_, 32);
  countdown_ = kMessageSteps;
}

void InventoryState::RemoveMessage() {
  if (cell_layer_ != nullptr) {
    if (box_text_ != nullptr) SpriteLayer_Remove(cell_layer_, box_text_);
    if (box_ != nullptr) SpriteLayer_Remove(cell_layer_, box_);
  }
  box_ = box_text_ = nullptr;
  countdown_ = 0;
}

// Runs only from Update on the inventory page, so the countdown pauses on other pages. From 100,
// alpha starts following the countdown at 31 after 69 steps, and the sprites are removed when it
// reaches 0.
void InventoryState::StepMessage() {
  if (box_ == nullptr && box_text_ == nullptr) return;
  if (countdown_ > 0) --countdown_;
  if (countdown_ < 32) {
    if (box_ != nullptr) Sprite_SetAlpha(box_, countdown_);
    if (box_text_ != nullptr) Sprite_SetAlpha(box_text_, countdown_);
  }
  if (countdown_ == 0) RemoveMessage();
}

// ---- confirm dialog ---------------------------------------------------------------------

void InventoryState::AskDrop() {
  // Replaces any message with a confirm dialog that names the selected item, for example "Do you
  // want to drop\nRope?". While dialog_set_ exists, OnKey and OnPointer hand all input to the
  // dialog.
  InventoryEntry* entry = SelectedEntry();
  if (entry == nullptr || dialog_layer_ == nullptr) return;
  RemoveMessage();
  DestroySet(dialog_set_);
  dialog_set_ = new UiPageSet();
  UiPageSet_Init(dialog_set_, dialog_layer_, u"menus/io/confirm_reset.def");
  SetText(dialog_set_, u"question", Format("Do you want to drop\n%s?", OrEmpty(entry->item->pName)));
  UiPageSet_Refresh(dialog_set_);
}

void InventoryState::CloseDialog() {
  DestroySet(dialog_set_);
  if (dialog_layer_ != nullptr) SpriteLayer_Clear(dialog_layer_);
}

// Only kind 2 key events reach the dialog. Each confirming path closes the dialog before
// DropConfirmed, so the grid is rebuilt with the dialog already gone. Keys the dialog leaves
// unhandled first give focus to its first control when none has it; key 8 then confirms and key 11
// cancels.
void InventoryState::DialogKey(int32_t kind, int32_t game_key) {
  if (kind != 2 || dialog_set_ == nullptr) return;
  std::u16string target;
  const int32_t r = UiPageSet_HandleInput(dialog_set_, UI_EV_KEY, game_key, &target);
  if (r == UI_RES_ACTIVATED) {
    if (target == u"*YES") {
      CloseDialog();
      DropConfirmed();
    } else if (target == u"*NO") {
      CloseDialog();
    }
    return;
  }
  if (r == UI_RES_FOCUSCHANGED) {
    UiPageSet_Refresh(dialog_set_);
    return;
  }
  if (r != UI_RES_NOTHANDLED) return;
  UiPage* page = UiPageSet_CurrentPage(dialog_set_);
  if (page != nullptr && page->focus < 0) {
    UiPageSet_FocusFirst(dialog_set_);
    UiPageSet_Refresh(dialog_set_);
  }
  if (game_key == 8) {
    CloseDialog();
    DropConfirmed();
  } else if (game_key == 11) {
    CloseDialog();
  }
}

// Coordinates are made relative to the dialog layer. Kinds 3 and 4 only move focus. Kind 5 clears
// focus, then acts as a tap that can confirm or cancel.
void InventoryState::DialogPointer(int32_t kind, int32_t x, int32_t y) {
  if (dialog_set_ == nullptr) return;
  const intptr_t p = UiPointParam(x - dialog_layer_->x, y - dialog_layer_->y);
  if (kind == 3 || kind == 4) {
    if (UiPageSet_HandleInput(dialog_set_, UI_EV_POINTERDOWN, p, nullptr) == UI_RES_FOCUSCHANGED)
      UiPageSet_Refresh(dialog_set_);
    return;
  }
  if (kind != 5) return;
  if (UiPageSet_HandleInput(dialog_set_, UI_EV_CLEARFOCUS, 0, nullptr) == UI_RES_FOCUSCHANGED)
    UiPageSet_Refresh(dialog_set_);
  std::u16string target;
  if (UiPageSet_HandleInput(dialog_set_, UI_EV_TAP, p, &target) != UI_RES_ACTIVATED) return;
  if (target == u"*YES") {
    CloseDialog();
    DropConfirmed();
  } else if (target == u"*NO") {
    CloseDialog();
  }
}

// ---- input --------------------------------------------------------------------------------

void InventoryState::OnKey(int32_t kind, int32_t game_key, int32_t) {
  // Kind 1 events drive the pages, and any key is ignored once exit_ is set. The questtab variable
  // mirrors which quest list is shown, 1 for the done list.
  if (kind == 1 && game != nullptr) GameScreen_PlayPageSound(game);
  if (dialog_set_ != nullptr) {
    DialogKey(kind, game_key);
    return;
  }
  if (kind != 1 || exit_ != 0) return;
  switch (page_) {
    case INV_PAGE_MAIN:
      // On the sheet, keys 9 and 5 close the book.
      if (game_key == 9 || game_key == 5) Close();
      return;
    case INV_PAGE_QUEST:
      switch (game_key) {
        case 0:
          if (UiPageSet_GetVar(page_set_, u"questtab") == 1) {
            ShowQuestList(0);
            UiPageSet_SetVar(page_set_, u"questtab", 0);
            UiPageSet_Refresh(page_set_);
          }
          return;
        // Key 1 shows the done list; pressed again while the done list is shown, it goes to the
        // inventory grid.
        case 1:
          if (UiPageSet_GetVar(page_set_, u"questtab") == 0) {
            ShowQuestList(1);
            UiPageSet_SetVar(page_set_, u"questtab", 1);
            UiPageSet_Refresh(page_set_);
          } else {
            ShowPage(INV_PAGE_INVENTORY, 0);
          }
          return;
        case 8: Close(); return;
        case 9:
        case 10:
          // Key 9 shows the open list and key 10 the done list.
          ShowQuestList(game_key - 9);
          UiPageSet_SetVar(page_set_, u"questtab", game_key - 9);
          UiPageSet_Refresh(page_set_);
          return;
        case 11: ShowPage(INV_PAGE_INVENTORY, 0); return;
        case 2:
          if (quest_lines_ > 0) PrevQuest();
          return;
        case 3:
          if (quest_lines_ > 0) NextQuest();
          return;
        default: return;
      }
    default:
      // Keys 0 to 3 move in the grid. Keys 9 and 10 open the quest page on the matching list.
      if (game_key >= 0 && game_key <= 3) {
        GridKey(game_key);
      } else if (game_key == 8) {
        Close();
      } else if (game_key == 9 || game_key == 10) {
        ShowQuestList(game_key - 9);
        UiPageSet_SetVar(page_set_, u"questtab", game_key - 9);
        UiPageSet_Refresh(page_set_);
        ShowPage(INV_PAGE_QUEST, 0);
      }
      return;
  }
}

// Tap coordinates are relative to the page layer's origin from the layout. Commands that leave the
// quest page return at once. Otherwise a tap inside the quest layer's screen rectangle also
// selects the line under it.
void InventoryState::QuestPen(int32_t x, int32_t y) {
  std::u16string target;
  const intptr_t p = UiPointParam(x - lay_.layer[0], y - lay_.layer[1]);
  if (UiPageSet_HandleInput(page_set_, UI_EV_TAP, p, &target) == UI_RES_ACTIVATED) {
    if (target == u"*UPDATE") {
      ShowQuestList(UiPageSet_GetVar(page_set_, u"questtab") == 1 ? 1 : 0);
    } else if (target == u"*TODO") {
      ShowQuestList(0);
    } else if (target == u"*DONE") {
      ShowQuestList(1);
    } else if (target == u"*STATS") {
      ShowPage(INV_PAGE_MAIN, 0);
      return;
    } else if (target == u"*QUESTUP") {
      PrevQuest();
    } else if (target == u"*QUESTDOWN") {
      NextQuest();
    } else if (target == u"*BACK") {
      Close();
      return;
    } else if (target == u"*INV") {
      ShowPage(INV_PAGE_INVENTORY, 0);
      return;
    }
  }
  if (quest_layer_ != nullptr && x >= quest_layer_->x && x < quest_layer_->x + quest_layer_->w &&
      y >= quest_layer_->y && y < quest_layer_->y + quest_layer_->h)
    SelectQuestAt(y);
}

// The page sound plays on kind 4 taps even when a dialog takes the input. Only kind 4 taps drive
// the pages.
void InventoryState::OnPointer(int32_t kind, int32_t x, int32_t y) {
  if (kind == 4 && game != nullptr) GameScreen_PlayPageSound(game);
  if (dialog_set_ != nullptr) {
    DialogPointer(kind, x, y);
    return;
  }
  if (kind != 4 || exit_ != 0 || page_set_ == nullptr) return;
  if (page_ == INV_PAGE_QUEST) {
    QuestPen(x, y);
    return;
  }
  std::u16string target;
  const intptr_t p = UiPointParam(x - lay_.layer[0], y - lay_.layer[1]);
  const bool activated = UiPageSet_HandleInput(page_set_, UI_EV_TAP, p, &target) == UI_RES_ACTIVATED;
  if (page_ == INV_PAGE_MAIN) {
    if (!activated) return;
    if (target == u"*QUEST") ShowPage(INV_PAGE_QUEST, 0);
    else if (target == u"*INV") ShowPage(INV_PAGE_INVENTORY, 0);
    else if (target == u"*ARMOR" || target == u"*SHIELD") ShowPage(INV_PAGE_INVENTORY, INV_TAB_ARMOR);
    else if (target == u"*WEAPON") ShowPage(INV_PAGE_INVENTORY, INV_TAB_WEAPON);
    else if (target == u"*BACK") Close();
    return;
  }
  // On the grid, the stats button closes the book just as back does.
  if (activated && (target == u"*BACK" || target == u"*STATS")) {
    Close();
    return;
  }
  // The tap switches to the quest page and is handled there again, so the same tap also picks the
  // open or done list.
  if (activated && (target == u"*TODO" || target == u"*DONE")) {
    ShowPage(INV_PAGE_QUEST, 0);
    QuestPen(x, y);
    return;
  }
  // The grid gets every tap, activated or not, so a tap on a cell selects it.
  GridPen(target, activated, x, y);
}

// ---- update -------------------------------------------------------------------------------

void InventoryState::Update() {
  // Runs once per step. The cursor frame cycles 0, 1, 2 and changes every 10 steps: steps 0–9 show
  // frame 0, 10–19 frame 1, 20–29 frame 2, then frame 0 again.
  ++steps_;
  if (cursor_ != nullptr && icon_layer_ != nullptr)
    SpriteLayer_SetSpriteFrame(icon_layer_, cursor_, static_cast<int32_t>((steps_ / 10) % 3));
  if (page_ == INV_PAGE_QUEST) {
    // The selection bar sits at the selected line's y inside the quest layer.
    if (quest_bar_ != nullptr) Sprite_SetPos(quest_bar_, quest_bar_->x, quest_sel_ * lay_.questy, quest_bar_->z);
    if (quest_layer_ != nullptr) {
      const int32_t s = quest_layer_->scrollY;
      // The scroll moves at most 2 pixels per step toward the target; from 0 to 12 it takes 6
      // steps.
      const int32_t step = std::clamp(quest_target_ - s, -2, 2);
      if (step != 0) {
        quest_layer_->SetScroll(quest_layer_->scrollX, s + step);
        quest_layer_->Invalidate();
      }
    }
  } else if (page_ == INV_PAGE_INVENTORY) {
    StepGrid();
    StepMessage();
  }
  // While the book is open, the layers fade in. The flags are re-added to the page layer each step
  // so sprites the page set has made since then fade too.
  if (exit_ == 0) {
    if (page_layer_ != nullptr) SpriteLayer_AddFlagsAll(page_layer_, kFadeFlags);
    for (SpriteLayer* l : {page_layer_, icon_layer_, cell_layer_, background_})
      if (l != nullptr) SpriteLayer_Fade(l, 1);
    return;
  }
  // Once closing, every layer fades out. The switch to "Walking" waits until the icon layer's fade
  // call returns 0.
  for (SpriteLayer* l : {page_layer_, cell_layer_, background_})
    if (l != nullptr) SpriteLayer_Fade(l, -1);
  const int changed = icon_layer_ != nullptr ? SpriteLayer_Fade(icon_layer_, -1) : 0;
  if (changed == 0 && game != nullptr) GameScreen_SwitchState(game, "Walking", 0);
}

// ---- item grid --------------------------------------------------------------------------

InventoryEntry* InventoryState::SelectedEntry() const {
  // Clamps sel_ into the grid, maps the cell through cell_index_, and checks the index against the
  // inventory size. The result is null when the grid is empty or the entry has no item.
  if (hero == nullptr || cells_ == 0) return nullptr;
  const int32_t index = CellEntry(std::clamp(sel_, 0, cells_ - 1));
  if (index < 0 || static_cast<size_t>(index) >= hero->inventory.size()) return nullptr;
  InventoryEntry* entry = hero->inventory[static_cast<size_t>(index)].get();
  return entry != nullptr && entry->item != nullptr ? entry : nullptr;
}

// Clearing the cell layer also takes the markers and the message sprites, so their pointers are
// nulled. The cursor on icon_layer_ survives.
void InventoryState::ClearCells() {
  if (cell_layer_ != nullptr) SpriteLayer_Clear(cell_layer_);
  markers_.fill(nullptr);
  box_ = box_text_ = nullptr;
  countdown_ = 0;
  cells_ = 0;
}

void InventoryState::RemoveMarker(int32_t kind) {
  Sprite*& m = markers_[static_cast<size_t>(kind)];
  if (m != nullptr && cell_layer_ != nullptr) SpriteLayer_Remove(cell_layer_, m);
  m = nullptr;
}

// Keeps at most one marker per kind, moved to the given cell. For armour and weapon it also
// rebuilds the sheet icon if one exists, hidden and at the layer's current alpha so it blends with
// the fade. BuildGrid calls this, so each grid rebuild recreates those icons.
void InventoryState::PlaceMarker(int32_t kind, int32_t cell) {
  RemoveMarker(kind);
  if (cell_layer_ == nullptr) return;
  markers_[static_cast<size_t>(kind)] =
      SpriteLayer_AddSprite(cell_layer_, kMarkerSprite, grid_.X(cell), grid_.Y(cell), 5, 0, 0, 0);
  if (kind == KIND_SHIELD || hero == nullptr) return;
  // The sheet shows the worn armour and weapon: its icon follows the item worn.
  const size_t icon_kind = static_cast<size_t>(kind == KIND_ARMOR ? KIND_ARMOR : KIND_WEAPON);
  Sprite*& icon = sheet_icons_[icon_kind];
  if (icon == nullptr || icon_layer_ == nullptr) return;
  SpriteLayer_Remove(icon_layer_, icon);
  icon = nullptr;
  InventoryEntry* worn = kind == KIND_ARMOR ? hero->armor : hero->weapon;
  if (worn == nullptr || worn->item == nullptr) return;
  const int32_t x = kind == KIND_ARMOR ? lay_.armor[0] : lay_.weapon[0];
  const int32_t y = kind == KIND_ARMOR ? lay_.armor[1] : lay_.weapon[1] + 40;
  icon = CreateTileSprite(world, kIconKind, icon_layer_, x, y, 10, static_cast<int32_t>(worn->item->IconPhase));
  if (icon == nullptr) return;
  Sprite_AddFlags(icon, kFadeFlags);
  Sprite_SetAlpha(icon, icon_layer_->alpha);
  Sprite_Show(icon, 0);
}

// Visits the inventory in Inventory_Order of sort keys; an entry with no item gets an empty key.
// filtered_ counts every entry the tab shows, but cells are filled only after the first offset_ of
// them and up to kInventoryCellsPerPage. For example, with 12 per page, offset 12 and 30 matches,
// cells hold the 13th to 24th and filtered_ is 30. The cell layer is not cleared here, so
// ClearCells must come first.
void InventoryState::BuildGrid(int32_t tab) {
  tab_ = tab;
  cells_ = 0;
  filtered_ = 0;
  if (hero == nullptr) return;
  std::vector<InventorySortKey> keys;
  keys.reserve(hero->inventory.size());
  for (const auto& e : hero->inventory) {
    const M_ITEM* item = e != nullptr ? e->item : nullptr;
    keys.push_back(item != nullptr ? InventorySortKey{item->Elemental, item->Effect, item->iGroupId} : InventorySortKey{});
  }
  for (int32_t index : Inventory_Order(keys)) {
    InventoryEntry* entry = hero->inventory[static_cast<size_t>(index)].get();
    if (entry == nullptr || entry->item == nullptr || !InventoryTab_Shows(tab, entry->item->iGroupId)) continue;
    ++filtered_;
    if (cells_ >= kInventoryCellsPerPage || filtered_ <= offset_) continue;
    const int32_t cell = cells_;
    if (cell_layer_ != nullptr) {
      if (Sprite* icon = CreateTileSprite(world, kIconKind, cell_layer_, grid_.X(cell) + 5, grid_.Y(cell), 10,
                                          static_cast<int32_t>(entry->item->IconPhase))) {
        Sprite_AddFlags(icon, kFadeFlags);
        // New icons start transparent and fade in with the cell layer in Update.
        Sprite_SetAlpha(icon, 0);
      }
    }
    cell_index_[static_cast<size_t>(cell)] = index;
    ++cells_;
    if (entry == hero->armor) PlaceMarker(KIND_ARMOR, cell);
    if (entry == hero->shield) PlaceMarker(KIND_SHIELD, cell);
    if (entry == hero->weapon) PlaceMarker(KIND_WEAPON, cell);
  }
}

// Tab numbers index this table and kTabCommands in GridPen in the same order, so the two must stay
// aligned.
void InventoryState::WriteTabVars() {
  static constexpr const char16_t* kVars[kInventoryTabCount] = {u"TabItem", u"TabArmor", u"TabWeapon", u"TabWand",
                                                                u"TabQuest"};
  if (page_set_ == nullptr) return;
  for (int32_t t = 0; t < kInventoryTabCount; ++t) UiPageSet_SetVar(page_set_, kVars[t], t == tab_ ? 1 : 0);
}

// Rebuilds the current page of a tab with the selection on its first cell. offset_ is kept, so
// callers reset it when they change tab.
void InventoryState::SetTab(int32_t tab) {
  ClearCells();
  sel_ = 0;
  BuildGrid(tab);
  WriteTabVars();
  ShowItemPanel();
}

// Wraps from the last tab back to tab 0, starting at its first page.
void InventoryState::NextTab() {
  const int32_t tab = tab_ + 1 >= kInventoryTabCount ? 0 : tab_ + 1;
  offset_ = 0;
  SetTab(tab);
  sel_ = 0;
  ShowItemPanel();
}

// Clamps sel_ into the grid before reading it. With no selected entry, every text is blanked.
void InventoryState::ShowItemPanel() {
  if (page_set_ == nullptr) return;
  InventoryEntry* entry = nullptr;
  if (cells_ > 0) {
    sel_ = std::clamp(sel_, 0, cells_ - 1);
    entry = SelectedEntry();
  }
  if (entry == nullptr) {
    for (const char16_t* c : {u"DESC", u"NAME", u"PRICE", u"DATA1"}) SetText(page_set_, c, " ");
    // The sell price belongs to the item shown: none is shown.
    SetText(page_set_, u"MONEY", "");
    UiPageSet_Refresh(page_set_);
    return;
  }
  const M_ITEM* item = entry->item;
  SetText(page_set_, u"MONEY", Inventory_SellPriceText(entry->usage, item->Price, item->Usage));
  SetText(page_set_, u"DESC", item->pDesc != nullptr && item->pDesc[0] != 0 ? item->pDesc : " ");
  SetText(page_set_, u"NAME", OrEmpty(item->pName));
  if (world != nullptr) {
    // The info text is allocated by the call and freed here after it is copied.
    char* info = StoryWorld_ItemInfoText(world, item->UID, entry->usage);
    SetText(page_set_, u"DATA1", OrEmpty(info));
    if (info != nullptr) MemFree(info);
  }
  UiPageSet_Refresh(page_set_);
}

// Puts the cursor 2 pixels up and left of the selected cell and recomputes the arrow buttons. The
// page set is refreshed only when their states change. For example, with 12 per page, offset 12
// and 30 matches, both are enabled.
void InventoryState::StepGrid() {
  if (cursor_ != nullptr) {
    const int32_t cell = std::max(sel_, 0);
    Sprite_SetPos(cursor_, grid_.X(cell) - 2, grid_.Y(cell) - 2, cursor_->z);
  }
  if (page_set_ == nullptr) return;
  const int32_t right = offset_ + kInventoryCellsPerPage < filtered_ ? 1 : 0;
  const int32_t left = offset_ >= kInventoryCellsPerPage ? 1 : 0;
  if (right == right_enabled_ && left == left_enabled_) return;
  right_enabled_ = right;
  left_enabled_ = left;
  if (UiControl* c = UiPageSet_FindControl(page_set_, u"rightbutton")) c->enabled = right;
  if (UiControl* c = UiPageSet_FindControl(page_set_, u"leftbutton")) c->enabled = left;
  UiPageSet_Refresh(page_set_);
}

// Key 0 steps back and key 1 forward, crossing pages at the ends. Key 2 moves up a row and key 3
// down a row. SetTab resets sel_ to 0, so the new selection is set after it. Every earlier page is
// full, so the last cell of the previous page exists.
void InventoryState::GridKey(int32_t game_key) {
  const int32_t per_row = grid_.PerRow();
  switch (game_key) {
    case 0:
      if (sel_ > 0) {
        --sel_;
      } else if (offset_ > 0) {
        offset_ -= kInventoryCellsPerPage;
        SetTab(tab_);
        sel_ = kInventoryCellsPerPage - 1;
      } else {
        return;
      }
      break;
    case 1:
      if (sel_ + 1 < cells_) {
        ++sel_;
      } else if (offset_ + kInventoryCellsPerPage < filtered_) {
        offset_ += kInventoryCellsPerPage;
        SetTab(tab_);
        sel_ = 0;
      } else {
        return;
      }
      break;
    case 2:
      if (sel_ < per_row) return;
      sel_ -= per_row;
      break;
    case 3:
      if (sel_ >= cells_) return;
      // Moves a full row when a cell is there; otherwise it moves to the last cell if a shorter
      // row lies below. With 4 per row and 10 cells, 5 goes to 9, 7 goes to 9, and 9 stays.
      if (sel_ < cells_ - per_row) sel_ += per_row;
      else if (sel_ / per_row < cells_ / per_row) sel_ = cells_ - 1;
      break;
    default: return;
  }
  ShowItemPanel();
}

// Handles an activated command first, then selects the cell under the tap in cell-layer
// coordinates. A miss from grid_.Hit returns -1 and keeps the selection.
void InventoryState::GridPen(const std::u16string& target, bool activated, int32_t x, int32_t y) {
  if (activated) {
    static constexpr const char16_t* kTabCommands[kInventoryTabCount] = {u"*TABITEM", u"*TABARMOR", u"*TABWEAPON",
                                                                         u"*TABWAND", u"*TABQUEST"};
    if (target == u"*USE") {
      UseSelected();
    } else if (target == u"*DROP") {
      DropSelected();
    } else if (target == u"*CHANGE") {
      NextTab();
    } else if (target == u"*RIGHT") {
      // Advances only when another page follows; with offset 0, 30 matches and 12 per page, 0 <
      // 18, so the offset becomes 12.
      if (offset_ < filtered_ - kInventoryCellsPerPage) {
        offset_ += kInventoryCellsPerPage;
        SetTab(tab_);
      }
    } else if (target == u"*LEFT") {
      // Steps back a page, never below offset 0.
      if (offset_ >= 1) {
        offset_ = std::max(0, offset_ - kInventoryCellsPerPage);
        SetTab(tab_);
      }
    } else {
      for (int32_t t = 0; t < kInventoryTabCount; ++t) {
        if (target != kTabCommands[t]) continue;
        if (t != tab_) {
          offset_ = 0;
          SetTab(t);
        } else {
          WriteTabVars();  // the tab's own button keeps showing it chosen
        }
        break;
      }
    }
  }
  if (dialog_set_ != nullptr) return;  // the drop question takes over
  if (cells_ > 0 && cell_layer_ != nullptr) {
    const int32_t cell = grid_.Hit(x - cell_layer_->x, y - cell_layer_->y, cells_);
    if (cell >= 0) sel_ = cell;
  }
  ShowItemPanel();
}

// Converts the narrow path to a wide string and plays it through the global sound manager, if
// there is one.
void InventoryState::PlaySound(const char* name) {
  if (g_soundManager == nullptr) return;
  const std::u16string wide = NarrowToWide(name);
  SoundManager_PlaySound(g_soundManager, wide.c_str(), 255);
}

// Dispatches on the item's group. While a message box is showing, only ITEM group entries can be
// used; other groups wait for it to go. A worn weapon with Usage 9999 or more cannot be put down.
void InventoryState::UseSelected() {
  if (cells_ == 0 || hero == nullptr || hero->inventory.empty()) return;
  InventoryEntry* entry = SelectedEntry();
  if (entry == nullptr) return;
  const uint32_t group = entry->item->iGroupId;
  if (box_ != nullptr && group != ITEM_GROUP_ITEM) return;
  switch (group) {
    case ITEM_GROUP_WEAPON:
      if (entry == hero->weapon && entry->item->Usage >= 9999) ShowMessage("You cannot put it down!");
      else ToggleWeapon(entry);
      return;
    case ITEM_GROUP_ITEM: UseItem(entry); return;
    case ITEM_GROUP_ARMOR: ToggleArmor(entry); return;
    case ITEM_GROUP_SHIELD: ToggleShield(entry); return;
    default: ShowMessage("You cannot use it\nright now!"); return;
  }
}

// Shows the message, empties the hero's slot of that kind, removes its marker and, for armour or
// weapon, its sheet icon. entry->item must be non-null, as SelectedEntry ensures.
void InventoryState::TakeOff(int32_t kind, InventoryEntry* entry, const char* text) {
  ShowMessage(Format(text, OrEmpty(entry->item->pName)));
  if (kind == KIND_ARMOR) hero->armor = nullptr;
  else if (kind == KIND_SHIELD) hero->shield = nullptr;
  else hero->weapon = nullptr;
  RemoveMarker(kind);
  if (kind != KIND_SHIELD) {
    Sprite*& icon = sheet_icons_[static_cast<size_t>(kind == KIND_ARMOR ? KIND_ARMOR : KIND_WEAPON)];
    if (icon != nullptr && icon_layer_ != nullptr) SpriteLayer_Remove(icon_layer_, icon);
    icon = nullptr;
  }
  PlaySound("sfx\\giveitem.wav");
}

// Using the worn armour again takes it off. Otherwise it is worn and marked at sel_, which is its
// own cell because the entry came from SelectedEntry.
void InventoryState::ToggleArmor(InventoryEntry* entry) {
  if (entry == hero->armor) {
    TakeOff(KIND_ARMOR, entry, "You took off\n%s.");
    return;
  }
  hero->armor = entry;
  PlaceMarker(KIND_ARMOR, sel_);
  ShowMessage(Format("You put on\n%s.", OrEmpty(entry->item->pName)));
  PlaySound("sfx\\getitem.wav");
}

// Same toggle as for armour, with no sheet icon for a shield.
void InventoryState::ToggleShield(InventoryEntry* entry) {
  if (entry == hero->shield) {
    TakeOff(KIND_SHIELD, entry, "You put down\n%s.");
    return;
  }
  hero->shield = entry;
  PlaceMarker(KIND_SHIELD, sel_);
  ShowMessage(Format("You grabbed\n%s.", OrEmpty(entry->item->pName)));
  PlaySound("sfx\\getitem.wav");
}

// Same toggle for the weapon; PlaceMarker also swaps its sheet icon.
void InventoryState::ToggleWeapon(InventoryEntry* entry) {
  if (entry == hero->weapon) {
    TakeOff(KIND_WEAPON, entry, "You put down\n%s.");
    return;
  }
  hero->weapon = entry;
  PlaceMarker(KIND_WEAPON, sel_);
  ShowMessage(Format("You grabbed\n%s.", OrEmpty(entry->item->pName)));
  PlaySound("sfx\\getitem.wav");
}

// Requires the hero's knowledge to be at least the item's. A nonzero Elemental makes it a stat
// potion; otherwise it heals unless health is full. The sound is chosen by Usage, below 7 or not.
// The item is consumed before the message because a grid rebuild would wipe the message box.
void InventoryState::UseItem(InventoryEntry* entry) {
  const M_ITEM* item = entry->item;
  if (hero->nKnw < static_cast<int32_t>(item->Knowledge)) {
    ShowMessage("You don't know\nhow to use it...");
    return;
  }
  if (item->Elemental != 0) {
    DrinkStatPotion(entry);
    return;
  }
  if (hero->nHth >= hero->nHthMax) {
    ShowMessage("You are at full Health!");
    return;
  }
  PlaySound(item->Usage < 7 ? "sfx\\magic\\drink.wav" : "sfx\\book.wav");
  hero->Heal(item->Effect);
  ConsumeSelected(entry);
  ShowMessage("Your Health is now\n" + std::to_string(hero->nHth) + " : " + std::to_string(hero->nHthMax));
}

// Elemental 1 to 5 picks one bonus; any other value returns without a message. A bonus already
// nonzero blocks a second potion of that kind. For example, Elemental 2 with Effect 3 sets the
// strength bonus to 3 and reads "You got +3 Strength…". The message is placed lower, at the potion
// position.
void InventoryState::DrinkStatPotion(InventoryEntry* entry) {
  static constexpr const char* kNames[6] = {"", "Dexterity", "Strength", "Defense", "Aiming", "Resistance"};
  const uint32_t kind = entry->item->Elemental;
  int32_t* bonus = nullptr;
  switch (kind) {
    case 1: bonus = &hero->nDexPlus; break;
    case 2: bonus = &hero->nStrPlus; break;
    case 3: bonus = &hero->nDefPlus; break;
    case 4: bonus = &hero->nKnwPlus; break;
    case 5: bonus = &hero->nResPlus; break;
    default: return;
  }
  if (*bonus != 0) {
    ShowMessage("You have already used\nsuch potion!");
    return;
  }
  *bonus = entry->item->Effect;
  // The value is kept before the entry is consumed, and the message is built after the rebuild.
  const int32_t value = *bonus;
  ConsumeSelected(entry);
  ShowMessage("You got +" + std::to_string(value) + " " + kNames[kind] + "\ntill the end of\nnext combat.", true);
  PlaySound("sfx\\magic\\drink.wav");
}

// The grid and panel are rebuilt only when the hero's UseItem returns nonzero.
void InventoryState::ConsumeSelected(InventoryEntry* entry) {
  if (hero->UseItem(entry) == 0) return;
  ClearCells();
  BuildGrid(tab_);
  ShowItemPanel();
}

// Refuses undroppable items and those with Usage 9999 or more. A worn item is taken off instead of
// dropped, so a second drop is needed. Only an item not worn leads to the confirm dialog.
void InventoryState::DropSelected() {
  if (cells_ == 0 || hero == nullptr) return;
  InventoryEntry* entry = SelectedEntry();
  if (entry == nullptr) return;
  if (entry->item->Undroppable != 0 || entry->item->Usage >= 9999) {
    ShowMessage("You shouldn't drop it!");
    return;
  }
  if (entry == hero->armor) {
    TakeOff(KIND_ARMOR, entry, "You took off\n%s.");
    return;
  }
  if (entry == hero->shield) {
    TakeOff(KIND_SHIELD, entry, "You put down\n%s.");
    return;
  }
  if (entry == hero->weapon) {
    TakeOff(KIND_WEAPON, entry, "You put down\n%s.");
    return;
  }
  AskDrop();
}

void InventoryState::DropConfirmed() {
  // The selection is read again; input went to the dialog, so sel_ has not moved.
  InventoryEntry* entry = SelectedEntry();
  if (entry == nullptr) return;
  PlaySound("sfx\\giveitem.wav");
  // The removed entry is held in gone until the end of the function, after the grid is rebuilt
  // without it.
  std::unique_ptr<InventoryEntry> gone = MapHero_RemoveEntry(hero, entry);
  ClearCells();
  BuildGrid(tab_);
  ShowItemPanel();
}

// The screen argument is not used.
GameState* CreateInventoryState(GameScreen*) { return new InventoryState(); }
