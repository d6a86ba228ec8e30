/*
 * Turns raw key messages into game keys and maps stylus points onto the picture. DetectDevice
 * upper-cases the device name and picks a device code from substring matches; LoadKeyMap then
 * chooses the first INI section whose name occurs in that stored name, so DetectDevice must run
 * first. TranslateKeyAt drops some keys and auto-repeats, then uses the loaded records if there
 * are any, and the built-in per-device tables otherwise. Several translators keep memory in
 * g_input between calls, so results depend on call order and tick times. RotateArrowKey and MapKey
 * then give game keys, and ButtonBit turns those into bit masks.
 */
#include "frame/input.h"

#include <cctype>
#include <cstring>

#include "core/ini.h"
#include "frame/display.h"
#include "platform/clock.h"

// When set, RotateArrowKey only ever turns arrows by 0 or 180 degrees.
int32_t g_arrowRotationFlag = 0;

namespace {

constexpr uint32_t kKeyDown = 256;  // WM_KEYDOWN
constexpr uint32_t kKeyUp = 257;    // WM_KEYUP

struct DeviceRow {
  const char* fragment;
  uint32_t code;
};
// Every row is tried and the last match wins, so a longer fragment listed later overrides an
// earlier one that it contains.
const DeviceRow kDevices[] = {
    {"ASUS", 1},
    {"DELL AXIM X5", 2},
    {"DELL AXIM X30", 3},
    {"POCKET LOOX", 4},
    {"HP IPAQ RZ17", 5},
    {"HP IPAQ HX21", 6},
    {"HP IPAQ HX24", 6},
    {"HP IPAQ HX27", 6},
    {"HP IPAQ RX37", 7},
    {"HP IPAQ HX47", 8},
    {"HP IPAQ HW65", 9},
    {"PH20B", 10},
    {"PH10B", 11},
    {"QUANTA", 12},
    {"ACER_D100", 19},
    {"ACER_D100_SERIES", 19},
    {"S3C2410", 20},
    {"MDPNA350", 21},
    {"GPS550", 21},
    {"FUJITSU SIEMENS COMPUTERS POCKET LOOX 720", 13},
    {"MITAC, MIO DIGIWALKER", 14},
    {"PM10A", 15},
    {"HOLUX GPSMILE 60", 16},
    {"ACER N35 HANDHELD", 17},
    {"HTC", 22},
    {"MotoQ", 23},  // never matches the upper-cased name; the model has no table of its own
    {"SGH", 24},
};

// Virtual-key code to game key; the first match wins, and unlisted keys pass through MapKey
// unchanged.
const struct GameKeyRow {
  int32_t vk, game;
} kGameKeys[] = {{37, 0}, {39, 1}, {38, 2}, {40, 3}, {32, 4}, {8, 15}, {27, 5},
                 {13, 6}, {193, 8}, {194, 9}, {195, 10}, {196, 11}, {197, 7}};

struct InputState {
  std::string device_name;
  uint32_t device_code = 0;
  DynArray<KeyMapRecord> records;
  // Key-map translation memory.
  int32_t last_kind = 0, last_key = 0;
  // Tick of the previous message, for the 10-tick window of records with a previous kind.
  uint32_t last_tick = 0;
  // Per-device memories.
  int32_t asus_key1 = -1, asus_key2 = -1;
  int32_t rz17_key = -1;
  uint32_t ph10b_message = 0;
  int32_t ph10b_key = 0;
  uint32_t ph10b_tick = 0;
};
InputState g_input;

// One pair table lookup: the translated key, or `key` itself.
int32_t Lookup(const int32_t (*pairs)[2], size_t n, int32_t key) {
  for (size_t i = 0; i < n; ++i)
    if (pairs[i][0] == key) return pairs[i][1];
  return key;
}
template <size_t N>
int32_t Lookup(const int32_t (&pairs)[N][2], int32_t key) {
  return Lookup(pairs, N, key);
}

int32_t TranslateAsus(int32_t key) {
  InputState& s = g_input;
  // A remembered key is swallowed once, and both memories are then set to 0. For example, 213
  // returns 193 and remembers 193 and 197, so the next 193 or 197 returns 0.
  if (key == s.asus_key1 || key == s.asus_key2) {
    s.asus_key1 = s.asus_key2 = 0;
    return 0;
  }
  switch (key) {
    case 198: case 199: case 200: case 211: return 0;
    case 201: case 203: return 197;
    case 209: return s.asus_key1 = 195;
    case 210: return s.asus_key1 = 196;
    case 212: return s.asus_key1 = 194;
    case 213: s.asus_key1 = 193; s.asus_key2 = 197; return 193;
    default: return key;
  }
}

// 200 becomes 193 and the 193 that follows it is dropped; any other key that passes is remembered,
// so a lone 193 still passes. 134 becomes 13.
int32_t TranslateRz17(int32_t key) {
  InputState& s = g_input;
  switch (key) {
    case 199: case 197: case 198: case 202: case 203: case 204: case 13: return 0;
    case 201: s.rz17_key = -1; return 0;
    case 193:
      // The second code the device sends after 200 (which itself becomes 193).
      if (s.rz17_key == 200) {
        s.rz17_key = -1;
        return 0;
      }
      break;
    case 200: s.rz17_key = 200; return 193;
    default: break;
  }
  int32_t out = key == 134 ? 13 : key;
  s.rz17_key = out;
  return out;
}

int32_t TranslatePh10b(uint32_t message, int32_t key, uint32_t now) {
  InputState& s = g_input;
  if (key == 16) return 0;
  int32_t out;
  switch (key) {
    case 114: out = 193; break;
    case 115:
      // 115 is dropped when the previous message was a key-down of 115 less than 10 ticks earlier.
      out = (s.ph10b_message == kKeyDown && s.ph10b_key == 115 && now - s.ph10b_tick < 10) ? 0 : 196;
      break;
    case 117: out = 38; break;
    case 118: out = 40; break;
    case 193: out = 195; break;
    case 196: out = 197; break;
    default: out = key; break;
  }
  s.ph10b_message = message;
  // The key is kept only when it was not dropped, while the message and tick are always updated.
  if (out != 0) s.ph10b_key = key;
  s.ph10b_tick = now;
  return out;
}

// Device codes without a case here (13 to 18 and 20 to 23) pass keys through unchanged.
int32_t TranslateBuiltIn(uint32_t message, int32_t key, uint32_t now) {
  static const int32_t dell_x5[][2] = {{202, 197}};
  static const int32_t dell_x30[][2] = {{194, 193}, {195, 194}, {196, 195}, {197, 196}};
  static const int32_t loox[][2] = {{200, 194}, {202, 196}, {203, 197}};
  static const int32_t hx2x[][2] = {{193, 0}, {194, 0}, {195, 0}, {196, 0}, {198, 0}, {199, 0},
                                    {200, 0}, {201, 0}, {203, 193}, {204, 194}, {205, 195}, {206, 196}};
  static const int32_t rx37[][2] = {{198, 193}, {199, 194}, {200, 195}, {201, 196}, {202, 197}};
  static const int32_t hx47[][2] = {{202, 196}, {203, 193}, {204, 194}, {205, 195}};
  static const int32_t hw65[][2] = {{16, 0},  {114, 193}, {115, 196}, {117, 38}, {118, 40}, {193, 0},
                                    {194, 0}, {195, 0},   {196, 0},   {197, 0},  {198, 0},  {199, 0},
                                    {200, 0}, {201, 0},   {202, 194}, {203, 195}, {241, 0}, {242, 0}};
  static const int32_t ph20b[][2] = {{16, 0},    {117, 38},  {118, 40},  {195, 193},
                                     {196, 194}, {197, 195}, {198, 196}, {200, 197}};
  static const int32_t quanta[][2] = {{112, 193}, {113, 196}, {114, 194}, {115, 195}, {193, 197}, {194, 197}};
  static const int32_t acer[][2] = {{193, 194}, {194, 193}, {195, 117}, {196, 118}, {197, 196}, {198, 195}};
  static const int32_t sgh[][2] = {{8, 27}};
  switch (g_input.device_code) {
    case 1: return TranslateAsus(key);
    case 2: return Lookup(dell_x5, key);
    case 3: return Lookup(dell_x30, key);
    case 4: return Lookup(loox, key);
    case 5: return TranslateRz17(key);
    case 6: return Lookup(hx2x, key);
    case 7: return Lookup(rx37, key);
    case 8: return Lookup(hx47, key);
    case 9: return Lookup(hw65, key);
    case 10: return Lookup(ph20b, key);
    case 11: return TranslatePh10b(message, key, now);
    case 12: return Lookup(quanta, key);
    case 19: return Lookup(acer, key);
    case 24: return Lookup(sgh, key);
    default: return key;
  }
}

int32_t TranslateWithRecords(uint32_t message, int32_t key, uint32_t now) {
  InputState& s = g_input;
  int32_t out = key;
  for (int32_t i = 0; i < s.records.count; ++i) {
    const KeyMapRecord& r = s.records.items[i];
    // A previous kind of 1 needs a key-down before, and 2 a key-up, within 10 ticks; a previous
    // key of 0 matches any key. The first matching record wins.
    bool kind_ok = r.prev_kind == 0 || (r.prev_kind == s.last_kind && now - s.last_tick < 10);
    bool key_ok = r.prev_key == 0 || r.prev_key == s.last_key;
    if (kind_ok && key_ok && r.in_key == key) {
      out = r.out_key;
      break;
    }
  }
  // A dropped key (output 0) does not become the previous key.
  if (out != 0) s.last_key = key;
  if (message == kKeyDown) s.last_kind = 1;
  else if (message == kKeyUp) s.last_kind = 2;
  s.last_tick = now;
  return out;
}

}  // namespace

