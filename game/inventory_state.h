// The state "Inventory": the hero's book on the page set "menus/inv/inv.def" with three
// pages, the character sheet ("MAIN"), the quest log ("QUEST") and the item grid
// ("INVENTORY"), where items are used, worn, taken off and dropped. Entered with 0 it opens
// the sheet, with anything else the quest log; it fades in, and on a closing key or command
// fades out and returns to "Walking".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/inventory_rules.h"

struct Font;
struct InventoryEntry;
struct Sprite;
struct SpriteLayer;
struct UiPageSet;

enum InventoryPage : int32_t { INV_PAGE_MAIN = 0, INV_PAGE_QUEST = 1, INV_PAGE_INVENTORY = 2 };

constexpr int32_t kInventoryCellsPerPage = 10;
constexpr uint32_t kInventoryMoneyCap = 99999;

// What the state keeps of one quest it lists (its own copies of the texts).
struct QuestCopy {
  std::string int_name, disp_name, desc;
};

class InventoryState : public GameState {
 public:
  ~InventoryState() override;

  void Enter(intptr_t param) override;
  void Leave() override;
  void Update() override;
  void OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;
  void OnPointer(int32_t kind, int32_t x, int32_t y) override;

  void ShowPage(int32_t page, int32_t tab);
  void ShowMessage(const std::string& text, bool potion_place = false);
  // Takes the message box away at once.
  void DismissMessage() { RemoveMessage(); }

  // What the tests look at.
  int32_t Page() const { return page_; }
  bool Closing() const { return exit_ != 0; }
  int32_t Tab() const { return tab_; }
  int32_t PageOffset() const { return offset_; }
  int32_t Filtered() const { return filtered_; }
  int32_t Cells() const { return cells_; }
  int32_t Selected() const { return sel_; }
  // Inventory index of the cell's entry, -1 outside the page.
  int32_t CellEntry(int32_t cell) const;
  const std::vector<QuestCopy>& Quests() const { return quests_; }
  int32_t QuestSelected() const { return quest_sel_; }
  int32_t QuestTarget() const { return quest_target_; }
  int32_t QuestListShown() const { return quest_done_; }
  const std::string& Message() const { return message_; }
  int32_t MessageCountdown() const { return countdown_; }
  Sprite* MessageBox() const { return box_; }
  Sprite* MessageText() const { return box_text_; }
  bool DialogOpen() const { return dialog_set_ != nullptr; }
  UiPageSet* PageSet() const { return page_set_; }
  UiPageSet* DialogSet() const { return dialog_set_; }
  SpriteLayer* IconLayer() const { return icon_layer_; }
  SpriteLayer* CellLayer() const { return cell_layer_; }
  SpriteLayer* QuestLayer() const { return quest_layer_; }
  SpriteLayer* PageLayer() const { return page_layer_; }
  SpriteLayer* DialogLayer() const { return dialog_layer_; }
  Sprite* Cursor() const { return cursor_; }
  Sprite* Marker(int32_t kind) const { return markers_[static_cast<size_t>(kind)]; }
  Sprite* SheetIcon(int32_t kind) const { return sheet_icons_[static_cast<size_t>(kind)]; }

  // Kinds of the worn-markers and sheet icons.
  enum : int32_t { KIND_ARMOR = 0, KIND_SHIELD = 1, KIND_WEAPON = 2, KIND_POTION = 1 };

 private:
  struct Layout {
    int32_t layer[4] = {0, 0, 0, 0};
    int32_t itemx[2] = {0, 0};
    int32_t itemy[2] = {0, 0};
    int32_t per_row = 0;
    int32_t questlayer[4] = {0, 0, 0, 0};
    int32_t questy = 0;
    std::u16string questsel, sel;
    int32_t weapon[2] = {0, 0}, armor[2] = {0, 0}, potion[2] = {0, 0};
  };

  void ReadLayout();
  void Release();
  void Close() { exit_ = 1; }
  void SetCharName();
  void ShowCharacterSheet();
  Sprite* SheetIconFor(int32_t kind, InventoryEntry* entry, int32_t x, int32_t y);
  void HideSheetIcons();

  // Quest log.
  void BuildQuestList(int32_t done);
  void ShowQuestList(int32_t done);
  void ShowQuestDescription();
  void PrevQuest();
  void NextQuest();
  void SelectQuestAt(int32_t y);
  void QuestPen(int32_t x, int32_t y);

  // Message box and dialog.
  void RemoveMessage();
  void StepMessage();
  void AskDrop();
  void CloseDialog();
  void DialogKey(int32_t kind, int32_t game_key);
  void DialogPointer(int32_t kind, int32_t x, int32_t y);

  // Item grid.
  void BuildGrid(int32_t tab);
  void ClearCells();
  void SetTab(int32_t tab);
  void WriteTabVars();
  void NextTab();
  void ShowItemPanel();
  void StepGrid();
  void GridKey(int32_t game_key);
  void GridPen(const std::u16string& target, bool activated, int32_t x, int32_t y);
  void PlaceMarker(int32_t kind, int32_t cell);
  void RemoveMarker(int32_t kind);
  InventoryEntry* SelectedEntry() const;
  void UseSelected();
  void UseItem(InventoryEntry* entry);
  void DrinkStatPotion(InventoryEntry* entry);
  void ConsumeSelected(InventoryEntry* entry);
  void ToggleArmor(InventoryEntry* entry);
  void ToggleShield(InventoryEntry* entry);
  void ToggleWeapon(InventoryEntry* entry);
  void TakeOff(int32_t kind, InventoryEntry* entry, const char* text);
  void DropSelected();
  void DropConfirmed();
  void PlaySound(const char* name);

  Layout lay_;
  InventoryGrid grid_;
  int32_t page_ = INV_PAGE_MAIN;
  int32_t exit_ = 0;
  uint32_t steps_ = 0;

  std::array<Sprite*, 3> sheet_icons_{};  // worn armour, health container, worn weapon
  // The sheet's texts of the worn things as the layout gives them, shown while nothing is worn.
  std::array<std::u16string, 6> worn_layout_texts_{};
  std::array<Sprite*, 3> markers_{};      // armour, shield, weapon (on the cell layer)

  std::vector<QuestCopy> quests_;
  int32_t quest_done_ = 0;
  int32_t quest_lines_ = 0;
  int32_t quest_sel_ = 0;
  int32_t quest_target_ = 0;
  Sprite* quest_bar_ = nullptr;

  Sprite* cursor_ = nullptr;
  int32_t sel_ = 0;
  int32_t cells_ = 0;
  std::array<int32_t, kInventoryCellsPerPage> cell_index_{};
  int32_t tab_ = INV_TAB_WEAPON;
  int32_t offset_ = 0;
  int32_t filtered_ = 0;
  int32_t right_enabled_ = -1, left_enabled_ = -1;

  UiPageSet* page_set_ = nullptr;
  UiPageSet* dialog_set_ = nullptr;
  SpriteLayer* background_ = nullptr;
  SpriteLayer* cover_layer_ = nullptr;
  SpriteLayer* icon_layer_ = nullptr;
  SpriteLayer* cell_layer_ = nullptr;
  SpriteLayer* quest_layer_ = nullptr;
  SpriteLayer* page_layer_ = nullptr;
  SpriteLayer* dialog_layer_ = nullptr;

  Sprite* box_ = nullptr;
  Sprite* box_text_ = nullptr;
  int32_t countdown_ = 0;
  std::string message_;
  Font* font_ = nullptr;
};
