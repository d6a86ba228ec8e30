// Input translation: the device model from its OEM name, the key map "GRkeymap.txt"
// or the built-in per-device tables, arrow keys turned with the picture, virtual keys
// to game keys, and stylus points to picture coordinates.
#pragma once

#include <cstdint>
#include <string>

#include "core/mem.h"

// Device-independent key codes passed to screens and states (any other key passes
// with its own virtual-key code).
enum GameKey : int32_t {
  GAMEKEY_LEFT = 0,
  GAMEKEY_RIGHT = 1,
  GAMEKEY_UP = 2,
  GAMEKEY_DOWN = 3,
  GAMEKEY_SPACE = 4,
  GAMEKEY_ESCAPE = 5,
  GAMEKEY_RETURN = 6,
  GAMEKEY_APP5 = 7,
  GAMEKEY_APP1 = 8,
  GAMEKEY_APP2 = 9,
  GAMEKEY_APP3 = 10,
  GAMEKEY_APP4 = 11,
  GAMEKEY_BACKSPACE = 15,
};

// One "key" line of the key map.
struct KeyMapRecord {
  int32_t prev_kind;  // 0 any, 1 after a key-down, 2 after a key-up
  int32_t prev_key;   // 0 any
  int32_t in_key;
  int32_t out_key;    // 0 drops the event
  int32_t unused;
};

// Device codes set by DetectDevice (0 = none).
uint32_t DeviceCode();
const std::string& DeviceName();
void DetectDevice(const std::string& device_name);

// Reads "GRkeymap.txt" through the file system (missing file: no records).
void LoadKeyMap();
// Parses key-map text (the configuration dialect) into the records.
void LoadKeyMapFromText(const std::string& text);
const DynArray<KeyMapRecord>& KeyMapRecords();

// Returns the translated virtual key, or 0 to drop the event.
int32_t TranslateKey(uint32_t message, int32_t key, uint32_t lparam);
int32_t TranslateKeyAt(uint32_t message, int32_t key, uint32_t lparam, uint32_t now);
int32_t RotateArrowKey(int32_t key);
int32_t MapKey(int32_t key);
void MapPointToScreen(int32_t* x, int32_t* y);
uint32_t ButtonBit(int32_t game_key);

// Toggled by the window procedure on a settings change with 0x3002.
extern int32_t g_arrowRotationFlag;
void ToggleArrowRotation();

// Back to the state at process start (records, memories, device).
void Input_ResetForTests();
