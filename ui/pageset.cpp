/*
 * Builds menu page sets from layout text and runs them. UiPageSet_LoadDef picks a language variant
 * of the layout file and hands its text to UiPageSet_ParseDef, which appends pages, controls,
 * options and variables in file order. At run time the set shows one current page, and
 * UiPageSet_HandleInput passes events to it. The page keeps its focus index and each control's
 * focused flag in step, and an activation naming a page switches pages through Leave and Enter.
 * Resume, Suspend and Destroy pair the loading and releasing of shared sprites, page backgrounds
 * and cached fonts.
 */
#include "ui/pageset.h"

#include <optional>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "platform/services.h"
#include "ui/controls.h"
#include "ui/layout_parse.h"
#include "ui/ui_gfx.h"

namespace {

// Case-insensitive linear scan; when a line repeats an attribute name, the first one wins.
const UiAttr* FindAttr(const std::vector<UiAttr>& attrs, std::u16string_view name) {
  for (const UiAttr& a : attrs)
    if (UiEqualsNoCase(a.name, name)) return &a;
  return nullptr;
}

// A name written without a value counts as absent, so the default is returned; AttrOpt follows the
// same rule.
std::u16string AttrStr(const std::vector<UiAttr>& attrs, std::u16string_view name, std::u16string_view def) {
  const UiAttr* a = FindAttr(attrs, name);
  if (!a || !a->has_value) return std::u16string(def);
  return a->value;
}

// A string attribute whose default is "none".
std::optional<std::u16string> AttrOpt(const std::vector<UiAttr>& attrs, std::u16string_view name) {
  const UiAttr* a = FindAttr(attrs, name);
  if (!a || !a->has_value) return std::nullopt;
  return a->value;
}

// Unlike AttrStr, any present attribute is converted whether or not it has a value, so the default
// applies only when the name is missing.
int32_t AttrInt(const std::vector<UiAttr>& attrs, std::u16string_view name, int32_t def) {
  const UiAttr* a = FindAttr(attrs, name);
  if (!a) return def;
  return UiWtoi(a->value);
}

// TITLE text: each backslash followed by 'n' becomes a line feed.
std::u16string TitleText(std::u16string_view raw) {
  std::u16string out;
  out.reserve(raw.size());
  // Example: the raw text A, backslash, n, B gives A, a line feed, B. A backslash at the end or
  // before any other character is copied unchanged.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == u'\\' && i + 1 < raw.size() && raw[i + 1] == u'n') {
      out.push_back(u'\n');
      ++i;
    } else {
      out.push_back(raw[i]);
    }
  }
  return out;
}

// Unrecognised names fall back to left alignment rather than failing.
int32_t AlignCode(std::u16string_view s) {
  if (UiEqualsNoCase(s, u"JUSTIFIED") || UiEqualsNoCase(s, u"JUSTIFY")) return UI_ALIGN_JUSTIFY;
  if (UiEqualsNoCase(s, u"RIGHT")) return UI_ALIGN_RIGHT;
  if (UiEqualsNoCase(s, u"CENTER")) return UI_ALIGN_CENTER;
  return UI_ALIGN_LEFT;
}

// A control can take the focus only while visible, enabled and reachable, and never while it is
// one of the page's hotkey controls, which their own keys reach instead.
bool Eligible(const UiControl* c, const UiPage* page) {
  return c->visible && c->enabled && c->reachable && c != page->hotkey1 && c != page->hotkey2;
}

// Edges are exclusive: with hit_left 10 and hit_width 20, only x from 11 to 29 hits. The sums are
// done in 64 bits so a large width cannot overflow.
bool HitTest(const UiControl* c, int32_t x, int32_t y) {
  int64_t l = c->hit_left, t = c->hit_top;
  return x > l && x < l + c->hit_width && y > t && y < t + c->hit_height;
}

// The flag is cleared before the control hears FOCUSLOST, so its handler already sees itself
// unfocused; any text the event writes is discarded.
void LoseFocus(UiControl* c) {
  c->focused = 0;
  std::u16string scratch;
  c->HandleEvent(UI_EV_FOCUSLOST, 0, &scratch);
}