uint32_t DeviceCode() { return g_input.device_code; }
const std::string& DeviceName() { return g_input.device_name; }

void DetectDevice(const std::string& device_name) {
  std::string upper = device_name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  g_input.device_name = upper;
  g_input.device_code = 0;
  for (const DeviceRow& row : kDevices)
    if (std::strstr(upper.c_str(), row.fragment)) g_input.device_code = row.code;
}

const DynArray<KeyMapRecord>& KeyMapRecords() { return g_input.records; }

int32_t TranslateKeyAt(uint32_t message, int32_t key, uint32_t lparam, uint32_t now) {
  if (key == 135) return 0;
  if (message == kKeyDown && (lparam & (1u << 30))) return 0;  // auto-repeat
  if (g_input.records.count > 0) return TranslateWithRecords(message, key, now);
  int32_t out = TranslateBuiltIn(message, key, now);
  // These outputs are dropped only on the built-in path; records may produce them.
  if (out == 91 || out == 132 || out == 134 || out == 135) return 0;
  return out;
}

// Codes 37 to 40 cycle by one step for each quarter turn; for example, 37 at rotation 90 becomes
// 38.
int32_t RotateArrowKey(int32_t key) {
  if (key < 37 || key > 40) return key;
  int32_t rot = g_effectiveRotation;
  if (g_arrowRotationFlag) rot = (rot == 180 || rot == 270) ? 180 : 0;
  int32_t turns = rot == 90 ? 1 : rot == 180 ? 2 : rot == 270 ? 3 : 0;
  return 37 + (key - 37 + turns) % 4;
}

