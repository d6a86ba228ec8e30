/*
 * Loads cut scripts, INI-style text whose sections are timelines of keys named by tick, and plays
 * them as actors on a sprite layer. CutScript_Parse maps verb and property words to codes through
 * kCutSymbols, and CutScript_FromIni turns every key into a CutEntry holding its tick, verb and
 * property. CutScriptScreen_AddActor copies one section's entries into a new actor, sorted by tick
 * and then by file order. Each CutScriptScreen_Update passes the entries of each actor's current
 * tick to RunEntry, advances that tick, and then pushes fixed-point property blends to the
 * sprites. current_actor_, current_removed_, step_ended_ and started_in_step_ carry state between
 * that loop and entries that add, delete or replace actors, while the pointer and key handlers
 * drive button, check and slider actors and the focus frame.
 */
#include "ui/cutscript.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/ini.h"
#include "frame/shell.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "sound/sound_manager.h"
#include "ui/layout_parse.h"
#include "ui/pageset.h"
#include "ui/ui_gfx.h"

namespace {

// Words in a script that parse to these codes; the list ends with a null name, which marks its end
// for the parser.
const IniSymbol kCutSymbols[] = {
    {"SET", CUT_SET, 0xFFFFFFFFu},         {"START", CUT_START, 0xFFFFFFFFu},
    {"END", CUT_END, 0xFFFFFFFFu},         {"FINISH", CUT_FINISH, 0xFFFFFFFFu},
    {"SPRITE", CUT_SPRITE, 0xFFFFFFFFu},   {"COLOR", CUT_COLOR, 0xFFFFFFFFu},
    {"POS", CUT_POS, 0xFFFFFFFFu},         {"ANIM", CUT_ANIM, 0xFFFFFFFFu},
    {"TEXT", CUT_TEXT, 0xFFFFFFFFu},       {"TEXT2", CUT_TEXT2, 0xFFFFFFFFu},
    {"ALPHA", CUT_ALPHA, 0xFFFFFFFFu},     {"SCRIPT", CUT_SCRIPT, 0xFFFFFFFFu},
    {"ZOOM", CUT_ZOOM, 0xFFFFFFFFu},       {"ROTATE", CUT_ROTATE, 0xFFFFFFFFu},
    {"PHASE", CUT_PHASE, 0xFFFFFFFFu},     {"BLEND", CUT_BLEND, 0xFFFFFFFFu},
    {"SPARKS", CUT_SPARKS, 0xFFFFFFFFu},   {"BG", CUT_BG, 0xFFFFFFFFu},
    {"BGCOLOR", CUT_BGCOLOR, 0xFFFFFFFFu}, {"RELPOS", CUT_RELPOS, 0xFFFFFFFFu},
    {"FILE", CUT_FILE, 0xFFFFFFFFu},       {"SOUND", CUT_SOUND, 0xFFFFFFFFu},
    {"MUSIC", CUT_MUSIC, 0xFFFFFFFFu},     {"AUTOZ", CUT_AUTOZ, 0xFFFFFFFFu},
    {"MOUSE", CUT_MOUSE, 0xFFFFFFFFu},     {"EVENT", CUT_EVENT, 0xFFFFFFFFu},
    {"GOTO", CUT_GOTO, 0xFFFFFFFFu},       {"SLIDER", CUT_SLIDER, 0xFFFFFFFFu},
    {"SLIDER2", CUT_SLIDER2, 0xFFFFFFFFu}, {"CHECK", CUT_CHECK, 0xFFFFFFFFu},
    {"BUTTON", CUT_BUTTON, 0xFFFFFFFFu},   {"BUTTON2", CUT_BUTTON2, 0xFFFFFFFFu},
    {"KILLFOCUS", CUT_KILLFOCUS, 0xFFFFFFFFu}, {"INPUTON", CUT_INPUTON, 0xFFFFFFFFu},
    {"INPUTOFF", CUT_INPUTOFF, 0xFFFFFFFFu},   {nullptr, 0, 0},
};

// ASCII-only case folding: "main" equals "MAIN", and strings of different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The check depends on every control code lying between CUT_SLIDER and CUT_BUTTON2 in the symbol
// numbering.
bool IsControlKind(int32_t kind) { return kind >= CUT_SLIDER && kind <= CUT_BUTTON2; }
bool IsButtonKind(int32_t kind) { return kind == CUT_BUTTON || kind == CUT_BUTTON2; }

// Builds 16.16 fixed point: Fixed(3) is 196608, and CutProp::Whole gives the whole part back.
int64_t Fixed(int64_t whole) { return whole * 65536; }

// Clamps in 64 bits before narrowing, so values out of range saturate instead of wrapping.
int32_t ClampI32(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); }