// Only a HANDLED answer accepts the focus; any other result, ACTIVATED included, counts as
// refusal.
bool AnswersFocus(UiControl* c) {
  std::u16string scratch;
  return c->HandleEvent(UI_EV_FOCUSQUERY, 0, &scratch) == UI_RES_HANDLED;
}

}  // namespace

const std::u16string& UiLanguage() {
  static const std::u16string lang = u"en";
  return lang;
}

// Releases everything through UiPageSet_Destroy, so a set dropped without an explicit Destroy
// still frees its pages, fonts and sprites.
UiPageSet::~UiPageSet() { UiPageSet_Destroy(this); }

// ---- variables -------------------------------------------------------------------------

UiVariable* UiPageSet_FindVar(UiPageSet* set, std::u16string_view name) {
  // Case-insensitive; CONST lines append without checking names, so with duplicates the earliest
  // variable is found.
  for (UiVariable* v : set->variables)
    if (UiEqualsNoCase(v->name, name)) return v;
  return nullptr;
}

int32_t UiPageSet_GetVar(UiPageSet* set, std::u16string_view name) {
  UiVariable* v = UiPageSet_FindVar(set, name);
  return v ? v->value : 0;
}

int32_t UiPageSet_SetVar(UiPageSet* set, std::u16string_view name, int32_t value) {
  UiVariable* v = UiPageSet_FindVar(set, name);
  // A new variable takes the value, and the old value reported is 0, the same as reading a missing
  // variable.
  if (!v) {
    v = new UiVariable;
    v->name.assign(name);
    v->value = value;
    set->variables.Append(v);
    return 0;
  }
  int32_t old = v->value;
  // Setting an integer on a string variable turns it into an integer variable.
  v->is_string = false;
  v->text.clear();
  v->value = value;
  return old;
}

int32_t* UiPageSet_VarRef(UiPageSet* set, const char16_t* name) {
  if (!name) return nullptr;
  UiVariable* v = UiPageSet_FindVar(set, name);
  // Creating on first reference lets a control bind to a variable before anything defines it. The
  // pointer stays valid because each variable is its own heap object held by the set.
  if (!v) {
    v = new UiVariable;
    v->name = name;
    set->variables.Append(v);
  }
  return &v->value;
}

// ---- pages -----------------------------------------------------------------------------

void UiPage_Init(UiPage* page, UiPageSet* set, std::u16string_view name) {
  page->set = set;
  page->name.assign(name);
  // -1 means no control has the focus.
  page->focus = -1;
  page->start_y = 0;
}

UiPage::~UiPage() { UiPage_Destroy(this); }

// Nulling the background after release lets a repeated call, as from UiPageSet_Destroy and then
// the destructor, skip it.
void UiPage_Destroy(UiPage* page) {
  if (page->background) {
    UiGfx_ReleaseImage(page->background);
    page->background = nullptr;
  }
  // The hotkeys point at controls, so they are cleared before the controls are deleted.
  page->hotkey1 = page->hotkey2 = nullptr;
  page->controls.DeleteAll();
}

void UiPage_SetImage(UiPage* page, const char16_t* name) {
  // Dropping the loaded picture makes the next UiPage_Enter load the newly named image, since
  // Enter loads only while background is null.
  if (page->background) {
    UiGfx_ReleaseImage(page->background);
    page->background = nullptr;
  }
  if (name)
    page->image_name = std::u16string(name);
  else
    page->image_name.reset();
}

void UiPage_Enter(UiPage* page) {
  if (page->image_name && !page->background) {
    // The origin names this page's PAGE line in any fatal error raised while the image loads.
    const FatalFileOrigin origin(page->origin, page->origin_line);
    page->background = UiGfx_LoadBackground(*page->image_name);
  }
  // All flags are cleared before any OnEnter runs, and the focus returns to -1, so a caller such
  // as UiPage_FocusFirst must pick a control afterwards.
  for (UiControl* c : page->controls) c->focused = 0;
  for (UiControl* c : page->controls) {
    const FatalFileOrigin origin(c->origin, c->origin_line);
    c->OnEnter();
  }
  page->focus = -1;
}

void UiPage_Leave(UiPage* page) {
  if (page->background) {
    UiGfx_ReleaseImage(page->background);
    page->background = nullptr;
  }
  for (UiControl* c : page->controls) c->OnLeave();
}

