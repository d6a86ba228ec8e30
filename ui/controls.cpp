/*
 * Draws a page's controls into a sprite layer and turns taps and keys into UI_RES_ results. Each
 * Draw gets the layer and a running y; Place records the hit rectangle, stacks controls whose y is
 * -1 below the previous ones, and moves the running y past the control and its margins unless
 * noheight is set. When a control is activated, HandleEvent copies its target string through out.
 * Checks and sliders change their bound variable through UiPage_NotifyVar, while select lines and
 * selections write it directly. OnEnter loads sprites only when not yet loaded, and OnLeave, also
 * run by the destructors, deletes them.
 */
#include "ui/controls.h"

#include <algorithm>
#include <climits>

#include "ui/ui_gfx.h"

namespace {

// Text alignment of the font renderer for a control alignment.
int32_t FontAlign(int32_t align) {
  // LEFT, RIGHT and any other value render as 0; Place does right alignment by moving the whole
  // sprite.
  if (align == UI_ALIGN_CENTER) return 1;
  if (align == UI_ALIGN_JUSTIFY) return 2;
  return 0;
}

// Positions come from layout files: sums are taken in 64 bits and kept in range.
int32_t Sat(int64_t v) {
  // Example: INT32_MAX + 10 taken in int64 comes back as INT32_MAX instead of wrapping negative.
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool IsTap(int32_t event) { return event == UI_EV_TAP; }
bool IsKey(int32_t event, intptr_t param, int32_t key) { return event == UI_EV_KEY && param == key; }

// Lays out a picture and an optional text side by side in the rectangle the control was
// placed at (checks and select lines).
void DrawPictureAndText(UiControl* c, SpriteLayer* layer, int32_t* y, Sprite* picture, int32_t picture_frame,
                        Sprite* text, Sprite* focus_frame) {
  // A 16x16 picture beside 40x10 text gives w 58 (with the 2-pixel gap) and h 16, with the text at
  // hit_left + 18 and 3 pixels down; right alignment puts the text first and the picture at
  // hit_left + tw + 2.
  int32_t pw = picture ? UiGfx_SpriteWidth(picture) : 0;
  int32_t ph = picture ? UiGfx_SpriteHeight(picture) : 0;
  int32_t tw = text ? UiGfx_SpriteWidth(text) : 0;
  int32_t th = text ? UiGfx_SpriteHeight(text) : 0;
  int32_t w = text ? pw + 2 + tw : pw;
  int32_t h = std::max(ph, th);
  c->Place(layer, y, w, h);
  int32_t px = c->hit_left, tx = Sat(int64_t{c->hit_left} + pw + 2);
  if (c->align == UI_ALIGN_RIGHT && text) {
    tx = c->hit_left;
    px = Sat(int64_t{c->hit_left} + tw + 2);
  }
  int32_t py = Sat(int64_t{c->hit_top} + (h - ph) / 2);
  int32_t ty = Sat(int64_t{c->hit_top} + (h - th) / 2);
  if (picture) UiGfx_AttachCopy(layer, picture, px, py, c->z, picture_frame);
  if (c->focused && focus_frame) UiGfx_AttachCopy(layer, focus_frame, px, py, c->z, 0);
  if (text) UiGfx_Attach(layer, text, tx, ty, c->z);
}

}  // namespace

UiControl::UiControl(UiPage* page, std::optional<std::u16string> objname) : objname(std::move(objname)), page(page) {}
UiControl::~UiControl() = default;

void UiControl_SetText(UiControl* control, std::u16string_view text) { control->text.assign(text); }

// A y of -1 follows the running y plus margin_top, and any other negative y counts up from the
// layer bottom (-20 on a 240-high layer gives 220). An x of -1 aligns between the margins (CENTER,
// 320 wide, margins 10, w 100 gives 10 + 200 / 2 = 110); an x of 0 or more is an anchor that
// CENTER centres on and RIGHT ends at.
void UiControl::Place(SpriteLayer* layer, int32_t* run_y, int32_t w, int32_t h) {
  const int64_t lw = UiGfx_LayerWidth(layer), lh = UiGfx_LayerHeight(layer);
  int64_t top;
  if (y == -1)
    top = int64_t{*run_y} + margin_top;
  else if (y < 0)
    top = lh + y;
  else
    top = y;
  int64_t left;
  if (x == -1) {
    if (align == UI_ALIGN_CENTER)
      left = margin_left + (lw - margin_left - w - margin_right) / 2;
    else if (align == UI_ALIGN_RIGHT)
      left = lw - w - margin_right;
    else
      left = margin_left;
  } else if (x >= 0) {
    if (align == UI_ALIGN_CENTER)
      left = int64_t{x} - w / 2;
    else if (align == UI_ALIGN_RIGHT)
      left = int64_t{x} - w;
    else
      left = x;
  } else {
    left = lw + x;
  }
  hit_left = Sat(left);
  hit_top = Sat(top);
  hit_width = w;
  hit_height = h;
  // The running y moves even when y was absolute or counted from the bottom; only noheight stops
  // it.
  if (!noheight) *run_y = Sat(int64_t{*run_y} + margin_top + h + margin_bottom);
}

// ---- UiText ----------------------------------------------------------------------------

void UiText::Draw(SpriteLayer* layer, int32_t* run_y) {
  // The wrap width is width when set. Centred text with an x of -1 stores lw / 2 into x and gets
  // twice the distance to the nearer edge (x 100 on a 320 layer gives 200). Otherwise the text
  // reaches to 4 pixels short of the right edge.
  const int32_t lw = UiGfx_LayerWidth(layer);
  int32_t limit;
  if (width != -1) {
    limit = width;
  } else if (align == UI_ALIGN_CENTER) {
    if (x == -1) x = lw / 2;
    limit = Sat(2 * std::min<int64_t>(x, int64_t{lw} - x));
  } else {
    limit = Sat(int64_t{lw} - x - 4);
  }
  Sprite* s = UiGfx_RenderText(font, text, limit, FontAlign(align), 0);
  // When nothing is rendered, the control is not placed and the running y stays unchanged.
  if (!s) return;
  Place(layer, run_y, UiGfx_SpriteWidth(s), UiGfx_SpriteHeight(s));
  UiGfx_Attach(layer, s, hit_left, hit_top, z);
}

// ---- UiButton --------------------------------------------------------------------------

void UiButton::Draw(SpriteLayer* layer, int32_t* run_y) {
  // A button's title is not justified: JUSTIFY places the button like LEFT (stretching
  // a title to the layer's width would make the whole row, and more, its tap area).
  const int32_t text_align = align == UI_ALIGN_JUSTIFY ? 0 : FontAlign(align);
  Sprite* s = UiGfx_RenderText(font, text, UiGfx_LayerWidth(layer), text_align, focused ? 0 : 1);
  if (!s) return;
  Place(layer, run_y, UiGfx_SpriteWidth(s), UiGfx_SpriteHeight(s));
  UiGfx_Attach(layer, s, hit_left, hit_top, z);
  // Taps are taken only where the layer is.
  const int64_t lw = UiGfx_LayerWidth(layer), lh = UiGfx_LayerHeight(layer);
  const int64_t left = std::clamp<int64_t>(hit_left, 0, lw), top = std::clamp<int64_t>(hit_top, 0, lh);
  const int64_t right = std::clamp<int64_t>(int64_t{hit_left} + hit_width, 0, lw);
  const int64_t bottom = std::clamp<int64_t>(int64_t{hit_top} + hit_height, 0, lh);
  hit_left = static_cast<int32_t>(left);
  hit_top = static_cast<int32_t>(top);
  hit_width = static_cast<int32_t>(std::max<int64_t>(0, right - left));
  hit_height = static_cast<int32_t>(std::max<int64_t>(0, bottom - top));
}

int32_t UiButton::HandleEvent(int32_t event, intptr_t param, std::u16string* out) {
  if (event == UI_EV_FOCUSQUERY) return UI_RES_HANDLED;
  // A tap or key 6 activates the button; without a target, out gets an empty string.
  if (IsKey(event, param, 6) || IsTap(event)) {
    if (out) *out = target.value_or(u"");
    return UI_RES_ACTIVATED;
  }
  return UI_RES_NOTHANDLED;
}

// ---- UiCheck ---------------------------------------------------------------------------

UiCheck::~UiCheck() { OnLeave(); }

void UiCheck::OnEnter() {
  if (!picture) picture = UiGfx_LoadSprite(picture_name, true);
  if (focus_name && !focus_frame) focus_frame = UiGfx_LoadSprite(*focus_name, true);
}

void UiCheck::OnLeave() {
  UiGfx_DeleteSprite(picture);
  UiGfx_DeleteSprite(focus_frame);
  picture = focus_frame = nullptr;
}

// With statenum > 0 the frame is the variable itself; with value set, it is 1 only when the
// variable equals value (value 3 and *var 3 give 1); otherwise any nonzero variable shows 1. With
// no var the value reads as 0.
int32_t UiCheck::PictureFrame() const {
  int32_t v = var ? *var : 0;
  if (statenum > 0) return v;
  if (value != -1) return v == value ? 1 : 0;
  return v != 0 ? 1 : 0;
}

void UiCheck::Draw(SpriteLayer* layer, int32_t* run_y) {
  Sprite* t = nullptr;
  if (!text.empty()) t = UiGfx_RenderText(font, text, UiGfx_LayerWidth(layer), 0, focused ? 1 : 0);
  DrawPictureAndText(this, layer, run_y, picture, PictureFrame(), t, focus_frame);
}

int32_t UiCheck::HandleEvent(int32_t event, intptr_t param, std::u16string* out) {
  if (event == UI_EV_FOCUSQUERY) return UI_RES_HANDLED;
  bool act = IsTap(event) || IsKey(event, param, 0) || IsKey(event, param, 1) || IsKey(event, param, 6);
  if (!act) return UI_RES_NOTHANDLED;
  int32_t v = var ? *var : 0;
  int32_t nv;
  if (statenum > 0) {
    // A STATENUM of 0 or less would never wrap; it counts as unset. A negative value
    // steps up like any other (value + 1), wrapping to 0 when it reaches STATENUM.
    const int64_t next = int64_t{v} + 1;
    nv = next >= statenum ? 0 : static_cast<int32_t>(next);
  } else if (value == -1) {
    nv = v != 0 ? 0 : 1;
  } else {
    // A check bound to a value only sets it, so activating it again changes nothing.
    nv = value;
  }
  UiPage_NotifyVar(page, var, nv);
  // The change is reported as ACTIVATED only when there is a target.
  if (target) {
    if (out) *out = *target;
    return UI_RES_ACTIVATED;
  }
  return UI_RES_HANDLED;
}

// ---- UiSelectLine ----------------------------------------------------------------------

UiSelectLine::~UiSelectLine() { OnLeave(); }

void UiSelectLine::OnEnter() {
  if (!picture) picture = UiGfx_LoadSprite(picture_name, true);
}

void UiSelectLine::OnLeave() {
  UiGfx_DeleteSprite(picture);
  picture = nullptr;
}

void UiSelectLine::Draw(SpriteLayer* layer, int32_t* run_y) {
  Sprite* t = UiGfx_RenderText(font, text, UiGfx_LayerWidth(layer), 0, focused ? 0 : 1);
  int32_t frame = (var && *var == value) ? 1 : 0;
  DrawPictureAndText(this, layer, run_y, picture, frame, t, nullptr);
}

int32_t UiSelectLine::HandleEvent(int32_t event, intptr_t param, std::u16string*) {
  if (event == UI_EV_FOCUSQUERY) return UI_RES_HANDLED;
  // The variable is written without UiPage_NotifyVar, and ACTIVATED is never returned.
  if (IsTap(event) || IsKey(event, param, 6)) {
    if (var) *var = value;
    return UI_RES_HANDLED;
  }
  return UI_RES_NOTHANDLED;
}

// ---- UiSelection -----------------------------------------------------------------------

namespace {
// current follows the first option whose value equals *var; with no var or no match, it keeps its
// old index.
void SyncSelection(UiSelection* s) {
  if (!s->var) return;
  for (size_t i = 0; i < s->options.size(); ++i) {
    if (s->options[i].value == *s->var) {
      s->current = static_cast<int32_t>(i);
      return;
    }
  }
}
}  // namespace

// Ignores x, y and align: the title sits at margin_left and the current option 10 pixels after it,
// both centred in the taller row, and the running y moves even with noheight set.
void UiSelection::Draw(SpriteLayer* layer, int32_t* run_y) {
  SyncSelection(this);
  const int32_t lw = UiGfx_LayerWidth(layer);
  const int32_t frame = focused ? 0 : 1;
  Sprite* title = UiGfx_RenderText(font, text, lw, 0, frame);
  Sprite* opt = nullptr;
  if (current >= 0 && current < static_cast<int32_t>(options.size()))
    opt = UiGfx_RenderText(font, options[static_cast<size_t>(current)].title, lw, 0, frame);
  int32_t tw = title ? UiGfx_SpriteWidth(title) : 0, th = title ? UiGfx_SpriteHeight(title) : 0;
  int32_t ow = opt ? UiGfx_SpriteWidth(opt) : 0, oh = opt ? UiGfx_SpriteHeight(opt) : 0;
  int32_t row = std::max(th, oh);
  int32_t top = Sat(int64_t{*run_y} + margin_top);
  hit_left = margin_left;
  hit_top = top;
  hit_width = opt ? tw + 10 + ow : tw;
  hit_height = row;
  if (title) UiGfx_Attach(layer, title, margin_left, Sat(int64_t{top} + (row - th) / 2), z);
  if (opt) UiGfx_Attach(layer, opt, margin_left + tw + 10, Sat(int64_t{top} + (row - oh) / 2), z);
  *run_y = Sat(int64_t{*run_y} + margin_top + row + margin_bottom);
}

int32_t UiSelection::HandleEvent(int32_t event, intptr_t param, std::u16string* out) {
  if (event == UI_EV_FOCUSQUERY) return UI_RES_HANDLED;
  int32_t dir = 0;
  if (IsKey(event, param, 1)) dir = 1;
  if (IsKey(event, param, 0) || IsTap(event)) dir = -1;
  if (dir == 0 || options.empty()) return UI_RES_NOTHANDLED;
  SyncSelection(this);
  const int32_t n = static_cast<int32_t>(options.size());
  // Key 1 steps forward and key 0 or a tap steps back, wrapping at both ends: with 3 options and
  // current 0, a step back gives ((0 - 1) % 3 + 3) % 3 = 2, and an unset -1 stepping forward gives
  // 0.
  current = ((current + dir) % n + n) % n;
  const UiOption& o = options[static_cast<size_t>(current)];
  if (var) *var = o.value;
  // An option with both next_bmp and picture_name returns NEXTPICTURE with that name in out.
  if (o.next_bmp && o.picture_name) {
    if (out) *out = *o.picture_name;
    return UI_RES_NEXTPICTURE;
  }
  return UI_RES_HANDLED;
}

// ---- UiSlider --------------------------------------------------------------------------

UiSlider::~UiSlider() { OnLeave(); }

void UiSlider::OnEnter() {
  if (picture_name && !picture) picture = UiGfx_LoadSprite(*picture_name, true);
  if (focus_name && !focus_frame) focus_frame = UiGfx_LoadSprite(*focus_name, true);
}

void UiSlider::OnLeave() {
  UiGfx_DeleteSprite(picture);
  UiGfx_DeleteSprite(focus_frame);
  picture = focus_frame = nullptr;
}

// Without a picture the slider has one frame and draws nothing.
int32_t UiSlider::Frames() const { return picture ? UiGfx_SpriteFrames(picture) : 1; }

void UiSlider::SetValue(int32_t v) {
  last_value = v;
  UiPage_NotifyVar(page, var, v);
}

void UiSlider::Draw(SpriteLayer* layer, int32_t* run_y) {
  if (!picture) return;
  Place(layer, run_y, UiGfx_SpriteWidth(picture), UiGfx_SpriteHeight(picture));
  UiGfx_AttachCopy(layer, picture, hit_left, hit_top, z, var ? *var : 0);
  if (focused && focus_frame) UiGfx_AttachCopy(layer, focus_frame, hit_left, hit_top, z, 0);
}

int32_t UiSlider::HandleEvent(int32_t event, intptr_t param, std::u16string* out) {
  // Without a target every event is refused, focus queries included.
  if (!target) return UI_RES_NOTHANDLED;
  if (event == UI_EV_FOCUSQUERY) return UI_RES_HANDLED;
  const int32_t frames = Frames();
  const int32_t v = var ? *var : 0;
  int32_t nv;
  if (IsKey(event, param, 1) || IsKey(event, param, 6)) {
    // Keys 1 and 6 step up to at most frames - 1, and key 0 steps down to at least 0.
    nv = v >= frames - 1 ? frames - 1 : v + 1;
  } else if (IsKey(event, param, 0)) {
    nv = v <= 0 ? 0 : v - 1;
  } else if (IsTap(event)) {
    uint32_t pos, extent;
    // A tap picks the frame at its share of the length: width 100, 5 frames and a tap 57 pixels
    // from hit_left give 57 * 5 / 100 = 2. When vertical == 1 the position is measured from
    // hit_top instead.
    if (vertical == 1) {
      pos = static_cast<uint32_t>(int64_t{UiParamY(param)} - hit_top);
      extent = static_cast<uint32_t>(hit_height);
    } else {
      pos = static_cast<uint32_t>(int64_t{UiParamX(param)} - hit_left);
      extent = static_cast<uint32_t>(hit_width);
    }
    // A zero length would divide by zero, so the tap is refused.
    if (extent == 0) return UI_RES_NOTHANDLED;
    uint64_t q = static_cast<uint64_t>(pos) * static_cast<uint32_t>(frames) / extent;
    nv = static_cast<int32_t>(std::min<uint64_t>(q, static_cast<uint64_t>(frames - 1)));
  } else {
    return UI_RES_NOTHANDLED;
  }
  SetValue(nv);
  if (out) *out = *target;
  return UI_RES_ACTIVATED;
}

// Both step helpers need a var and stop at frames - 1 and 0.
void UiSlider_StepUp(UiSlider* s) {
  if (s->var && *s->var < s->Frames() - 1) s->SetValue(*s->var + 1);
}

void UiSlider_StepDown(UiSlider* s) {
  if (s->var && *s->var > 0) s->SetValue(*s->var - 1);
}

// ---- UiBitmap --------------------------------------------------------------------------

UiBitmap::~UiBitmap() { OnLeave(); }

// spr_name wins over text used as a bitmap name; with neither, nothing loads.
void UiBitmap::OnEnter() {
  if (sprite) return;
  if (spr_name)
    sprite = UiGfx_LoadSprite(*spr_name, true);
  else if (!text.empty())
    sprite = UiGfx_LoadBitmapSprite(text, true);
}

void UiBitmap::OnLeave() {
  UiGfx_DeleteSprite(sprite);
  sprite = nullptr;
  placed = nullptr;
}

void UiBitmap::Draw(SpriteLayer* layer, int32_t* run_y) {
  if (!sprite) return;
  Place(layer, run_y, UiGfx_SpriteWidth(sprite), UiGfx_SpriteHeight(sprite));
  // A disabled bitmap shows frame 2. An enabled one shows basephase plus *phase_var, or plus 1
  // while focused when no phase_var is bound: basephase 3 with focus gives 4.
  int32_t frame = enabled ? Sat(int64_t{basephase} + (phase_var ? *phase_var : focused)) : 2;
  placed = UiGfx_AttachCopy(layer, sprite, hit_left, hit_top, z, frame);
}

int32_t UiBitmap::HandleEvent(int32_t event, intptr_t param, std::u16string* out) {
  // param carries the address of the changed variable; the change is claimed only for this
  // bitmap's phase_var, even without a target.
  if (event == UI_EV_VARCHANGED)
    return (phase_var && reinterpret_cast<int32_t*>(param) == phase_var) ? UI_RES_HANDLED : UI_RES_NOTHANDLED;
  if (!target) return UI_RES_NOTHANDLED;
  if (IsTap(event) || IsKey(event, param, 6)) {
    if (out) *out = *target;
    return UI_RES_ACTIVATED;
  }
  // Unlike the other controls, a focus query here also copies the target to out.
  if (event == UI_EV_FOCUSQUERY) {
    if (out) *out = *target;
    return UI_RES_HANDLED;
  }
  return UI_RES_NOTHANDLED;
}

// ---- UiEmpty ---------------------------------------------------------------------------

void UiEmpty::Draw(SpriteLayer*, int32_t* run_y) {
  // Takes x as given, ignoring margins, alignment and negative x, and moves the running y by
  // height alone, without margins, unless noheight is set.
  hit_left = x;
  hit_top = *run_y;
  hit_width = width;
  hit_height = height;
  if (!noheight) *run_y = Sat(int64_t{*run_y} + height);
}

// Only taps activate it, and only when it has a target; keys are refused.
int32_t UiEmpty::HandleEvent(int32_t event, intptr_t, std::u16string* out) {
  if (!target) return UI_RES_NOTHANDLED;
  if (event == UI_EV_FOCUSQUERY) return UI_RES_HANDLED;
  if (IsTap(event)) {
    if (out) *out = *target;
    return UI_RES_ACTIVATED;
  }
  return UI_RES_NOTHANDLED;
}
