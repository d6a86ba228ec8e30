// The seven save slots of the load and save menu: six player slots listed in
// "savegame\\io.ini" and the autosave slot listed in "savegame\\autoio.ini". Reading both
// index files into slot records, the texts a slot shows, and the text of "io.ini" as the
// menu rewrites it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int32_t kSaveSlotCount = 7;
constexpr int32_t kPlayerSlotCount = 6;
constexpr int32_t kAutosaveSlot = 6;
// Texts of a slot keep at most this many characters.
constexpr size_t kSlotTextMax = 99;

struct SaveSlotRecord {
  std::string path;            // "savegame\\save%d.dat", or "savegame\\newgame.gam" when empty
  std::u16string location;     // region name when it was saved
  std::u16string time_text;    // play time as "HH:MM:SS"
  std::u16string level_text;   // "Level n" (the autosave writes its own text)
  uint32_t play_time = 0;      // milliseconds; 0 marks an empty slot
  int32_t difficulty = 1;
  std::u16string name;         // the character's name
};

using SaveSlots = std::array<SaveSlotRecord, kSaveSlotCount>;

// The save file of a used slot.
std::string SaveSlot_Path(int32_t slot);
// Fills the seven records from the texts of "io.ini" and "autoio.ini" (an empty text reads
// as an index without lines); `autosave_name` is the autosave slot's name.
SaveSlots SaveSlots_Read(const std::string& io_text, const std::string& autoio_text,
                         const std::u16string& autosave_name);
// Value 4 of the autosave line: the character the autosave was made with (default 1).
int32_t SaveSlots_AutosaveCharacter(const std::string& autoio_text);
// "SLOT%d": "Empty", or location + " / " + play-time text.
std::u16string SaveSlot_Title(const SaveSlotRecord& slot);
// "SLOT%db": for the autosave " " + level text; for a player slot name + " - " + level text,
// or the level text alone when the name is empty.
std::u16string SaveSlot_Detail(const SaveSlotRecord& slot, bool autosave);
// The whole text of "io.ini": the header and one line per record, in slot order.
std::string SaveSlots_IoText(const SaveSlots& slots);
// A text cut to the slot text limit.
std::u16string SaveSlot_Cut(std::u16string text);