void UiPage_FocusFirst(UiPage* page) {
  for (UiControl* c : page->controls) c->focused = 0;
  // With no eligible control nothing has the focus, so keys reach no control.
  page->focus = -1;
  // List order decides: the first eligible control that accepts the query gets both the flag and
  // the index.
  for (int32_t i = 0; i < page->controls.count; ++i) {
    UiControl* c = page->controls[i];
    if (Eligible(c, page) && AnswersFocus(c)) {
      c->focused = 1;
      page->focus = i;
      return;
    }
  }
}

void UiPage_Draw(UiPage* page, SpriteLayer* layer) {
  if (page->background) UiGfx_AttachBackground(layer, page->background);
  // y is a running cursor that each Draw advances through the pointer. A control with an explicit
  // Y moves the cursor first: with start_y 0, a control at Y=40 draws at 40, and the next control
  // without Y continues from where that draw left y.
  int32_t y = page->start_y;
  for (UiControl* c : page->controls) {
    // Hidden controls are skipped without moving the cursor, so they take no space.
    if (!c->visible) continue;
    if (c->y != -1) y = c->y;
    c->Draw(layer, &y);
  }
}

UiControl* UiPage_FindControl(UiPage* page, std::u16string_view objname) {
  for (UiControl* c : page->controls)
    if (c->objname && UiEqualsNoCase(*c->objname, objname)) return c;
  return nullptr;
}

void UiPage_NotifyVar(UiPage* page, int32_t* var, int32_t value) {
  // The value is written first, then every control gets the variable's address as the parameter,
  // so controls bound to it can refresh; results are ignored.
  if (var) *var = value;
  std::u16string scratch;
  for (int32_t i = 0; i < page->controls.count; ++i)
    page->controls[i]->HandleEvent(UI_EV_VARCHANGED, reinterpret_cast<intptr_t>(var), &scratch);
}

namespace {

// A control answered 5: the control after it shows the picture named in `out`, and the
// page reloads its sprites.
int32_t ApplyNextPicture(UiPage* page, UiControl* responder, const std::u16string& out) {
  // Only the control directly after the responder takes the picture name. Leave then Enter reloads
  // sprites, and it also clears every focused flag and sets the focus to -1.
  int32_t idx = page->controls.IndexOf(responder);
  if (idx >= 0 && idx + 1 < page->controls.count) UiControl_SetText(page->controls[idx + 1], out);
  UiPage_Leave(page);
  UiPage_Enter(page);
  return UI_RES_HANDLED;
}

int32_t Deliver(UiPage* page, UiControl* c, int32_t event, intptr_t param, std::u16string* out) {
  // Every delivery goes through here so a NEXTPICTURE answer is applied at once and reported as
  // HANDLED.
  int32_t r = c->HandleEvent(event, param, out);
  if (r == UI_RES_NEXTPICTURE) return ApplyNextPicture(page, c, *out);
  return r;
}

}  // namespace

