// Save games: a flat sequence of numbers in the record archive format holding what changes
// while the story is played. A save is parsed whole into a SaveGameData before anything of
// it is applied, so a truncated or damaged save is rejected and the world stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "story/world_model.h"

class RecordArchive;
class StoryWorld;

// The hero block of a save game, field by field as stored, and the hero's potion bonuses
// (stored near the end of the save, after the play time).
struct HeroSaveRecord {
  uint8_t BV = 1;  // 0: the block ends at once and the hero keeps its values
  uint16_t PosX = 0, PosY = 0, DrawDir = 0;
  uint8_t AnimCnt = 0, NextStep = 0;
  uint32_t LevelUID = 0, nXp = 0, nLevel = 0, nMoney = 0;
  uint32_t nDex = 0, nStr = 0, nDef = 0, nKnw = 0, nRes = 0, nHth = 0, nHthMax = 0, nLev = 0,
           nExp = 0, nLevExp = 0, nLevDam = 0, nLevDamPhy = 0, nLevDamMag = 0, nProfil = 0,
           nProfilDex = 0, nProfilDef = 0, nProfilRes = 0;
  struct Item {
    uint32_t ItemID = 0, Usage = 0;
  };
  std::vector<Item> items;
  uint32_t Armor = 0xFFFFFFFF, Shield = 0xFFFFFFFF, Weapon = 0xFFFFFFFF, LastItem = 0xFFFFFFFF;
  uint32_t nIdx[3] = {0, 0, 0};
  struct Quest {
    uint32_t QuestID = 0, Done = 0;
  };
  std::vector<Quest> quests;
  uint16_t nAction = 0;
  uint32_t Premade = 0, Head = 0, Hair = 0, Body = 0, Character = 0;
  // Potion bonuses (applied whatever BV says).
  uint32_t nDexPlus = 0, nStrPlus = 0, nKnwPlus = 0, nDefPlus = 0, nResPlus = 0;
};

struct SaveGameData {
  struct Flag {
    uint32_t UID = 0, nValue = 0, nHiValue = 0;
  };
  std::vector<Flag> flags;
  std::vector<uint32_t> triggers;
  std::vector<SavedLevelChanges> levels;
  HeroSaveRecord hero;
  std::vector<NpcPlacement> placements;
  std::vector<SavedMonster> monsters;
  uint32_t PlayTime = 0;
  uint32_t nDifficulty = 1;
};

// The TILEMOD block of one level: VER, count, then x, y, layer with value bits 8-11, and the
// low byte of the value (values keep 12 bits).
void TileMod_Write(RecordArchive& ar, const std::vector<MapCellChange>& changes);
void TileMod_Read(RecordArchive& ar, std::vector<MapCellChange>& changes);
void TileMod_Skip(RecordArchive& ar);

void HeroSaveRecord_Write(const HeroSaveRecord& hero, RecordArchive& ar);
void HeroSaveRecord_Read(HeroSaveRecord& hero, RecordArchive& ar);

// Writes the values of a save game after the magic byte.
void SaveGame_Write(const SaveGameData& data, RecordArchive& ar);
// Reads a whole save game; false when it is truncated or malformed.
bool SaveGame_Parse(RecordArchive& ar, SaveGameData& data);

// What the world holds now, as a save game (collects the fired triggers first).
void SaveGame_Capture(StoryWorld* world, SaveGameData& data);
// Applies a parsed save game to the world.
void SaveGame_Apply(StoryWorld* world, const SaveGameData& data);
// The bytes of a save game of the world as it is now.
std::vector<uint8_t> StoryWorld_SaveGameBytes(StoryWorld* world);

// Writes the save game atomically: kWritten, kUnconfirmed (in place, but the system did not
// confirm it is on disk) or kFailed (the old file is then unchanged).
plat::WriteResult StoryWorld_SaveGame(StoryWorld* world, const char* path);
// 1 when the file opened, parsed whole and was applied; 0 otherwise (world unchanged).
int StoryWorld_LoadGame(StoryWorld* world, const char* path);
int StoryWorld_LoadGameBytes(StoryWorld* world, const std::vector<uint8_t>& bytes);
int StoryWorld_LoadAutosave(StoryWorld* world);
// From "newgame.gam", or from the snapshot taken when it was written.
int StoryWorld_LoadNewGame(StoryWorld* world);
// Saves to "savegame\\save6.dat", then rewrites "savegame\\autoio.ini" (only after the save
// succeeded). False when either write failed; each failure is reported (below).
bool StoryWorld_Autosave(StoryWorld* world);
// The autosave at exit, to "savegame\\autosave.gam"; a failure is reported (below).
bool StoryWorld_AutosaveAtExit(StoryWorld* world);
// Before an autosave replaces `path`: a file there that holds no readable save (cut,
// damaged, foreign) is copied aside as "<name>.damaged.<ext>" (or "<name>.damaged2.<ext>",
// ... when that is taken), so what is left of the player's progress is never written over.
// False when it could not be kept; the autosave must then leave the file alone. `kept_as`
// gets the copy's name (empty when nothing needed keeping).
bool SaveGame_KeepUnreadable(const char* path, std::string* kept_as);
// Creates "savegame", writes "newgame.gam", checks or creates "io.ini" and sets the load and
// autosave flags. A player slot whose save is whole gets its line made again from the save when
// the line is missing or does not tell what the save holds (play time, region, hero); the
// autosave slot's line in "autoio.ini" likewise from "save6.dat". An "autosave.gam" that is
// there offers "Load game"; one that cannot be read sets `autosaveUnreadable` instead of the
// autosave flag and is reported. False when a file could not be written (reported).
bool StoryWorld_InitSaveFolder(StoryWorld* world);

// Saves and index files that could not be written. A failure is reported once where it
// happens: a message box in the window (whose text also reaches stderr), the debug output,
// and the count, which a scripted run turns into exit code 1.
void SaveFiles_ReportWriteFailure(const std::string& text);
// A file written and in place whose folder could not be flushed, reported and counted the
// same way: `done` says what was written ("The autosave was written to savegame\\save6.dat"),
// the report adds that the system could not confirm it is on disk.
void SaveFiles_ReportUnconfirmed(const std::string& done);
// Reports a write by its result: `failed` when it failed, `done` (as above) when it was not
// confirmed on disk, nothing when it was written. False when it failed.
bool SaveFiles_ReportWrite(plat::WriteResult result, const std::string& failed, const std::string& done);
void SaveFiles_NoteWriteFailure();
int32_t SaveFiles_WriteFailures();
// Whether a file name in "savegame" (no folder) is one the game writes there: the atomic
// write's temporaries of it are cleaned at start-up.
bool SaveFiles_IsOwnName(std::string_view name);

// One slot line of "io.ini": data = time, "location", "Level n", difficulty, "name".
std::string SaveSlot_IoLine(uint32_t play_time, const char* location, uint32_t hero_level,
                            uint32_t difficulty, const char* name);
// The text of "autoio.ini" for the world as it is now.
std::string StoryWorld_AutoIoText(StoryWorld* world);
// The name of a premade character ("characters.ini", "Name" of "CHARACTER_%d"; "Anonym").
std::string SaveSlot_CharacterName(uint32_t character);