int32_t MapKey(int32_t key) {
  for (const GameKeyRow& row : kGameKeys)
    if (row.vk == key) return row.game;
  return key;
}

void MapPointToScreen(int32_t* x, int32_t* y) { Display_DeviceToPicture(x, y); }

uint32_t ButtonBit(int32_t game_key) {
  // Game keys 0 to 15 get one bit each; for example, 15 gives 0x8000, and anything else gives 0.
  return (game_key >= 0 && game_key <= 15) ? (1u << game_key) : 0;
}

void ToggleArrowRotation() { g_arrowRotationFlag = !g_arrowRotationFlag; }

void Input_ResetForTests() {
  // Releases the record storage before the whole state is reset to its defaults.
  g_input.records.DeleteAll();
  g_input = InputState{};
  g_arrowRotationFlag = 0;
}

void Input_AppendKeyMapRecord(const KeyMapRecord& r);
void Input_AppendKeyMapRecord(const KeyMapRecord& r) { g_input.records.Append(r); }

int32_t TranslateKey(uint32_t message, int32_t key, uint32_t lparam) {
  return TranslateKeyAt(message, key, lparam, plat::GetTickCount());
}

namespace {

void KeyMapFromIni(IniFile* ini) {
  g_input.records.DeleteAll();
  IniSection* chosen = nullptr;
  for (int32_t i = 0; i < ini->sections.count && !chosen; ++i) {
    IniSection* sec = ini->sections.items[i];
    // Compares against the stored upper-case name, so the section names must be upper case to
    // match.
    if (sec->name && std::strstr(g_input.device_name.c_str(), sec->name)) chosen = sec;
  }
  if (!chosen) return;
  // Reads at most 64 "key" values, stopping at the first missing one; each gives five integers,
  // with any missing field read as 0.
  for (uint32_t n = 0; n < 64 && IniSection_GetValue(chosen, n, "key", 0); ++n) {
    int32_t v[5];
    for (uint32_t pos = 0; pos < 5; ++pos) v[pos] = IniValue_GetInt(IniSection_GetValue(chosen, n, "key", pos), 0);
    g_input.records.Append(KeyMapRecord{v[0], v[1], v[2], v[3], v[4]});
  }
}

}  // namespace

void LoadKeyMap() {
  IniFile ini;
  IniFile_Init(&ini);
  g_input.records.DeleteAll();
  // Records are cleared even when the file fails to load, so the built-in tables apply.
  if (IniFile_Load(&ini, u"GRkeymap.txt")) KeyMapFromIni(&ini);
  IniFile_Destroy(&ini);
}

void LoadKeyMapFromText(const std::string& text) {
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_Parse(&ini, text);
  KeyMapFromIni(&ini);
  IniFile_Destroy(&ini);
}