int32_t UiPage_HandleEvent(UiPage* page, int32_t event, intptr_t param, std::u16string* out) {
  const int32_t n = page->controls.count;
  // An empty page also keeps the modulo below from dividing by zero.
  if (n == 0) return UI_RES_NOTHANDLED;
  std::u16string slot;
  // Controls write activation targets into out; a local string receives them when the caller
  // passes none.
  if (!out) out = &slot;
  switch (event) {
    case UI_EV_KEY: {
      int32_t key = static_cast<int32_t>(param);
      // Key 8 and key 11 go to the hotkey controls as a key event with parameter 6, whichever
      // control holds the focus.
      if (key == 8 && page->hotkey1) return Deliver(page, page->hotkey1, UI_EV_KEY, 6, out);
      if (key == 11 && page->hotkey2) return Deliver(page, page->hotkey2, UI_EV_KEY, 6, out);
      if (page->focus < 0 || page->focus >= n) return UI_RES_NOTHANDLED;
      UiControl* cur = page->controls[page->focus];
      bool is_bitmap = cur->kind == UI_KIND_BITMAP;
      int32_t dir = 0;
      // Keys 2 and 3 move the focus back and forward; while a bitmap control is focused, keys 0
      // and 1 do the same.
      if (key == 2 || (key == 0 && is_bitmap)) dir = -1;
      if (key == 3 || (key == 1 && is_bitmap)) dir = 1;
      if (dir != 0) {
        int32_t idx = page->focus;
        // The search wraps: with 4 controls and focus 0, dir -1 visits 3, 2, 1, then 0. Its last
        // step reaches the current control, which, if nothing else qualifies, gets FOCUSLOST, is
        // focused again and is reported as a focus change.
        for (int32_t step = 0; step < n; ++step) {
          idx = (idx + dir + n) % n;
          UiControl* c = page->controls[idx];
          if (Eligible(c, page) && AnswersFocus(c)) {
            LoseFocus(cur);
            c->focused = 1;
            page->focus = idx;
            return UI_RES_FOCUSCHANGED;
          }
        }
      }
      // A non-move key, or a move no control accepts, is passed to the focused control.
      return Deliver(page, cur, event, param, out);
    }
    case UI_EV_TAP: {
      int32_t x = UiParamX(param), y = UiParamY(param);
      for (int32_t i = 0; i < page->controls.count; ++i) {
        UiControl* c = page->controls[i];
        // The first visible, enabled control under the point that handles the tap wins; taps need
        // neither reachability nor the focus.
        if (!c->visible || !c->enabled || !HitTest(c, x, y)) continue;
        int32_t r = Deliver(page, c, event, param, out);
        if (r != UI_RES_NOTHANDLED) return r;
      }
      return UI_RES_NOTHANDLED;
    }
    case UI_EV_POINTERDOWN: {
      int32_t x = UiParamX(param), y = UiParamY(param);
      for (int32_t i = 0; i < n; ++i) {
        UiControl* c = page->controls[i];
        if (!c->visible || !c->enabled || !c->reachable || !HitTest(c, x, y) || !AnswersFocus(c)) continue;
        // Pressing the already focused control changes nothing and is reported as not handled.
        if (page->focus == i) return UI_RES_NOTHANDLED;
        if (page->focus >= 0 && page->focus < n) LoseFocus(page->controls[page->focus]);
        c->focused = 1;
        page->focus = i;
        return UI_RES_FOCUSCHANGED;
      }
      // Pressing where no control accepts the focus takes it from the current control.
      if (page->focus >= 0 && page->focus < n) {
        LoseFocus(page->controls[page->focus]);
        page->focus = -1;
        return UI_RES_FOCUSCHANGED;
      }
      page->focus = -1;
      return UI_RES_NOTHANDLED;
    }
    case UI_EV_CLEARFOCUS:
      if (page->focus >= 0 && page->focus < n) {
        LoseFocus(page->controls[page->focus]);
        page->focus = -1;
        return UI_RES_FOCUSCHANGED;
      }
      return UI_RES_NOTHANDLED;
    default:
      return UI_RES_NOTHANDLED;
  }
}

// ---- the set ---------------------------------------------------------------------------

UiPage* UiPageSet_CurrentPage(UiPageSet* set) {
  // An out-of-range index gives null, and each caller here checks for it.
  if (set->current < 0 || set->current >= set->pages.count) return nullptr;
  return set->pages[set->current];
}

int32_t UiPageSet_FindPage(UiPageSet* set, std::u16string_view name) {
  for (int32_t i = 0; i < set->pages.count; ++i)
    if (UiEqualsNoCase(set->pages[i]->name, name)) return i;
  return -1;
}

int32_t UiPageSet_GoToPage(UiPageSet* set, std::u16string_view name) {
  int32_t idx = UiPageSet_FindPage(set, name);
  if (idx < 0) return -1;
  // Going to the current page keeps it entered, so its sprites and focus stay as they are.
  if (idx != set->current) {
    if (UiPage* cur = UiPageSet_CurrentPage(set)) UiPage_Leave(cur);
    set->current = idx;
    UiPage_Enter(set->pages[idx]);
  }
  return idx;
}

UiControl* UiPageSet_FindControl(UiPageSet* set, std::u16string_view objname) {
  UiPage* page = UiPageSet_CurrentPage(set);
  return page ? UiPage_FindControl(page, objname) : nullptr;
}

UiControl* UiPageSet_FindControlInPage(UiPageSet* set, std::u16string_view page_name, std::u16string_view objname) {
  int32_t idx = UiPageSet_FindPage(set, page_name);
  return idx < 0 ? nullptr : UiPage_FindControl(set->pages[idx], objname);
}

