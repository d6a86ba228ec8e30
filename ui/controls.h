// The controls a layout places on a page: texts, buttons, checks, select lines,
// selections, sliders, bitmaps and invisible tap areas.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/pageset.h"

// Values start at 1, so an align of 0 matches none of these names.
enum UiAlign : int32_t { UI_ALIGN_LEFT = 1, UI_ALIGN_CENTER = 2, UI_ALIGN_RIGHT = 3, UI_ALIGN_JUSTIFY = 4 };

// Each subclass constructor below stores its tag in kind; UiSelectLine and UiSelection set none
// and keep UI_KIND_BASE.
enum UiKind : int32_t {
  UI_KIND_BASE = 0,
  UI_KIND_BITMAP = 1,
  UI_KIND_BUTTON = 2,
  UI_KIND_CHECK = 3,
  UI_KIND_EMPTY = 4,
  UI_KIND_TEXT = 6,
  UI_KIND_SLIDER = 7,
};

// The default hooks do nothing and HandleEvent reports UI_RES_NOTHANDLED, so a subclass overrides
// only what it reacts to. Copying is deleted, because subclasses hold raw Sprite pointers that a
// copy would share with the original.
class UiControl {
 public:
  UiControl(UiPage* page, std::optional<std::u16string> objname);
  virtual ~UiControl();
  UiControl(const UiControl&) = delete;
  UiControl& operator=(const UiControl&) = delete;

  virtual void OnEnter() {}
  virtual void OnLeave() {}
  // y is the running vertical position on the page; drawing reads it and, through Place, moves it
  // past the control.
  virtual void Draw(SpriteLayer* /*layer*/, int32_t* /*y*/) {}
  virtual int32_t HandleEvent(int32_t /*event*/, intptr_t /*param*/, std::u16string* /*out*/) {
    return UI_RES_NOTHANDLED;
  }

  // Common placement of Draw: sets the hit rectangle for a measured w x h and advances y.
  void Place(SpriteLayer* layer, int32_t* y, int32_t w, int32_t h);

  int32_t align = UI_ALIGN_LEFT;
  // Default spacing is 5 on the sides and 1 above and below.
  int32_t margin_left = 5, margin_top = 1, margin_right = 5, margin_bottom = 1;
  int32_t focused = 0;
  int32_t x = -1, y = -1;
  int32_t width = -1, height = -1;
  // Written by Place from the measured size of the last Draw; all zero until the control has been
  // placed.
  int32_t hit_left = 0, hit_top = 0, hit_width = 0, hit_height = 0;
  int32_t z = 0;
  int32_t noheight = 0;
  std::optional<std::u16string> objname;
  // Where the layout wrote it (the layout file, empty when unknown, and its line): the
  // pictures it loads are named there.
  std::u16string origin;
  int32_t origin_line = 0;
  UiPage* page = nullptr;
  int32_t enabled = 1;
  int32_t visible = 1;
  int32_t reachable = 1;
  int32_t kind = UI_KIND_BASE;
  std::u16string text;
};

// Free-function form of setting a control's text, next to the Place wrapper for callers that use
// plain functions.
void UiControl_SetText(UiControl* control, std::u16string_view text);
// Forwards to the member Place, so both spellings place a control the same way.
inline void UiControl_Place(UiControl* c, SpriteLayer* layer, int32_t* y, int32_t w, int32_t h) {
  c->Place(layer, y, w, h);
}

class UiText : public UiControl {
 public:
  UiText(UiPage* page, std::optional<std::u16string> objname, Font* font)
      : UiControl(page, std::move(objname)), font(font) { kind = UI_KIND_TEXT; }
  void Draw(SpriteLayer* layer, int32_t* y) override;
  Font* font;
};

class UiButton : public UiControl {
 public:
  UiButton(UiPage* page, std::optional<std::u16string> objname, Font* font, std::optional<std::u16string> target)
      : UiControl(page, std::move(objname)), font(font), target(std::move(target)) { kind = UI_KIND_BUTTON; }
  void Draw(SpriteLayer* layer, int32_t* y) override;
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override;
  Font* font;
  std::optional<std::u16string> target;
};

