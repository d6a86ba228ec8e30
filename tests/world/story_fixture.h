// A small story written byte by byte from the record layouts: one region (UID 0x100) with
// one map (0x110) and two levels (0x111 "green" 10 × 8, 0x112 "cellar" 4 × 3), three item
// groups, a flag, a monster, a quest, a character in "00.npc" and a level trigger file.
#pragma once

#include <string>

#include "core/memsource.h"
#include "../story/bytes.h"

// Writes an action record: the byte 4, then the code, then each number as a u32. It returns the
// same buffer so that calls can chain.
inline Bytes& FixAction(Bytes& b, uint16_t code, std::initializer_list<uint32_t> nums) {
  b.u8(4).u16(code);
  for (uint32_t n : nums) b.u32(n);
  return b;
}

// Builds an item record with tag byte 20 holding the given UID, name, effect, usage and group; all
// other fields are fixed.
inline Bytes FixItem(uint32_t uid, const char* name, uint16_t effect, uint16_t usage,
                     uint32_t group) {
  Bytes b;
  b.u8(20).u32(uid).u32(0).u32(10).str(name).str("desc").u32(1).u32(0).u32(0).str(nullptr)
      .u16(effect).u16(0).u16(usage).u16(0).u16(0).u16(0).u16(0).u16(0).u32(group).str(nullptr)
      .u16(0);
  return b;
}

inline Bytes FixLevelHeader(uint32_t uid, uint32_t sx, uint32_t sy, const char* name) {
  Bytes b;
  b.u8(19).u32(uid).u32(sx).u32(sy).u32(0).u32(0).u32(0).u32(0).u32(0).str("music/a.xm")
      .u32(0).u32(0).u32(0).u32(0).u32(0).u16(0).str(name).u32(0).u32(0x0201).u32(200);
  return b;
}

// level2_sx sets the width of the second level, "cellar"; the save tests pass 0 and 251 to get a
// load error.
inline Bytes FixStoryRpg(uint32_t level2_sx = 4) {
  Bytes b;
  b.u8(0x23).u8(9);
  b.u16(0);  // recipes
  // Three item groups of one item each follow: 0x301 in group 1, 0x311 in group 3 and 0x321 in
  // group 6.
  b.u16(3);
  b.u8(5).u32(1).u32(0x300).str("Weapons").u16(1).raw(FixItem(0x301, "Stick", 3, 1000, 1).b).u16(0);
  b.u8(5).u32(3).u32(0x310).str("Items").u16(1).raw(FixItem(0x311, "Flask", 20, 5, 3).b).u16(0);
  b.u8(5).u32(6).u32(0x320).str("Quest").u16(1).raw(FixItem(0x321, "Letter", 0, 1000, 6).b).u16(1);
  b.u16(1).u8(3).str("Meadow").u32(0x100).u16(1);
  b.u8(7).u32(0x110).str("Village").u32(10).u32(8).u16(2)
      .raw(FixLevelHeader(0x111, 10, 8, "green").b)
      .raw(FixLevelHeader(0x112, level2_sx, 3, "cellar").b)
      .str("music/village.xm").u32(0);
  b.u16(1).u8(4).str("").u32(0x500).u32(0).u32(0);  // flags
  b.u32(0x111);                                      // start level
  b.u16(1);                                          // monsters
  b.u8(40).u32(0x200).str("Rat").str("rat").u8(0).u8(0).u8(0).u8(0).u8(0).u32(0).u8(1).u32(20)
      .u32(5).u8(0).u32(0).u32(0).u32(0).u32(0).u16(0).u32(5).u32(5).u32(1).u32(2).u32(1)
      .u32(20).u32(1).u32(0).u32(5).str("combat/monsters/rat.spr").u16(0).str(nullptr)
      .str(nullptr).u32(0).u32(10).u16(0).u32(0).u32(2).u32(1).u32(0).u32(1).u32(0).u32(0);
  b.u16(1).u8(4).u32(0x400).str("q_letter").str("The Letter").str("Bring the letter.");
  return b;
}

inline Bytes FixNpcFile() {
  Bytes b;
  b.u8(0x23).u32(1);
  b.u8(18).u32(30).str("Elder").str("elder");
  b.zeros(13);
  b.u16(1).u8(7).str("[main]:Hello").str("Hello").str("Take this letter.").str(nullptr)
      .str("Conditions").u8(1).u16(0).u16(1).u16(0);
  // The action names item 0x321, the letter, and the 0x500 written next is the flag's UID.
  FixAction(b, 257, {0x321, 0, 0});
  b.u32(0x500).u8(0);
  return b;
}

inline Bytes FixTriggerFile() {
  Bytes b;
  b.u8(0x23).u32(1);
  b.u8(5).u32(0x600).u16(0).u8(0).str("Conditions").u8(1).u16(0).u16(2).u16(0);
  // Action 1283 takes character 30 and level 0x111, with 4 and 3 packed into the low and high 16
  // bits of its last number.
  FixAction(b, 1283, {30, 0x111, 4 | 3u << 16});
  b.u16(1);
  // Action 1285 does the same for monster 0x200 on level 0x111.
  FixAction(b, 1285, {0x200, 0x111, 8 | 6u << 16});
  return b;
}

// Region file: both levels; "green" is all background 1, "cellar" one wall and an object.
inline Bytes FixRegionFile() {
  Bytes b;
  b.u8(0x23).u8(1).u16(1).u8(1).u16(2);
  // 80 cells of two bytes each make the 160 bytes announced for green's 10 × 8 grid.
  b.u8(1).str("green").u32(160);
  for (int i = 0; i < 80; ++i) b.u8(0x80).u8(1);
  Bytes cells;
  cells.u8(0x88).u8(1).u32(124);   // (0,0) background 1, wall 124
  cells.u8(0x04).u16(5);           // (1,0) object 5
  // The ten empty cells complete cellar's 4 × 3 = 12, for 6 + 3 + 10 = 19 bytes in all.
  for (int i = 2; i < 12; ++i) cells.u8(0);
  b.u8(1).str("  dark  cave").u32(static_cast<uint32_t>(cells.size())).raw(cells.b);
  return b;
}

inline void MountFixtureStory(MemoryFileSystem& mfs) {
  mfs.Add(u"Story/story.rpg", FixStoryRpg().text());
  mfs.Add(u"Story/00.npc", FixNpcFile().text());
  // Trigger and region files are named by their UID in eight hex digits: level 0x111 and region
  // 0x100.
  mfs.Add(u"Story/00000111.trg", FixTriggerFile().text());
  mfs.Add(u"Story/00000100.rgn", FixRegionFile().text());
  mfs.Add(u"characters.ini", "[CHARACTER_1]\nName = \"Bran\"\n");
}