Font* UiPageSet_GetFont(UiPageSet* set, std::u16string_view name) {
  // Fonts are cached by case-insensitive name and loaded once; the set keeps them until
  // UiPageSet_Destroy.
  for (UiFontEntry* e : set->fonts)
    if (UiEqualsNoCase(e->name, name)) return e->font;
  auto* e = new UiFontEntry;
  e->name.assign(name);
  e->font = UiGfx_LoadFont(e->name);
  set->fonts.Append(e);
  return e->font;
}

void UiPageSet_FocusFirst(UiPageSet* set) {
  if (UiPage* page = UiPageSet_CurrentPage(set)) UiPage_FocusFirst(page);
}

int32_t UiPageSet_HandleInput(UiPageSet* set, int32_t event, intptr_t param, std::u16string* out) {
  UiPage* page = UiPageSet_CurrentPage(set);
  if (!page) return UI_RES_NOTHANDLED;
  std::u16string target;
  int32_t r = UiPage_HandleEvent(page, event, param, &target);
  // A target beginning with '*' is left to the caller as a command. Any other activation target is
  // taken as a page name, and an unknown name leaves the page unchanged.
  if (r == UI_RES_ACTIVATED && (target.empty() || target[0] != u'*')) UiPageSet_GoToPage(set, target);
  // Other results leave out untouched.
  if (out && (r == UI_RES_ACTIVATED || r == UI_RES_NEXTPICTURE)) *out = target;
  return r;
}

int32_t UiPageSet_PreviewInput(UiPageSet*, int32_t, intptr_t, std::u16string*) { return 0; }

void UiPageSet_Resume(UiPageSet* set) {
  // Shared sprites load only when missing, so repeated Resume calls keep them; entering the
  // current page then loads its picture.
  if (!set->check_sprite) set->check_sprite = UiGfx_LoadSprite(u"ui\\ui_check.spr", true);
  if (!set->radio_sprite) set->radio_sprite = UiGfx_LoadSprite(u"ui\\ui_radio.spr", true);
  if (UiPage* page = UiPageSet_CurrentPage(set)) UiPage_Enter(page);
}

void UiPageSet_Suspend(UiPageSet* set) {
  UiGfx_DeleteSprite(set->check_sprite);
  UiGfx_DeleteSprite(set->radio_sprite);
  set->check_sprite = set->radio_sprite = nullptr;
  if (UiPage* page = UiPageSet_CurrentPage(set)) UiPage_Leave(page);
}

void UiPageSet_Destroy(UiPageSet* set) {
  // Suspending first releases the shared sprites and the current page's picture while the pages
  // still exist.
  UiPageSet_Suspend(set);
  for (UiPage* p : set->pages) UiPage_Destroy(p);
  set->pages.DeleteAll();
  for (UiFontEntry* e : set->fonts) UiGfx_DeleteFont(e->font);
  set->fonts.DeleteAll();
  set->variables.DeleteAll();
  set->current = 0;
}

void UiPageSet_Refresh(UiPageSet* set) {
  if (set->layer) {
    UiGfx_ClearLayer(set->layer);
    if (UiPage* page = UiPageSet_CurrentPage(set)) UiPage_Draw(page, set->layer);
  }
  UiGfx_ResetClocks();
}

void UiPageSet_Init(UiPageSet* set, SpriteLayer* layer, const char16_t* def_name) {
  // Language must be set before LoadDef builds the variant name, and Resume follows parsing so it
  // can enter page 0.
  set->layer = layer;
  set->current = 0;
  set->language = UiLanguage();
  UiPageSet_LoadDef(set, def_name);
  UiPageSet_Resume(set);
}

void UiPageSet_LoadDef(UiPageSet* set, const char16_t* def_name) {
  // Example: menu.def with language en tries menu_en.def first, then menu.def. The base ends at
  // the first dot, so a.b.def gives a_en.b.def, and menu gives menu_en.
  std::u16string name = def_name ? def_name : u"";
  size_t dot = name.find(u'.');
  std::u16string base = dot == std::u16string::npos ? name : name.substr(0, dot);
  std::u16string ext = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
  std::u16string variant = base + u"_" + set->language + ext;
  std::string text;
  std::u16string used = variant;
  if (!UiGfx_ReadFile(variant, &text)) {
    used = name;
    if (!UiGfx_ReadFile(name, &text)) UiGfx_FatalFileError(name);
  }
  // source is set only during the parse, so each control records the file it came from.
  set->source = used;
  UiPageSet_ParseDef(set, text);
  set->source.clear();
  // A screen opens a page of its set: a layout without pages (a damaged or cut file)
  // would leave a blank screen with no way out.
  if (set->pages.count == 0) {
    plat::MessageBox(u"The layout file\n" + plat::QuoteName(used) + u"\nholds no pages.\nexiting application.",
                     u"Error", plat::MB_OK_ | plat::MB_ICONHAND_);
    plat::Exit(1);
  }
}