// Shows and edits the int that var points to; value and statenum start at -1, and PictureFrame
// picks the frame of picture to show.
class UiCheck : public UiControl {
 public:
  UiCheck(UiPage* page, std::optional<std::u16string> objname, Font* font, int32_t* var)
      : UiControl(page, std::move(objname)), font(font), var(var) { kind = UI_KIND_CHECK; }
  ~UiCheck() override;
  void OnEnter() override;
  void OnLeave() override;
  void Draw(SpriteLayer* layer, int32_t* y) override;
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override;
  int32_t PictureFrame() const;
  Font* font;
  // Not owned: the pointed-to int must outlive the control.
  int32_t* var;
  std::u16string picture_name;
  Sprite* picture = nullptr;
  int32_t value = -1;
  int32_t statenum = -1;
  std::optional<std::u16string> target;
  std::optional<std::u16string> focus_name;
  Sprite* focus_frame = nullptr;
};

// Passes no objname to the base, so objname stays empty; value is kept beside the var pointer, and
// picture_name is loaded into picture.
class UiSelectLine : public UiControl {
 public:
  UiSelectLine(UiPage* page, Font* font, int32_t* var, int32_t value, std::u16string picture_name)
      : UiControl(page, std::nullopt), font(font), value(value), var(var), picture_name(std::move(picture_name)) {}
  ~UiSelectLine() override;
  void OnEnter() override;
  void OnLeave() override;
  void Draw(SpriteLayer* layer, int32_t* y) override;
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override;
  Font* font;
  int32_t value;
  int32_t* var;
  std::u16string picture_name;
  Sprite* picture = nullptr;
};

// One entry of a UiSelection; picture_name is optional, and next_bmp and value default to 0.
struct UiOption {
  std::u16string title;
  std::optional<std::u16string> picture_name;
  int32_t next_bmp = 0;
  int32_t value = 0;
};

// Holds its list in options, and current starts at 0; like UiSelectLine it has no objname and
// keeps UI_KIND_BASE.
class UiSelection : public UiControl {
 public:
  UiSelection(UiPage* page, Font* font, int32_t* var) : UiControl(page, std::nullopt), font(font), var(var) {}
  void Draw(SpriteLayer* layer, int32_t* y) override;
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override;
  Font* font;
  int32_t* var;
  std::vector<UiOption> options;
  int32_t current = 0;
};

// Edits the int behind var; Frames reports how many frames picture has, and last_value starts at
// 0.
class UiSlider : public UiControl {
 public:
  UiSlider(UiPage* page, std::optional<std::u16string> objname, int32_t* var)
      : UiControl(page, std::move(objname)), var(var) { kind = UI_KIND_SLIDER; }
  ~UiSlider() override;
  void OnEnter() override;
  void OnLeave() override;
  void Draw(SpriteLayer* layer, int32_t* y) override;
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override;
  int32_t Frames() const;
  void SetValue(int32_t v);
  int32_t* var;
  // 0 by default; any other value marks the slider as vertical.
  int32_t vertical = 0;
  std::optional<std::u16string> picture_name;
  Sprite* picture = nullptr;
  std::optional<std::u16string> focus_name;
  Sprite* focus_frame = nullptr;
  std::optional<std::u16string> target;
  int32_t last_value = 0;
};
// Free functions that change a slider by one step in either direction.
void UiSlider_StepUp(UiSlider* slider);
void UiSlider_StepDown(UiSlider* slider);

// Holds its image name in the base text field, as the comment below notes; spr_name, phase_var and
// basephase sit beside the sprite pointers.
class UiBitmap : public UiControl {
 public:
  UiBitmap(UiPage* page, std::optional<std::u16string> objname) : UiControl(page, std::move(objname)) {
    kind = UI_KIND_BITMAP;
  }
  ~UiBitmap() override;
  void OnEnter() override;
  void OnLeave() override;
  void Draw(SpriteLayer* layer, int32_t* y) override;
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override;
  std::optional<std::u16string> spr_name;  // the image name is the text field
  Sprite* sprite = nullptr;
  std::optional<std::u16string> target;
  int32_t* phase_var = nullptr;
  int32_t basephase = 0;
  Sprite* placed = nullptr;
};

// An invisible tap area holding only a target; it is built with no objname.
class UiEmpty : public UiControl {
 public:
  UiEmpty(UiPage* page, std::optional<std::u16string> target) : UiControl(page, std::nullopt), target(std::move(target)) {
    kind = UI_KIND_EMPTY;
  }
  void Draw(SpriteLayer* layer, int32_t* y) override;
  int32_t HandleEvent(int32_t event, intptr_t param, std::u16string* out) override;
  std::optional<std::u16string> target;
};
