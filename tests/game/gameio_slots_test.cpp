// The slot records read from the two index files, the texts a slot shows and the text of
// "io.ini" as the slot menu writes it.
#include <gtest/gtest.h>

#include "game/save_slots.h"

namespace {

// The line an unused slot is written as: play time 0, empty location and level texts, difficulty 1
// and an empty name.
const std::string kEmptyLine = "data = 0, \"\", \"\", 1, \"\"\r\n";

// Each case reads the two index texts and checks one slot. Slots with no play time point at
// "newgame.gam"; a used slot N points at "saveN.dat". Slot 6 comes only from the autosave text and
// always takes the name passed to the reader ("Eskil"), so a seventh line in the slot list is
// ignored. A "data = 0" line leaves its slot empty.
TEST(SaveSlots, IndexFilesReadIntoSevenRecords) {
  struct Case {
    const char* name;
    std::string io, autoio;
    int32_t slot;
    uint32_t play_time;
    std::u16string location, level_text, name_text, time_text;
    int32_t difficulty;
    std::string path;
  };
  const std::string used = "[savedata]\r\ndata = 0\r\ndata = 3723000, \"Vale\", \"Level 3\", 2, \"Brom\"\r\n";
  const std::vector<Case> cases = {
      {"missing files", "", "", 0, 0, u"", u"", u"", u"00:00:00", 1, "savegame\\newgame.gam"},
      {"header only", "[savedata]\r\n", "", 5, 0, u"", u"", u"", u"00:00:00", 1, "savegame\\newgame.gam"},
      {"used slot", used, "", 1, 3723000, u"Vale", u"Level 3", u"Brom", u"01:02:03", 2, "savegame\\save1.dat"},
      {"line before it", used, "", 0, 0, u"", u"", u"", u"00:00:00", 1, "savegame\\newgame.gam"},
      {"no name, no difficulty", "[savedata]\r\ndata = 61000, \"Hill\", \"Level 1\"\r\n", "", 0, 61000, u"Hill",
       u"Level 1", u"", u"00:01:01", 1, "savegame\\save0.dat"},
      {"seventh line not read", used + "data = 1\r\ndata = 1\r\ndata = 1\r\ndata = 1\r\ndata = 99, \"X\"\r\n", "", 6, 0,
       u"", u"", u"Eskil", u"00:00:00", 1, "savegame\\newgame.gam"},
      {"autosave", "", "[savedata]\r\ndata = 7200000, \"Meadow\", \"Autosave!\", 1, 3\r\n", 6, 7200000, u"Meadow",
       u"Autosave!", u"Eskil", u"02:00:00", 1, "savegame\\save6.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments are the slot list text, the autosave list text, and the name given to the
    // autosave slot.
    const SaveSlots slots = SaveSlots_Read(c.io, c.autoio, u"Eskil");
    const SaveSlotRecord& s = slots[static_cast<size_t>(c.slot)];
    EXPECT_EQ(s.play_time, c.play_time);
    EXPECT_EQ(s.location, c.location);
    EXPECT_EQ(s.level_text, c.level_text);
    EXPECT_EQ(s.name, c.name_text);
    // The time text is derived from milliseconds: 3723000 ms is 3723 s, which is 1 h 2 min 3 s,
    // shown as "01:02:03".
    EXPECT_EQ(s.time_text, c.time_text);
    EXPECT_EQ(s.difficulty, c.difficulty);
    EXPECT_EQ(s.path, c.path);
  }
}

// Texts of 500 or 300 characters are cut to kSlotTextMax. The title adds " / " (3 characters) and
// the 8-character time text.
TEST(SaveSlots, OverLongTextsAreCut) {
  const std::string long_name(500, 'n');
  const SaveSlots slots =
      SaveSlots_Read("[savedata]\r\ndata = 5, \"" + long_name + "\", \"L\", 1, \"" + long_name + "\"\r\n", "",
                     std::u16string(300, u'e'));
  EXPECT_EQ(slots[0].location.size(), kSlotTextMax);
  EXPECT_EQ(slots[0].name.size(), kSlotTextMax);
  EXPECT_EQ(slots[kAutosaveSlot].name.size(), kSlotTextMax);
  EXPECT_EQ(SaveSlot_Title(slots[0]).size(), kSlotTextMax + 3 + 8);
}

// The fifth value of the autosave line names the character. When that value is missing or the text
// is empty, the character is 1.
TEST(SaveSlots, TheAutosaveCharacterDefaultsToOne) {
  EXPECT_EQ(SaveSlots_AutosaveCharacter(""), 1);
  EXPECT_EQ(SaveSlots_AutosaveCharacter("[savedata]\r\ndata = 5, \"M\", \"Autosave!\", 1\r\n"), 1);
  EXPECT_EQ(SaveSlots_AutosaveCharacter("[savedata]\r\ndata = 5, \"M\", \"Autosave!\", 1, 4\r\n"), 4);
}

// The title is "location / time", or "Empty" when the play time is 0. The detail is "name -
// level", or the level text alone when the name is empty. For the autosave slot the detail is " "
// followed by the level text, and the name is not shown.
TEST(SaveSlots, SlotTexts) {
  struct Case {
    uint32_t play_time;
    const char16_t* name;
    bool autosave;
    std::u16string title, detail;
  };
  const std::vector<Case> cases = {
      {3723000, u"Brom", false, u"Vale / 01:02:03", u"Brom - Level 3"},
      {3723000, u"", false, u"Vale / 01:02:03", u"Level 3"},
      {0, u"", false, u"Empty", u"Level 3"},
      {3723000, u"Brom", true, u"Vale / 01:02:03", u" Level 3"},
  };
  for (const Case& c : cases) {
    SaveSlotRecord s;
    s.play_time = c.play_time;
    s.location = u"Vale";
    s.time_text = u"01:02:03";
    s.level_text = u"Level 3";
    s.name = c.name;
    EXPECT_EQ(SaveSlot_Title(s), c.title);
    EXPECT_EQ(SaveSlot_Detail(s, c.autosave), c.detail);
  }
}

// The written list has six slot lines and then the autosave slot's line, which carries the
// reader's name.
TEST(SaveSlots, TheIndexTextHoldsSevenLines) {
  SaveSlots slots = SaveSlots_Read("[savedata]\r\n", "", u"Anonym");
  EXPECT_EQ(SaveSlots_IoText(slots), "[savedata]\r\n" + kEmptyLine + kEmptyLine + kEmptyLine + kEmptyLine + kEmptyLine +
                                         kEmptyLine + "data = 0, \"\", \"\", 1, \"Anonym\"\r\n");
  slots[1].play_time = 3723000;
  slots[1].location = u"Vale";
  slots[1].level_text = u"Level 3";
  // In the written name, quotes become ' and backslashes become /. These are the texts that read
  // back.
  slots[1].name = u"Br\"o\\m";  // quotes and backslashes would break the quoted value
  // A play time of 0x80000000 is written as -2147483648.
  slots[3].play_time = 0x80000000u;  // printed as the signed number it reads back as
  EXPECT_EQ(SaveSlots_IoText(slots), "[savedata]\r\n" + kEmptyLine +
                                         "data = 3723000, \"Vale\", \"Level 3\", 1, \"Br'o/m\"\r\n" + kEmptyLine +
                                         "data = -2147483648, \"\", \"\", 1, \"\"\r\n" + kEmptyLine + kEmptyLine +
                                         "data = 0, \"\", \"\", 1, \"Anonym\"\r\n");
  // What was written reads back the same.
  const SaveSlots again = SaveSlots_Read(SaveSlots_IoText(slots), "", u"Anonym");
  EXPECT_EQ(again[1].play_time, 3723000u);
  EXPECT_EQ(again[1].name, u"Br'o/m");
}

}  // namespace
