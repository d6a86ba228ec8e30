/*
 * Turns the text of the two ini index files into seven slot records and turns the records back
 * into index text. SaveSlots_Read parses the io text for player slots 0 to 5 and the autoio text
 * for slot 6, reading each through ReadLine. A slot whose play time reads 0 is empty and gets the
 * new-game file as its path. Texts read in are widened byte by byte and cut to kSlotTextMax.
 * SaveSlots_IoText writes every record of the array as one quoted line, passing each text through
 * IndexText so that no character can break the quoting.
 */
#include "game/save_slots.h"

#include "game/menu_io.h"

#include <cstdio>

#include "core/ini.h"
#include "core/text.h"

namespace {

constexpr const char* kNewGamePath = "savegame\\newgame.gam";

// Each byte becomes one UTF-16 unit of the same value, so only code points up to 255 appear; a
// null text reads as empty.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* p = text != nullptr ? text : ""; *p != 0; ++p)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return SaveSlot_Cut(std::move(out));
}

// Narrowed to the low byte; quotes, backslashes and line breaks would end or split the
// quoted value in the ini dialect, so they are replaced.
std::string IndexText(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    char b = static_cast<char>(c & 0xFF);
    if (b == '"') b = '\'';
    else if (b == '\\') b = '/';
    else if (b == '\r' || b == '\n' || b == 0) b = ' ';
    out.push_back(b);
  }
  return out;
}

void ReadLine(IniFile* ini, uint32_t instance, SaveSlotRecord* slot, bool with_name) {
  // The values of one "data" line are play time, location, level text, difficulty and name, in
  // that order. A missing line reads play time 0, which marks the slot empty, and difficulty 1.
  slot->play_time = static_cast<uint32_t>(IniFile_GetInt(ini, 0, "data", "savedata", instance, 0));
  slot->location = Widen(IniFile_GetString(ini, "", "data", "savedata", instance, 1));
  slot->level_text = Widen(IniFile_GetString(ini, "", "data", "savedata", instance, 2));
  slot->difficulty = IniFile_GetInt(ini, 1, "data", "savedata", instance, 3);
  if (with_name) slot->name = Widen(IniFile_GetString(ini, "", "data", "savedata", instance, 4));
  slot->time_text = FormatDuration(slot->play_time, 3);
}

}  // namespace

std::u16string SaveSlot_Cut(std::u16string text) {
  if (text.size() > kSlotTextMax) text.resize(kSlotTextMax);
  return text;
}

std::string SaveSlot_Path(int32_t slot) { return "savegame\\save" + std::to_string(slot) + ".dat"; }

SaveSlots SaveSlots_Read(const std::string& io_text, const std::string& autoio_text,
                         const std::u16string& autosave_name) {
  SaveSlots slots;
  IniFile io;
  IniFile_Init(&io);
  IniFile_Parse(&io, io_text);
  for (int32_t i = 0; i < kPlayerSlotCount; ++i) {
    SaveSlotRecord& s = slots[static_cast<size_t>(i)];
    ReadLine(&io, static_cast<uint32_t>(i), &s, true);
    // The path is chosen per slot index, so slot 2 with a play time gives "savegame\save2.dat".
    s.path = s.play_time != 0 ? SaveSlot_Path(i) : kNewGamePath;
  }
  IniFile_Destroy(&io);

  IniFile autoio;
  IniFile_Init(&autoio);
  IniFile_Parse(&autoio, autoio_text);
  SaveSlotRecord& a = slots[kAutosaveSlot];
  ReadLine(&autoio, 0, &a, false);
  a.path = a.play_time != 0 ? SaveSlot_Path(kAutosaveSlot) : kNewGamePath;
  // The autosave line carries no name; the caller supplies it and it is cut like the read texts.
  a.name = SaveSlot_Cut(autosave_name);
  IniFile_Destroy(&autoio);
  return slots;
}

int32_t SaveSlots_AutosaveCharacter(const std::string& autoio_text) {
  IniFile autoio;
  IniFile_Init(&autoio);
  IniFile_Parse(&autoio, autoio_text);
  const int32_t character = IniFile_GetInt(&autoio, 1, "data", "savedata", 0, 4);
  IniFile_Destroy(&autoio);
  return character;
}

std::u16string SaveSlot_Title(const SaveSlotRecord& slot) {
  if (slot.play_time == 0) return u"Empty";
  return slot.location + u" / " + slot.time_text;
}

std::u16string SaveSlot_Detail(const SaveSlotRecord& slot, bool autosave) {
  if (autosave) return u" " + slot.level_text;
  if (!slot.name.empty()) return slot.name + u" - " + slot.level_text;
  return slot.level_text;
}

std::string SaveSlots_IoText(const SaveSlots& slots) {
  std::string text = "[savedata]\r\n";
  for (const SaveSlotRecord& s : slots) {
    // Each record keeps its array position, and an empty slot is written with play time 0, so
    // SaveSlots_Read reads it back as empty.
    text += "data = " + std::to_string(static_cast<int32_t>(s.play_time)) + ", \"" + IndexText(s.location) +
            "\", \"" + IndexText(s.level_text) + "\", " + std::to_string(s.difficulty) + ", \"" +
            IndexText(s.name) + "\"\r\n";
  }
  return text;
}
