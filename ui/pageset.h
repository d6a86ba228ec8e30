// Menu page sets: pages of controls loaded from a layout file, drawn into a sprite layer,
// answering key and stylus events with focus moves, variable changes and activations.
// An activation yields a target: a page name switches the page inside the set; a target
// beginning with '*' is a command for the calling game state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/mem.h"

struct Font;
struct Image;
struct Sprite;
struct SpriteLayer;
class UiControl;
class UiSelection;
struct UiPageSet;

// Event codes.
enum : int32_t {
  UI_EV_KEY = 1,
  UI_EV_FOCUSQUERY = 2,
  UI_EV_FOCUSLOST = 3,
  UI_EV_TAP = 4,
  UI_EV_POINTERDOWN = 5,
  UI_EV_CLEARFOCUS = 6,
  UI_EV_VARCHANGED = 256,
};
// Result codes.
enum : int32_t {
  UI_RES_NOTHANDLED = 1,
  UI_RES_ACTIVATED = 3,
  UI_RES_HANDLED = 4,
  UI_RES_NEXTPICTURE = 5,
  UI_RES_FOCUSCHANGED = 6,
};

// Point parameter of taps and pointer-down events.
inline intptr_t UiPointParam(int32_t x, int32_t y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
inline int32_t UiParamX(intptr_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p) & 0xFFFFu); }
inline int32_t UiParamY(intptr_t p) { return static_cast<int32_t>((static_cast<uint32_t>(p) >> 16) & 0xFFFFu); }

// A named variable of a set. Controls keep a pointer to `value`, which lives as long as
// the set. A string variable (a quoted CONST) reads as 0 through integer readers.
struct UiVariable {
  std::u16string name;
  bool is_string = false;
  int32_t value = 0;
  std::u16string text;
};

struct UiPage {
  std::u16string name;
  std::optional<std::u16string> image_name;
  // The layout file and line that name the page's picture (file empty when unknown).
  std::u16string origin;
  int32_t origin_line = 0;
  Image* background = nullptr;  // from the image cache while the page is entered
  UiPageSet* set = nullptr;
  DynArray<UiControl*> controls;
  int32_t focus = -1;
  int32_t start_y = 0;
  UiControl* hotkey1 = nullptr;
  UiControl* hotkey2 = nullptr;

  UiPage() = default;
  UiPage(const UiPage&) = delete;
  UiPage& operator=(const UiPage&) = delete;
  ~UiPage();  // UiPage_Destroy
};

struct UiFontEntry {
  std::u16string name;
  Font* font = nullptr;
};

struct UiPageSet {
  DynArray<UiPage*> pages;
  int32_t current = 0;
  DynArray<UiFontEntry*> fonts;
  Sprite* check_sprite = nullptr;
  Sprite* radio_sprite = nullptr;
  DynArray<UiVariable*> variables;
  std::u16string language;
  SpriteLayer* layer = nullptr;
  // The layout file being parsed (empty for text parsed directly): each control keeps
  // where it was written.
  std::u16string source;

  UiPageSet() = default;
  UiPageSet(const UiPageSet&) = delete;
  UiPageSet& operator=(const UiPageSet&) = delete;
  ~UiPageSet();
};

// The process-wide language code ("en").
const std::u16string& UiLanguage();

// Set operations.
void UiPageSet_Init(UiPageSet* set, SpriteLayer* layer, const char16_t* def_name);
// Parses a layout from text into the set (no file access; what UiPageSet_LoadDef does
// after reading the file).
void UiPageSet_ParseDef(UiPageSet* set, std::string_view text);
void UiPageSet_LoadDef(UiPageSet* set, const char16_t* def_name);
void UiPageSet_Resume(UiPageSet* set);
void UiPageSet_Suspend(UiPageSet* set);
void UiPageSet_Destroy(UiPageSet* set);
void UiPageSet_Refresh(UiPageSet* set);
void UiPageSet_FocusFirst(UiPageSet* set);
int32_t UiPageSet_HandleInput(UiPageSet* set, int32_t event, intptr_t param, std::u16string* out);
int32_t UiPageSet_PreviewInput(UiPageSet* set, int32_t event, intptr_t param, std::u16string* out);
int32_t UiPageSet_GoToPage(UiPageSet* set, std::u16string_view name);
int32_t UiPageSet_FindPage(UiPageSet* set, std::u16string_view name);
UiPage* UiPageSet_CurrentPage(UiPageSet* set);
UiControl* UiPageSet_FindControl(UiPageSet* set, std::u16string_view objname);
UiControl* UiPageSet_FindControlInPage(UiPageSet* set, std::u16string_view page, std::u16string_view objname);
Font* UiPageSet_GetFont(UiPageSet* set, std::u16string_view name);
int32_t UiPageSet_GetVar(UiPageSet* set, std::u16string_view name);
int32_t UiPageSet_SetVar(UiPageSet* set, std::u16string_view name, int32_t value);
int32_t* UiPageSet_VarRef(UiPageSet* set, const char16_t* name);
UiVariable* UiPageSet_FindVar(UiPageSet* set, std::u16string_view name);

// Page operations.
void UiPage_Init(UiPage* page, UiPageSet* set, std::u16string_view name);
void UiPage_Destroy(UiPage* page);
void UiPage_SetImage(UiPage* page, const char16_t* name);
void UiPage_Enter(UiPage* page);
void UiPage_Leave(UiPage* page);
void UiPage_FocusFirst(UiPage* page);
void UiPage_Draw(UiPage* page, SpriteLayer* layer);
int32_t UiPage_HandleEvent(UiPage* page, int32_t event, intptr_t param, std::u16string* out);
UiControl* UiPage_FindControl(UiPage* page, std::u16string_view objname);
void UiPage_NotifyVar(UiPage* page, int32_t* var, int32_t value);
