// Cut-scene screen: plays a ".cut" script in which every section is an actor (a sprite
// with an optional text, or an interactive control) and every key schedules a command
// for that actor at an update tick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/screen.h"

struct Font;
struct IniFile;
struct Sprite;
struct SpriteLayer;
struct SoundManager;

// Symbolic constants of cut scripts.
enum CutSymbol : int32_t {
  CUT_SET = 1, CUT_START = 2, CUT_END = 3, CUT_FINISH = 4, CUT_SPRITE = 5, CUT_COLOR = 6,
  CUT_POS = 7, CUT_ANIM = 8, CUT_TEXT = 9, CUT_TEXT2 = 10, CUT_ALPHA = 11, CUT_SCRIPT = 12,
  CUT_ZOOM = 13, CUT_ROTATE = 14, CUT_PHASE = 15, CUT_BLEND = 16, CUT_SPARKS = 17, CUT_BG = 18,
  CUT_BGCOLOR = 19, CUT_RELPOS = 21, CUT_FILE = 22, CUT_SOUND = 23, CUT_MUSIC = 24,
  CUT_AUTOZ = 25, CUT_MOUSE = 26, CUT_EVENT = 27, CUT_GOTO = 28, CUT_SLIDER = 29,
  CUT_SLIDER2 = 30, CUT_CHECK = 31, CUT_BUTTON = 32, CUT_BUTTON2 = 33, CUT_KILLFOCUS = 34,
  CUT_INPUTON = 35, CUT_INPUTOFF = 36,
};
// Actor kinds: 12 until the actor becomes a sprite (CUT_SPRITE) or a control (29 to 33).
constexpr int32_t kCutKindNone = 12;
// At most this many actors play at once, and at most this many start within one update
// step; START SCRIPT beyond either starts nothing.
constexpr size_t kCutMaxActors = 256;

// One value of a command's list.
struct CutValue {
  bool is_string = false;
  int32_t number = 0;
  std::string text;
};

struct CutEntry {
  int32_t tick = 0;
  int32_t order = 0;  // place of the line in its section, for equal ticks
  int32_t verb = 0;
  int32_t property = 0;
  std::vector<CutValue> values;  // the whole list: verb, property, arguments from index 2
  int32_t Int(size_t i, int32_t def = 0) const;
  std::string Str(size_t i) const;
  bool Has(size_t i) const { return i < values.size(); }
};

struct CutSection {
  std::string name;
  std::vector<CutEntry> entries;  // in file order
};

// A loaded script: its sections with their commands.
struct CutScript {
  std::vector<CutSection> sections;
  const CutSection* Find(std::string_view name) const;  // ignoring case
};
// Reads a parsed configuration file (with the cut constants installed) into a script.
void CutScript_FromIni(IniFile* ini, CutScript* out);
// Parses script text (the configuration dialect) into a script.
void CutScript_Parse(std::string_view text, CutScript* out);

// An interpolated property in 16.16.
struct CutProp {
  int64_t value = 0;
  int64_t delta = 0;
  int32_t ticks = 0;
  int64_t Whole() const { return value >> 16; }
};

enum CutPropIndex : int32_t { CUT_PX = 0, CUT_PY, CUT_PZ, CUT_PZOOM, CUT_PALPHA, CUT_PROT, CUT_PPHASE, CUT_PCOUNT };

struct CutActor {
  std::string section;
  std::string control_name;
  std::string click_script, click_file;
  int32_t control_value = 0;
  Font* font1 = nullptr;
  Font* font2 = nullptr;
  Sprite* sprite = nullptr;       // on the actor layer
  Sprite* text_sprite = nullptr;  // on the actor layer
  int32_t text_x = 0, text_y = 0;
  int32_t text_colour = -1;
  SpriteLayer* layer = nullptr;
  int64_t tick = 0;  // wide: a jump to the largest tick still counts on
  size_t next = 0;
  CutProp props[CUT_PCOUNT];
  int32_t autoz = 0;
  int32_t kind = kCutKindNone;
  std::vector<CutEntry> entries;  // sorted by (tick, order)
};

class CutScriptScreen : public Screen {
 public:
  CutScriptScreen(Display* display, const char* name);
  ~CutScriptScreen() override;

  void Leave() override;
  void Update() override;
  int OnPointer(int32_t kind, int32_t x, int32_t y) override;
  int OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;

  CutScript script;
  std::u16string script_file;
  SpriteLayer* actor_layer = nullptr;  // supplied by the deriving screen
  std::vector<std::unique_ptr<CutActor>> actors;
  SoundManager* sound = nullptr;       // supplied by the deriving screen, or none
  Font* font1 = nullptr;
  Font* font2 = nullptr;
  std::string script_name;
  std::vector<std::string> pending_events;
  Sprite* focus_frames[5] = {};        // BUTTON, BUTTON2, CHECK, SLIDER, SLIDER2
  Sprite* focus_shown = nullptr;
  int32_t focused_actor = -1;
  int32_t running = 0;
  int32_t pressed = 0;
  int32_t input_flag = 1;
  std::u16string language;

  // Set while an update step runs, so that commands can end it.
  bool step_ended_ = false;
  size_t current_actor_ = 0;
  bool current_removed_ = false;
  size_t started_in_step_ = 0;
};

int32_t CutScriptScreen_LoadScript(CutScriptScreen* s, const char16_t* name);
// Loads script text directly (what LoadScript does after reading the file).
int32_t CutScriptScreen_LoadScriptText(CutScriptScreen* s, const char16_t* name, std::string_view text);
int32_t CutScriptScreen_ConsumeEvent(CutScriptScreen* s, std::string_view event);
CutActor* CutScriptScreen_AddActor(CutScriptScreen* s, std::string_view section);
void CutScriptScreen_RemoveActor(CutScriptScreen* s, std::string_view section);
CutActor* CutScriptScreen_FindControl(CutScriptScreen* s, std::string_view control_name);
void CutScriptScreen_Update(CutScriptScreen* s);
void CutScriptScreen_KillFocus(CutScriptScreen* s);