void UiPageSet_ParseDef(UiPageSet* set, std::string_view text) {
  // These carry the current PAGE line's ALIGN, FONT and WIDTH into the controls below it, unless a
  // control sets its own.
  std::u16string page_align = u"LEFT", page_font = u"font1";
  int32_t page_width = -1;
  int32_t page_font_line = 0;
  int32_t counter = 1;
  UiPage* page = nullptr;
  UiSelection* selection = nullptr;
  std::vector<UiAttr> attrs;

  for (const UiLine& numbered : UiSplitNumberedLines(text)) {
    const std::u16string& line = numbered.text;
    const int32_t number = numbered.number;
    int32_t tag = UiParseLine(line, &attrs);
    // KEYFOCUS lines are skipped; the KEYFOCUS attribute on control lines is read further below.
    if (tag == UI_TAG_NONE || tag == UI_TAG_KEYFOCUS) continue;
    if (tag == UI_TAG_CONST) {
      // Each attribute of a CONST line becomes its own variable: a quoted value makes a string
      // variable, any other value is converted as a number.
      for (const UiAttr& a : attrs) {
        auto* v = new UiVariable;
        v->name = a.name;
        if (a.quoted) {
          v->is_string = true;
          v->text = a.value;
        } else {
          v->value = UiWtoi(a.value);
        }
        set->variables.Append(v);
      }
      continue;
    }
    // A Z attribute restarts the numbering at its value. On a PAGE line the reset to 1 below
    // overrides it.
    if (const UiAttr* za = FindAttr(attrs, u"Z")) counter = UiWtoi(za->value);
    if (tag == UI_TAG_PAGE) {
      page = new UiPage;
      UiPage_Init(page, set, AttrStr(attrs, u"NAME", u"unnamed"));
      if (auto img = AttrOpt(attrs, u"IMG")) page->image_name = *img;
      page->origin = set->source;
      page->origin_line = number;
      page_align = AttrStr(attrs, u"ALIGN", u"LEFT");
      page_font = AttrStr(attrs, u"FONT", u"font1");
      page_font_line = FindAttr(attrs, u"FONT") ? number : 0;
      page_width = AttrInt(attrs, u"WIDTH", -1);
      counter = 1;
      set->pages.Append(page);
      continue;
    }
    if (tag == UI_TAG_OPTION) {
      // An OPTION joins the most recent SELECTION, even one on an earlier page; an OPTION before
      // any SELECTION is dropped.
      if (!selection) continue;
      UiOption opt;
      opt.title = TitleText(AttrStr(attrs, u"TITLE", u""));
      opt.value = AttrInt(attrs, u"VALUE", 0);
      opt.picture_name = AttrOpt(attrs, u"IMG");
      if (opt.picture_name) opt.next_bmp = AttrInt(attrs, u"NextBmp", 0);
      selection->options.push_back(std::move(opt));
      continue;
    }
    if (!page) continue;  // a control before the first PAGE line has nowhere to go

    std::u16string font_name = AttrStr(attrs, u"FONT", page_font);
    std::u16string title = TitleText(AttrStr(attrs, u"TITLE", u""));
    std::u16string var_name = AttrStr(attrs, u"VAR", u"");
    auto objname = AttrOpt(attrs, u"OBJNAME");
    // A stop for a font says which line of the layout named it (the page's font is named
    // on its PAGE line, or nowhere when it is the default).
    const int32_t font_line = FindAttr(attrs, u"FONT") ? number : page_font_line;
    // The font is looked up only for tags that use one, under an origin naming the line that chose
    // it.
    auto font = [&]() {
      const FatalFileOrigin origin(font_line > 0 ? set->source : std::u16string(), font_line);
      return UiPageSet_GetFont(set, font_name);
    };
    auto var = [&]() { return UiPageSet_VarRef(set, var_name.c_str()); };

    UiControl* c = nullptr;
    switch (tag) {
      case UI_TAG_EMPTY: {
        auto target = AttrOpt(attrs, u"PAGE");
        if (target && target->empty()) target.reset();  // an empty PAGE names no target
        c = new UiEmpty(page, std::move(target));
        break;
      }
      case UI_TAG_BUTTON: {
        auto* b = new UiButton(page, objname, font(), std::u16string(AttrStr(attrs, u"PAGE", u"")));
        b->text = title;
        c = b;
        break;
      }
      case UI_TAG_CHECK: {
        auto* k = new UiCheck(page, objname, font(), var());
        k->text = title;
        k->picture_name = AttrStr(attrs, u"IMG", u"ui\\ui_check.spr");
        k->value = AttrInt(attrs, u"VALUE", -1);
        k->target = AttrOpt(attrs, u"PAGE");
        k->statenum = AttrInt(attrs, u"STATENUM", -1);
        k->focus_name = AttrOpt(attrs, u"FOCUS");
        c = k;
        break;
      }
      case UI_TAG_RULER: {
        auto* b = new UiBitmap(page, std::nullopt);
        b->text = u"ruler.zbm";
        c = b;
        break;
      }
      case UI_TAG_TEXT: {
        auto* t = new UiText(page, objname, font());
        t->text = title;
        c = t;
        break;
      }
      case UI_TAG_SELECTLINE: {
        auto* s = new UiSelectLine(page, font(), var(), AttrInt(attrs, u"VALUE", 0),
                                   AttrStr(attrs, u"IMG", u"ui\\ui_check.spr"));
        s->text = title;
        c = s;
        break;
      }
      case UI_TAG_SELECTION: {
        auto* s = new UiSelection(page, font(), var());
        s->text = title;
        // Kept so the following OPTION lines attach to this selection.
        selection = s;
        c = s;
        break;
      }
      case UI_TAG_BITMAP: {
        auto* b = new UiBitmap(page, objname);
        b->text = AttrStr(attrs, u"IMG", u"");
        b->spr_name = AttrOpt(attrs, u"SPR");
        b->target = AttrOpt(attrs, u"PAGE");
        if (auto phase = AttrOpt(attrs, u"PHASE")) b->phase_var = UiPageSet_VarRef(set, phase->c_str());
        b->basephase = AttrInt(attrs, u"BASEPHASE", 0);
        c = b;
        break;
      }
      case UI_TAG_SLIDER: {
        auto* s = new UiSlider(page, objname, var());
        s->picture_name = AttrOpt(attrs, u"SPR");
        s->target = AttrOpt(attrs, u"PAGE");
        s->focus_name = AttrOpt(attrs, u"FOCUS");
        s->vertical = AttrInt(attrs, u"VERTICAL", 0);
        c = s;
        break;
      }
      default:
        continue;
    }
    page->controls.Append(c);
    // Text parsed without a source file leaves the controls' origin unset.
    if (!set->source.empty()) {
      c->origin = set->source;
      c->origin_line = number;
    }

    // HOTKEY is a bit set: 1 makes this control the first hotkey, 2 the second, 3 both; a later
    // control with the same bit replaces an earlier one.
    int32_t hotkey = AttrInt(attrs, u"HOTKEY", 0);
    if (hotkey & 1) page->hotkey1 = c;
    if (hotkey & 2) page->hotkey2 = c;
    c->reachable = AttrInt(attrs, u"KEYFOCUS", 1) != 0 ? 1 : 0;
    c->align = AlignCode(AttrStr(attrs, u"ALIGN", page_align));
    c->noheight = AttrInt(attrs, u"NOHEIGHT", 0);
    // Width falls back to the PAGE line's WIDTH; height and position default to -1.
    c->width = AttrInt(attrs, u"WIDTH", page_width);
    c->height = AttrInt(attrs, u"HEIGHT", -1);
    c->x = AttrInt(attrs, u"X", -1);
    c->y = AttrInt(attrs, u"Y", -1);
    c->z = counter;
    // The increment is done unsigned, so a counter at the top of the int32 range wraps to the
    // lowest value instead of overflowing.
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
  }
}