// Index of a focus frame for a control kind, -1 for none.
int32_t FocusFrameIndex(int32_t kind) {
  switch (kind) {
    case CUT_BUTTON: return 0;
    case CUT_BUTTON2: return 1;
    case CUT_CHECK: return 2;
    case CUT_SLIDER: return 3;
    case CUT_SLIDER2: return 4;
    default: return -1;
  }
}

// Frames are stacked vertically: an image 120 high with 40-high frames gives 3. A missing sprite,
// definition or image, or a result of 0, gives 1, so callers can always use frames - 1.
int32_t SpriteFrames(const Sprite* s) {
  if (!s || !s->def || !s->def->image || s->frameHeight <= 0) return 1;
  int32_t n = s->def->image->height / s->frameHeight;
  return n > 0 ? n : 1;
}

// Whole position of the actor's sprite moved back by half a frame for centred sprites.
void ControlOrigin(const CutActor* a, int32_t* x0, int32_t* y0) {
  *x0 = ClampI32(a->props[CUT_PX].Whole(), INT32_MIN / 2, INT32_MAX / 2);
  *y0 = ClampI32(a->props[CUT_PY].Whole(), INT32_MIN / 2, INT32_MAX / 2);
  // Positions are clamped to half the int32 range so that taking away half a frame cannot
  // overflow. For example, x 100 with a centred 64-wide frame gives x0 68.
  if (a->sprite && (a->sprite->flags & (GRAB_HCENTER | GRAB_VCENTER))) {
    *x0 -= a->sprite->frameWidth / 2;
    *y0 -= a->sprite->frameHeight / 2;
  }
}

// Edges count as hits: a 64-wide frame at x0 68 takes x from 68 through 132. Actors without a
// sprite are never hit.
bool PointOn(const CutActor* a, int32_t x, int32_t y) {
  if (!a->sprite) return false;
  int32_t x0, y0;
  ControlOrigin(a, &x0, &y0);
  return x >= x0 && x <= x0 + a->sprite->frameWidth && y >= y0 && y <= y0 + a->sprite->frameHeight;
}

// Keeps control_value and the shown frame in step; key handling reads control_value back.
void SetControlFrame(CutActor* a, int32_t frame) {
  a->control_value = frame;
  if (a->sprite) Sprite_SetFrame(a->sprite, frame);
}

// A sprite on a layer is given to SpriteLayer_Remove; one on no layer is deleted here. The pointer
// is cleared, so a second call does nothing.
void RemoveSprite(SpriteLayer* layer, Sprite*& sprite) {
  if (!sprite) return;
  if (sprite->layer)
    SpriteLayer_Remove(sprite->layer, sprite);
  else
    delete sprite;
  (void)layer;
  sprite = nullptr;
}

std::u16string Wide(std::string_view s) { return UiWiden(s); }

}  // namespace

// ---- script data -----------------------------------------------------------------------

int32_t CutEntry::Int(size_t i, int32_t def) const {
  // A missing or string argument yields def, so Int(5, -1) on a three-value entry returns -1.
  if (i >= values.size() || values[i].is_string) return def;
  return values[i].number;
}

std::string CutEntry::Str(size_t i) const {
  if (i >= values.size() || !values[i].is_string) return std::string();
  return values[i].text;
}

// Returns the first section whose name matches without regard to case, or null if none does.
const CutSection* CutScript::Find(std::string_view name) const {
  for (const CutSection& s : sections)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

void CutScript_FromIni(IniFile* ini, CutScript* out) {
  out->sections.clear();
  for (IniSection* sec : ini->sections) {
    CutSection cs;
    cs.name = sec->name ? sec->name : "";
    int32_t order = 0;
    // Every instance holds the repeated lines of a key; walk them all.
    for (IniInstance* inst : sec->instances) {
      for (IniKey* key : inst->keys) {
        CutEntry e;
        // The key name is the tick; strtol yields 0 for a name with no number, and a negative name
        // gives a tick that Update skips.
        e.tick = ClampI32(std::strtol(key->name ? key->name : "0", nullptr, 10), INT32_MIN, INT32_MAX);
        // order counts across the whole section, so the stable sort in AddActor keeps file order
        // among lines with the same tick.
        e.order = order++;
        for (int32_t i = 0; i < key->values.count; ++i) {
          const IniValue& v = key->values[i];
          size_t pos = v.position;
          // Values are stored at their own position, and the vector grows to fit; positions never
          // given stay default CutValues.
          if (e.values.size() <= pos) e.values.resize(pos + 1);
          CutValue& cv = e.values[pos];
          if (v.type == INI_STRING) {
            cv.is_string = true;
            cv.text = IniValue_GetString(&v, "");
          } else {
            cv.number = IniValue_GetInt(&v, 0);
          }
        }
        // The first two values hold the verb and the property codes; a missing or string value
        // reads as 0.
        e.verb = e.Int(0);
        e.property = e.Int(1);
        cs.entries.push_back(std::move(e));
      }
    }
    // Lines of one tick keep their file order: instance n of a key comes from its n-th line.
    out->sections.push_back(std::move(cs));
  }
}

void CutScript_Parse(std::string_view text, CutScript* out) {
  IniFile ini;
  IniFile_Init(&ini);
  // The symbol table must be set before parsing so that words such as SET and POS come out as
  // numeric codes.
  IniFile_SetSymbolTable(&ini, kCutSymbols);
  IniFile_Parse(&ini, text);
  CutScript_FromIni(&ini, out);
  IniFile_Destroy(&ini);
}

// ---- the screen ------------------------------------------------------------------------

CutScriptScreen::CutScriptScreen(Display* display, const char* name) : Screen(display, name) {
  // Read once here; LoadScript uses it to build the language-specific file name.
  language = UiLanguage();
}

CutScriptScreen::~CutScriptScreen() {
  CutScriptScreen_KillFocus(this);
  actors.clear();
  pending_events.clear();
}

// Deletes the focus frames themselves, not only the shown one. ShowFocus needs every frame
// present, so after this no focus is shown until the frames are set again.
void CutScriptScreen_KillFocus(CutScriptScreen* s) {
  for (Sprite*& f : s->focus_frames) {
    if (!f) continue;
    if (f->layer) SpriteLayer_Detach(f->layer, f);
    delete f;
    f = nullptr;
  }
  s->focus_shown = nullptr;
  s->focused_actor = -1;
}

// Sprites go back to their layers before the actors are freed, so no layer keeps a sprite whose
// actor is gone.
void CutScriptScreen::Leave() {
  for (auto& a : actors) {
    RemoveSprite(a->layer, a->text_sprite);
    RemoveSprite(a->layer, a->sprite);
  }
  actors.clear();
  pending_events.clear();
}

namespace {

// Keeps the indices held outside actors valid. With actors 0..3 and current_actor_ 2, deleting 1
// makes current_actor_ 1, which is still the same actor. Deleting the current actor instead sets
// current_removed_, so Update neither advances nor touches it again.
void DeleteActor(CutScriptScreen* s, size_t index) {
  CutActor* a = s->actors[index].get();
  RemoveSprite(a->layer, a->text_sprite);
  RemoveSprite(a->layer, a->sprite);
  if (s->focused_actor == static_cast<int32_t>(index)) {
    if (s->focus_shown && s->focus_shown->layer) SpriteLayer_Detach(s->focus_shown->layer, s->focus_shown);
    s->focus_shown = nullptr;
    s->focused_actor = -1;
  } else if (s->focused_actor > static_cast<int32_t>(index)) {
    --s->focused_actor;
  }
  s->actors.erase(s->actors.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < s->current_actor_) {
    --s->current_actor_;
  } else if (index == s->current_actor_) {
    s->current_removed_ = true;
  }
}

}  // namespace

// Returns null when a limit is reached; callers that start sections ignore this, so such a section
// simply does not start.
CutActor* CutScriptScreen_AddActor(CutScriptScreen* s, std::string_view section) {
  // A section that starts itself (or a ring of them) would add actors without end within
  // one step: both the actors alive and those started in one step are bounded.
  if (s->actors.size() >= kCutMaxActors || s->started_in_step_ >= kCutMaxActors) return nullptr;
  ++s->started_in_step_;
  auto a = std::make_unique<CutActor>();
  a->section.assign(section);
  a->layer = s->actor_layer;
  a->font1 = s->font1;
  a->font2 = s->font2;
  // Alpha starts at 32, the top of the 0..32 range that ApplyActor clamps to, and zoom starts at
  // 1024.
  a->props[CUT_PZOOM].value = Fixed(1024);
  a->props[CUT_PALPHA].value = Fixed(32);
  // An unknown section still yields an actor, but one with no entries.
  if (const CutSection* sec = s->script.Find(section)) a->entries = sec->entries;
  std::stable_sort(a->entries.begin(), a->entries.end(), [](const CutEntry& x, const CutEntry& y) {
    return x.tick != y.tick ? x.tick < y.tick : x.order < y.order;
  });
  s->actors.push_back(std::move(a));
  return s->actors.back().get();
}

// Only the first actor started from that section is removed.
void CutScriptScreen_RemoveActor(CutScriptScreen* s, std::string_view section) {
  for (size_t i = 0; i < s->actors.size(); ++i) {
    if (EqualsNoCase(s->actors[i]->section, section)) {
      DeleteActor(s, i);
      return;
    }
  }
}

CutActor* CutScriptScreen_FindControl(CutScriptScreen* s, std::string_view control_name) {
  for (auto& a : s->actors)
    if (a->control_name == control_name) return a.get();
  return nullptr;
}

// Removes one occurrence and returns 1, or returns 0 if the event is not pending; an event pushed
// twice must be consumed twice.
int32_t CutScriptScreen_ConsumeEvent(CutScriptScreen* s, std::string_view event) {
  for (size_t i = 0; i < s->pending_events.size(); ++i) {
    if (s->pending_events[i] == event) {
      s->pending_events.erase(s->pending_events.begin() + static_cast<std::ptrdiff_t>(i));
      return 1;
    }
  }
  return 0;
}

namespace {

// Everything a new script replaces: focus, actors and the actor layer.
void ResetForScript(CutScriptScreen* s) {
  CutScriptScreen_KillFocus(s);
  s->running = 1;
  for (auto& a : s->actors) {
    RemoveSprite(a->layer, a->text_sprite);
    RemoveSprite(a->layer, a->sprite);
  }
  s->actors.clear();
  // The new script starts its own actors: the bound on actors started in one step counts
  // afresh (loading a script ends the step, so this cannot loop).
  s->started_in_step_ = 0;
  s->current_removed_ = true;  // an update step that loaded this script ends
  // Clearing the layer also drops any sprites that belonged to no actor.
  if (s->actor_layer) SpriteLayer_Clear(s->actor_layer);
  s->script.sections.clear();
}

void StartScript(CutScriptScreen* s, const std::u16string& file, const std::u16string& loaded) {
  s->script_file = loaded;
  s->script_name = UiNarrow(file);
  s->pending_events.clear();
  // Every script starts with its MAIN section; other sections run only once an entry starts them.
  CutScriptScreen_AddActor(s, "MAIN");
  if (s->actor_layer) {
    // Sprites named in SET SPRITE entries of every section are preloaded, not only those of MAIN.
    for (const CutSection& sec : s->script.sections)
      for (const CutEntry& e : sec.entries)
        if (e.verb == CUT_SET && e.property == CUT_SPRITE && e.Has(2))
          SpriteLayer_PreloadSprite(s->actor_layer, Wide(e.Str(2)).c_str());
  }
}

}  // namespace

int32_t CutScriptScreen_LoadScript(CutScriptScreen* s, const char16_t* name) {
  std::u16string file = name ? name : u"test.cut";
  // Splits at the first dot: "a.b.cut" with language "en" gives base "a", extension ".b.cut" and
  // variant "a_en.b.cut".
  size_t dot = file.find(u'.');
  std::u16string base = dot == std::u16string::npos ? file : file.substr(0, dot);
  std::u16string ext = dot == std::u16string::npos ? std::u16string() : file.substr(dot);
  std::u16string variant = base + u"_" + s->language + ext;
  // The old script is reset before any reading, so if neither file can be read, 0 is returned with
  // no actors left.
  ResetForScript(s);
  std::string text;
  std::u16string loaded = variant;
  // The language variant is tried first; the plain name is used only when the variant cannot be
  // read.
  if (!UiGfx_ReadFile(variant, &text)) {
    loaded = file;
    if (!UiGfx_ReadFile(file, &text)) return 0;
  }
  CutScript_Parse(text, &s->script);
  StartScript(s, file, loaded);
  return 1;
}

// Always returns 1; script_file is set to the given name, so sprite retries look in that name's
// folder.
int32_t CutScriptScreen_LoadScriptText(CutScriptScreen* s, const char16_t* name, std::string_view text) {
  std::u16string file = name ? name : u"test.cut";
  ResetForScript(s);
  CutScript_Parse(text, &s->script);
  StartScript(s, file, file);
  return 1;
}

namespace {

// The first later SET or BLEND of the same property after entry `from`.
const CutEntry* FindBlendTarget(const CutActor* a, size_t from, int32_t property) {
  const int32_t tick = a->entries[from].tick;
  for (size_t i = from + 1; i < a->entries.size(); ++i) {
    const CutEntry& e = a->entries[i];
    if (e.tick > tick && (e.verb == CUT_SET || e.verb == CUT_BLEND) && e.property == property) return &e;
  }
  return nullptr;
}

int32_t PropIndex(int32_t property) {
  switch (property) {
    case CUT_ALPHA: return CUT_PALPHA;
    case CUT_ZOOM: return CUT_PZOOM;
    case CUT_ROTATE: return CUT_PROT;
    case CUT_PHASE: return CUT_PPHASE;
    default: return -1;
  }
}

// Setting a value stops any blend still running on it.
void SetProp(CutProp& p, int64_t whole) {
  p.value = Fixed(whole);
  p.delta = 0;
  p.ticks = 0;
}

// delta is the 16.16 change per tick: going from 0 to 100 over 4 steps gives 1638400, or 25 per
// tick. Callers pass only positive steps.
void BlendProp(CutProp& p, int64_t target, int32_t steps) {
  p.delta = (target - p.Whole()) * 65536 / steps;
  p.ticks = steps;
}

// The old sprite is removed before loading, so a failed load leaves the actor with no sprite. With
// folder_retry, "a.spr" under script "data/cut/intro.cut" is tried again as "data/cut/a.spr".
bool LoadActorSprite(CutScriptScreen* s, CutActor* a, const std::string& name, bool folder_retry) {
  RemoveSprite(a->layer, a->sprite);
  auto* sp = new Sprite();
  std::u16string wname = Wide(name);
  int ok = Sprite_Load(sp, wname.c_str(), false);
  if (!ok && folder_retry) {
    size_t slash = s->script_file.find_last_of(u"/\\");
    if (slash != std::u16string::npos) {
      std::u16string retry = s->script_file.substr(0, slash + 1) + wname;
      ok = Sprite_Load(sp, retry.c_str(), false);
    }
  }
  if (!ok) {
    delete sp;
    return false;
  }
  a->sprite = sp;
  if (a->layer)
    SpriteLayer_Attach(a->layer, sp, 0, 0, 0, 0, 0, 0);
  return true;
}

void StartText(CutActor* a, const CutEntry& e) {
  std::string text = e.Str(2);
  int32_t colour = e.Int(3, -1);
  // 999 means no offset was given, so the text keeps the offsets from the previous text.
  int32_t offx = e.Has(4) ? e.Int(4) : 999;
  if (offx != 999) {
    a->text_x = offx;
    a->text_y = e.Int(5);
  }
  RemoveSprite(a->layer, a->text_sprite);
  Font* font = a->font1;
  // TEXT2, sliders and checks use font2 when it is set, and otherwise fall back to font1.
  if (e.property == CUT_TEXT2 || a->kind == CUT_SLIDER || a->kind == CUT_SLIDER2 || a->kind == CUT_CHECK)
    font = a->font2 ? a->font2 : a->font1;
  if (!font) return;
  std::u16string wtext = Wide(text);
  Sprite* ts = Font_RenderText(font, wtext.data(), 1000, 0, 0, 0, 0, -1, 0);
  if (!ts) return;
  // Any colour other than -1 or 0xFFFFFF is only stored; the visible effect is alpha 14 on the
  // text sprite.
  if (colour != -1 && colour != 0xFFFFFF) {
    a->text_colour = colour;
    Sprite_AddFlags(ts, ALPHA_LAYER);
    Sprite_SetAlpha(ts, 14);
  }
  a->text_sprite = ts;
  // Depth 10000 keeps the text above the actor sprites; ApplyActor keeps it there each step.
  if (a->layer) SpriteLayer_Attach(a->layer, ts, 0, 0, 10000, 0, 0, 0);
}

// Runs one entry of the current actor. Returns false when the update step must end.
bool RunEntry(CutScriptScreen* s, CutActor* a, size_t index) {
  // A copy, because running the entry can delete this actor (FINISH) or every actor (a new FILE)
  // along with its entries.
  const CutEntry e = a->entries[index];
  switch (e.verb) {
    case CUT_SET:
      switch (e.property) {
        case CUT_SPRITE:
          LoadActorSprite(s, a, e.Str(2), true);
          a->control_name = e.Has(3) ? e.Str(3) : std::string();  // no argument 3: no name
          a->kind = CUT_SPRITE;
          break;
        case CUT_SLIDER: case CUT_SLIDER2: case CUT_CHECK: case CUT_BUTTON: case CUT_BUTTON2:
          LoadActorSprite(s, a, e.Str(2), false);
          a->control_name = e.Str(3);
          a->kind = e.property;
          break;
        case CUT_POS:
          SetProp(a->props[CUT_PX], e.Int(2));
          SetProp(a->props[CUT_PY], e.Int(3));
          SetProp(a->props[CUT_PZ], e.Int(4));
          break;
        case CUT_RELPOS:
          // Moves the current value without stopping a blend, so a running blend continues from
          // the shifted place.
          a->props[CUT_PX].value += Fixed(e.Int(2));
          a->props[CUT_PY].value += Fixed(e.Int(3));
          a->props[CUT_PZ].value += Fixed(e.Int(4));
          break;
        case CUT_ALPHA: case CUT_ZOOM: case CUT_ROTATE: case CUT_PHASE:
          SetProp(a->props[PropIndex(e.property)], e.Int(2));
          break;
        case CUT_AUTOZ:
          a->autoz = e.Int(2);
          break;
        case CUT_MOUSE:
          // Argument 2 is compared with the SCRIPT and FILE symbol codes to choose which click
          // target is set.
          if (e.Int(2) == CUT_SCRIPT) a->click_script = e.Str(3);
          if (e.Int(2) == CUT_FILE) a->click_file = e.Str(3);
          break;
        case CUT_EVENT:
          s->pending_events.push_back(e.Str(2));
          break;
        default:  // COLOR is read and ignored; SPARKS, BG, BGCOLOR do nothing
          break;
      }
      break;
    case CUT_START:
      switch (e.property) {
        case CUT_ANIM:
          if (a->sprite) Sprite_PlayAnimation(a->sprite, e.Str(2).c_str());
          break;
        case CUT_TEXT: case CUT_TEXT2:
          StartText(a, e);
          break;
        case CUT_SCRIPT:
          CutScriptScreen_AddActor(s, e.Str(2));
          break;
        case CUT_FILE: {
          std::u16string file = Wide(e.Str(2));
          CutScriptScreen_KillFocus(s);
          // Loading resets all actors, so a points to freed memory from here on; returning false
          // ends the step before anything reads it.
          CutScriptScreen_LoadScript(s, file.c_str());
          return false;
        }
        case CUT_SOUND:
          if (s->sound) SoundManager_PlaySound(s->sound, Wide(e.Str(2)).c_str(), e.Int(3, 255));
          break;
        case CUT_MUSIC:
          if (s->sound) SoundManager_PlayMusic(s->sound, Wide(e.Str(2)).c_str(), e.Int(3, 255));
          break;
        default:
          break;
      }
      break;
    case CUT_END:
      switch (e.property) {
        case CUT_ANIM:
          if (a->sprite) Sprite_StopAnimationAfterCycle(a->sprite);
          break;
        case CUT_TEXT:
          RemoveSprite(a->layer, a->text_sprite);
          break;
        case CUT_SCRIPT:
          CutScriptScreen_RemoveActor(s, e.Str(2));
          break;
        case CUT_FILE:
          RequestClose();
          // step_ended_ makes Update return at once, before any property is applied for this step.
          s->step_ended_ = true;
          return false;
        case CUT_MUSIC:
          if (s->sound) SoundManager_StopMusic(s->sound);
          break;
        default:
          break;
      }
      break;
    case CUT_FINISH:
      // Sets current_removed_, so Update stops reading this actor's entries.
      DeleteActor(s, s->current_actor_);
      break;
    // With BLEND ALPHA 0 at tick 10 and SET ALPHA 32 at tick 18, steps is 8 and delta is 4 per
    // tick; the SET at tick 18 then sets the exact end value.
    case CUT_BLEND: {
      const CutEntry* t = FindBlendTarget(a, index, e.property);
      if (!t) break;
      const int64_t span = t->tick - a->tick;
      if (span <= 0) break;
      const int32_t steps = static_cast<int32_t>(std::min<int64_t>(span, INT32_MAX));
      // RELPOS blends start from current position plus this entry's offsets and end at that point
      // plus the target's offsets.
      if (e.property == CUT_POS || e.property == CUT_RELPOS) {
        for (int32_t k = 0; k < 3; ++k) {
          CutProp& p = a->props[CUT_PX + k];
          if (e.property == CUT_POS)
            SetProp(p, e.Int(2 + static_cast<size_t>(k)));
          else
            SetProp(p, p.Whole() + e.Int(2 + static_cast<size_t>(k)));
          int64_t target = e.property == CUT_POS ? t->Int(2 + static_cast<size_t>(k))
                                                 : p.Whole() + t->Int(2 + static_cast<size_t>(k));
          BlendProp(p, target, steps);
        }
      } else if (int32_t pi = PropIndex(e.property); pi >= 0) {
        SetProp(a->props[pi], e.Int(2));
        BlendProp(a->props[pi], t->Int(2), steps);
      }
      break;
    }
    case CUT_GOTO: {
      // Every entry at or before the new tick counts as done: the actor continues with
      // the first later entry, so a jump to its own tick cannot repeat forever.
      a->tick = e.Int(2);
      size_t n = 0;
      while (n < a->entries.size() && a->entries[n].tick <= a->tick) ++n;
      a->next = n;
      // After GOTO 5, the actor's tick becomes 6 at the end of this step and entries at tick 6 run
      // on the next one.
      return true;
    }
    case CUT_KILLFOCUS:
      CutScriptScreen_KillFocus(s);
      break;
    case CUT_INPUTON:
      s->input_flag = 1;
      break;
    case CUT_INPUTOFF:
      s->input_flag = 0;
      break;
    default:
      break;
  }
  return true;
}

void ApplyActor(CutActor* a) {
  for (CutProp& p : a->props) {
    // Each blend moves one tick; a property with no ticks left keeps its value.
    if (p.ticks > 0) {
      p.value += p.delta;
      --p.ticks;
    }
  }
  if (!a->sprite) return;
  Sprite* sp = a->sprite;
  Sprite_AnimationTick(sp);
  Sprite_SetAlpha(sp, ClampI32(a->props[CUT_PALPHA].Whole(), 0, 32));
  Sprite_SetZoom(sp, ClampI32(a->props[CUT_PZOOM].Whole(), 0, 1 << 18));
  // Rotation is passed as the raw 16.16 value, not its whole part.
  Sprite_SetRotation(sp, ClampI32(a->props[CUT_PROT].value, INT32_MIN, INT32_MAX));
  // The zoom follows y: y 240 gives 1024 and y 120 gives 512. z is forced to y, which overrides a
  // set or blended z.
  if (a->autoz) {
    int64_t wy = a->props[CUT_PY].Whole();
    Sprite_SetZoom(sp, ClampI32(wy * 1024 / 240, 0, 1 << 18));
    a->props[CUT_PZ].value = Fixed(wy);
    a->props[CUT_PZ].ticks = 0;
  }
  // Screen coordinates are clamped to about 16 million either way before they reach the sprite.
  const int32_t x = ClampI32(a->props[CUT_PX].Whole(), -(1 << 24), 1 << 24);
  const int32_t y = ClampI32(a->props[CUT_PY].Whole(), -(1 << 24), 1 << 24);
  Sprite_SetPos(sp, x, y, ClampI32(a->props[CUT_PZ].Whole(), -(1 << 24), 1 << 24));
  if (a->text_sprite) Sprite_SetPos(a->text_sprite, a->text_x + x, a->text_y + y, 10000);
}

}  // namespace

void CutScriptScreen_Update(CutScriptScreen* s) {
  if (!s->running) return;
  s->step_ended_ = false;
  s->started_in_step_ = 0;
  // current_actor_ is a member rather than a local so that DeleteActor and ResetForScript can
  // adjust it while entries run.
  for (s->current_actor_ = 0; s->current_actor_ < s->actors.size();) {
    CutActor* a = s->actors[s->current_actor_].get();
    s->current_removed_ = false;
    while (a->next < a->entries.size()) {
      const CutEntry& e = a->entries[a->next];
      if (e.tick < a->tick) {  // a tick that can never come (negative key): skipped
        ++a->next;
        continue;
      }
      if (e.tick != a->tick) break;
      size_t index = a->next++;
      bool go_on = RunEntry(s, a, index);
      // Returns before ApplyActor, so an ending step moves no blend.
      if (!go_on || s->step_ended_) return;
      if (s->current_removed_) break;
    }
    if (s->current_removed_) continue;  // the next actor moved into this place
    ++a->tick;
    ++s->current_actor_;
  }
  // Properties are applied only once every actor has run its entries for this step.
  for (auto& a : s->actors) ApplyActor(a.get());
}

void CutScriptScreen::Update() { CutScriptScreen_Update(this); }

namespace {

// Hides the frame shown before; if any focus frame is missing, or the actor is no control or has
// no sprite, nothing is focused.
void ShowFocus(CutScriptScreen* s, int32_t index) {
  if (s->focus_shown && s->focus_shown->layer) SpriteLayer_Detach(s->focus_shown->layer, s->focus_shown);
  s->focus_shown = nullptr;
  bool all = true;
  for (Sprite* f : s->focus_frames) all = all && f != nullptr;
  if (index < 0 || index >= static_cast<int32_t>(s->actors.size()) || !all) {
    s->focused_actor = -1;
    return;
  }
  CutActor* a = s->actors[static_cast<size_t>(index)].get();
  int32_t fi = FocusFrameIndex(a->kind);
  if (fi < 0 || !a->sprite) {
    s->focused_actor = -1;
    return;
  }
  s->focused_actor = index;
  s->focus_shown = s->focus_frames[fi];
  // The frame is drawn at the control sprite's position at depth 1000, below text at 10000.
  if (s->actor_layer) SpriteLayer_Attach(s->actor_layer, s->focus_shown, a->sprite->x, a->sprite->y, 1000, 0, 0, 0);
}

}  // namespace

int CutScriptScreen::OnPointer(int32_t kind, int32_t px, int32_t py) {
  if (kind == 4) {
    CutActor* hit = nullptr;
    int32_t hit_index = -1;
    // A button under the pointer wins at once; otherwise the last actor hit in list order is
    // taken.
    for (size_t i = 0; i < actors.size(); ++i) {
      CutActor* a = actors[i].get();
      if (!PointOn(a, px, py)) continue;
      if (IsButtonKind(a->kind)) {
        hit = a;
        hit_index = static_cast<int32_t>(i);
        break;
      }
      hit = a;
      hit_index = static_cast<int32_t>(i);
    }
    if (!hit) return 1;
    if (IsButtonKind(hit->kind)) {
      // Buttons toggle between frames 0 and 1, and pressed is set for the kind 3 handling.
      SetControlFrame(hit, 1 - hit->sprite->frame);
      ShowFocus(this, hit_index);
      pressed = 1;
    } else if (hit->kind == CUT_CHECK) {
      SetControlFrame(hit, hit->sprite->frame == 1 ? 0 : 1);
      ShowFocus(this, hit_index);
    } else if (hit->kind == CUT_SLIDER || hit->kind == CUT_SLIDER2) {
      int32_t x0, y0;
      ControlOrigin(hit, &x0, &y0);
      int32_t frames = SpriteFrames(hit->sprite);
      int32_t fw = hit->sprite->frameWidth;
      // The hit x picks a frame in proportion: 50 pixels into a 100-wide sprite with 5 frames
      // gives frame 2.
      int64_t v = fw > 0 ? static_cast<int64_t>(px - x0) * frames / fw : 0;
      SetControlFrame(hit, ClampI32(v, 0, frames - 1));
      ShowFocus(this, hit_index);
    }
  } else if (kind == 5) {
    for (auto& a : actors)
      if (IsButtonKind(a->kind) && PointOn(a.get(), px, py)) SetControlFrame(a.get(), 1 - a->sprite->frame);
    pressed = 0;
  } else if (kind == 3 && pressed) {
    // Only a BUTTON is let go when the stylus leaves it; a BUTTON2 stays down.
    for (auto& a : actors) {
      // Only the first BUTTON showing frame 1 is checked; the loop stops there whether or not the
      // pointer is still on it.
      if (a->kind == CUT_BUTTON && a->sprite && a->sprite->frame == 1) {
        if (!PointOn(a.get(), px, py)) {
          SetControlFrame(a.get(), 0);
          pressed = 0;
        }
        break;
      }
    }
  }
  return 1;
}

// Only kind 1 is handled. Keys 3 and 2 move focus forward or back among control actors, wrapping
// around: with 4 actors and focus on 3, key 3 tries 0, 1, 2, then 3. With no focus, the search
// starts at 1 or at n-1.
int CutScriptScreen::OnKey(int32_t kind, int32_t game_key, int32_t) {
  if (kind != 1) return 1;
  const int32_t n = static_cast<int32_t>(actors.size());
  if ((game_key == 3 || game_key == 2) && n > 0) {
    int32_t dir = game_key == 3 ? 1 : -1;
    int32_t start = focused_actor >= 0 ? focused_actor + dir : (dir > 0 ? 1 : n - 1);
    for (int32_t step = 0; step < n; ++step) {
      int32_t i = ((start + dir * step) % n + n) % n;
      if (IsControlKind(actors[static_cast<size_t>(i)]->kind)) {
        ShowFocus(this, i);
        return 1;
      }
    }
    return 1;
  }
  if (focused_actor < 0 || focused_actor >= n) return 1;
  CutActor* a = actors[static_cast<size_t>(focused_actor)].get();
  if (!a->sprite) return 1;
  // Key 6 toggles a focused check, and keys 1 and 0 step a focused slider, staying within 0 and
  // frames - 1.
  if (game_key == 6 && a->kind == CUT_CHECK) SetControlFrame(a, a->sprite->frame == 1 ? 0 : 1);
  if (a->kind == CUT_SLIDER || a->kind == CUT_SLIDER2) {
    int32_t frames = SpriteFrames(a->sprite);
    if (game_key == 1 && a->control_value < frames - 1) SetControlFrame(a, a->control_value + 1);
    if (game_key == 0 && a->control_value > 0) SetControlFrame(a, a->control_value - 1);
  }
  return 1;
}
