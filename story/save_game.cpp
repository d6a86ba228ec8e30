/*
 * Turns the StoryWorld into save-game bytes and back, writes the autosaves, and keeps the slot
 * index files in step with the saves. SaveGame_Capture gathers flags, fired triggers, level
 * changes, the hero and actor positions into SaveGameData. SaveGame_Write puts that data into a
 * record archive, and SaveGame_Parse must read the same values in the same order, because the
 * archive names no field. Loading parses the whole file before SaveGame_Apply touches the world.
 * StoryWorld_InitSaveFolder, run at start, writes the new-game file and rebuilds io.ini and
 * autoio.ini lines that disagree with whole saves; write outcomes go through the SaveFiles_Report
 * functions.
 */
#include "story/save_game.h"

#include <cstdio>
#include <map>
#include <tuple>

#include "core/ini.h"
#include "core/text.h"
#include "frame/shell.h"
#include "platform/services.h"
#include "story/archive.h"
#include "story/story_io.h"
#include "story/story_world.h"

namespace {

constexpr const char* kNewGamePath = "savegame\\newgame.gam";
constexpr const char* kAutosaveGamPath = "savegame\\autosave.gam";
constexpr const char* kAutosaveSlotPath = "savegame\\save6.dat";
constexpr const char* kIoIniPath = "savegame\\io.ini";
constexpr const char* kAutoIoIniPath = "savegame\\autoio.ini";
// Twelve characters; StoryWorld_InitSaveFolder measures index texts against this length to decide
// whether anything is listed.
constexpr const char* kIndexHeader = "[savedata]\r\n";
constexpr size_t kMaxCount = 0xFFFF;

// Clamps a list size to the 16-bit count; the writers below then store only the first n entries,
// so the count matches what follows it.
uint16_t Count(size_t n) { return static_cast<uint16_t>(n > kMaxCount ? kMaxCount : n); }

// Changes are absolute, so keeping only the last change of each cell field loses nothing;
// used when a list would overflow its 16-bit count.
std::vector<MapCellChange> Compact(const std::vector<MapCellChange>& in) {
  std::map<std::tuple<uint16_t, uint16_t, uint16_t>, size_t> last;
  // Records the last index of each (x, y, layer) key, and the second loop keeps an entry only
  // where it is that last one. Changes at indexes 0 and 5 of the same cell field keep only index
  // 5, and the kept entries stay in their order.
  for (size_t i = 0; i < in.size(); ++i) last[{in[i].x, in[i].y, in[i].layer}] = i;
  std::vector<MapCellChange> out;
  for (size_t i = 0; i < in.size(); ++i)
    if (last[{in[i].x, in[i].y, in[i].layer}] == i) out.push_back(in[i]);
  return out;
}

// Index texts sit between double quotes in the ini dialect: keep quotes and backslashes out.
std::string IndexText(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) {
    // A text can then neither close its quoted field nor end the line: double quotes become single
    // quotes, backslashes become slashes and line breaks become spaces.
    if (c == '"') c = '\'';
    else if (c == '\\') c = '/';
    else if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

std::string IoLine(uint32_t play_time, const std::string& location, const std::string& level_text,
                   int32_t difficulty, const std::string& name) {
  char line[600];
  // Texts beyond the buffer are cut by snprintf, and play time is printed signed. IoLine(3600,
  // "Forest", "Level 4", 1, "Hero") gives data = 3600, "Forest", "Level 4", 1, "Hero" followed by
  // CR LF.
  std::snprintf(line, sizeof line, "data = %d, \"%s\", \"%s\", %d, \"%s\"\r\n",
                static_cast<int32_t>(play_time), IndexText(location.c_str()).c_str(),
                IndexText(level_text.c_str()).c_str(), difficulty,
                IndexText(name.c_str()).c_str());
  return line;
}

std::string AutoIoLine(uint32_t play_time, const char* region, uint32_t difficulty, uint32_t character) {
  char line[400];
  // The autosave line has the fixed level text "Autosave!" and ends with the character number,
  // unquoted, in place of a name.
  std::snprintf(line, sizeof line, "data = %d, \"%s\", \"%s\", %d, %d\r\n", static_cast<int32_t>(play_time),
                IndexText(region).c_str(), "Autosave!", static_cast<int32_t>(difficulty),
                static_cast<int32_t>(character));
  return line;
}

// Counts every failed or unconfirmed write of this run; SaveFiles_WriteFailures reads it.
int32_t g_writeFailures = 0;

// A note that is no failure (a file kept aside): stderr and the debug output.
void Note(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  plat::DebugOutput(text + "\n");
}

// What is told of a file written in place whose folder could not be flushed.
std::string UnconfirmedText(const std::string& done) {
  return done + ", but the system could not confirm that it is on disk";
}

// An index file written or rebuilt at start: a failure is counted and noted (`failed`), and
// so is a write that is in place but not confirmed on disk. False when it was not written.
bool WriteIndexFile(const char* path, const std::string& text, const std::string& failed) {
  const plat::WriteResult r = StoryWriteFile(path, text.data(), text.size());
  // A kUnconfirmed write is counted and noted like a failure, but the function still gives true
  // because the file is in place.
  if (r == plat::WriteResult::kWritten) return true;
  SaveFiles_NoteWriteFailure();
  Note(r == plat::WriteResult::kFailed ? failed : UnconfirmedText(std::string(path) + " was written"));
  return r != plat::WriteResult::kFailed;
}

// "savegame\\autosave.gam" -> "savegame\\autosave.damaged<n>.gam" ("" for n = 1).
std::string AsideName(const std::string& path, int n) {
  const size_t slash = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, so the name has no extension and the marker
  // goes at its end: "savegame\noext" becomes "savegame\noext.damaged".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  // For n = 12, "save6.dat" gives "save6.damaged12.dat", a form SaveFiles_IsOwnName accepts.
  return path.substr(0, dot) + ".damaged" + (n > 1 ? std::to_string(n) : std::string()) + path.substr(dot);
}

// `why` (when given) gets the reader's complaint when the bytes hold no save.
bool ParseSaveBytes(const std::vector<uint8_t>& bytes, SaveGameData& data, std::string* why = nullptr) {
  RecordArchive ar;
  const bool ok = ar.OpenReadBytes(bytes) && SaveGame_Parse(ar, data);
  // When the archive states no reason, the complaint is "no save game".
  if (!ok && why != nullptr) *why = ar.Error().empty() ? std::string("no save game") : ar.Error();
  return ok;
}

bool ParseSaveFile(const char* path, SaveGameData& data, std::string* why = nullptr) {
  RecordArchive ar;
  if (!ar.OpenRead(path)) {
    if (why) *why = "cannot be opened or is no record archive";
    return false;
  }
  bool ok = SaveGame_Parse(ar, data);
  // The complaint is the archive's Error(), which stays empty when no reason was set.
  if (!ok && why) *why = ar.Error();
  return ok;
}

}  // namespace

void TileMod_Write(RecordArchive& ar, const std::vector<MapCellChange>& in) {
  const std::vector<MapCellChange>* list = &in;
  std::vector<MapCellChange> compacted;
  // Compaction runs only past 65535 changes; if the compacted list is still longer, Count keeps
  // its first 65535 entries.
  if (in.size() > kMaxCount) {
    compacted = Compact(in);
    list = &compacted;
  }
  ar.WriteU8("VER", 1);
  uint16_t n = Count(list->size());
  ar.WriteU16("TILEMOD", n);
  for (uint16_t i = 0; i < n; ++i) {
    const MapCellChange& c = (*list)[i];
    if (c.value > 0xFFF)
      plat::DebugOutput("Cell change value " + std::to_string(c.value) +
                        " keeps only its low 12 bits in the save game\n");
    ar.WriteU16("X", c.x);
    ar.WriteU16("Y", c.y);
    // A value keeps 12 bits: bits 8..11 go into the high nibble of LAYER beside the 4-bit layer,
    // and bits 0..7 go into TILE. Layer 2 with value 0x3C5 writes LAYER 0x32 and TILE 0xC5.
    ar.WriteU8("LAYER", static_cast<uint8_t>((c.layer & 15) | ((c.value >> 8) & 15) << 4));
    ar.WriteU16("TILE", static_cast<uint16_t>(c.value & 0xFF));
  }
}

void TileMod_Read(RecordArchive& ar, std::vector<MapCellChange>& out) {
  out.clear();
  // The version byte is read to keep the cursor in step, but its value is not checked.
  ar.ReadU8("VER");
  uint16_t n = ar.ReadU16("TILEMOD");
  // Stops at the first failed read, and an entry whose fields ran past the end is not added, so
  // out keeps only whole entries.
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    MapCellChange c;
    c.x = ar.ReadU16("X");
    c.y = ar.ReadU16("Y");
    uint8_t layer = ar.ReadU8("LAYER");
    uint16_t tile = ar.ReadU16("TILE");
    c.layer = layer & 15;
    // Undoes the packing: TILE 0xC5 with LAYER 0x32 gives layer 2 and value 0xC5 | 0x3 << 8 =
    // 0x3C5.
    c.value = static_cast<uint32_t>(tile) | static_cast<uint32_t>(layer >> 4) << 8;
    if (!ar.Failed()) out.push_back(c);
  }
}

void TileMod_Skip(RecordArchive& ar) {
  // The list stores no byte length to skip by, so it is read into a discarded vector only to move
  // the cursor past it.
  std::vector<MapCellChange> dropped;
  TileMod_Read(ar, dropped);
}

void HeroSaveRecord_Write(const HeroSaveRecord& h, RecordArchive& ar) {
  ar.WriteU8("BV", 1);
  ar.WriteU16("PosX", h.PosX);
  ar.WriteU16("PosY", h.PosY);
  ar.WriteU16("DrawDir", h.DrawDir);
  ar.WriteU8("AnimCnt", h.AnimCnt);
  ar.WriteU8("NextStep", h.NextStep);
  ar.WriteU32("LevelUID", h.LevelUID);
  ar.WriteU32("nXp", h.nXp);
  ar.WriteU32("nLevel", h.nLevel);
  ar.WriteU32("nMoney", h.nMoney);
  // The 17 stats are written in this fixed order with no names; HeroSaveRecord_Read lists the same
  // fields in the same order.
  for (uint32_t v : {h.nDex, h.nStr, h.nDef, h.nKnw, h.nRes, h.nHth, h.nHthMax, h.nLev, h.nExp,
                     h.nLevExp, h.nLevDam, h.nLevDamPhy, h.nLevDamMag, h.nProfil, h.nProfilDex,
                     h.nProfilDef, h.nProfilRes})
    ar.WriteU32("stat", v);
  uint16_t items = Count(h.items.size());
  ar.WriteU16("ItemCnt", items);
  for (uint16_t i = 0; i < items; ++i) {
    ar.WriteU32("ItemID", h.items[i].ItemID);
    ar.WriteU32("Usage", h.items[i].Usage);
  }
  // An equipment position past the written items becomes 0xFFFFFFFF: Armor 3 with 2 items written
  // is stored as 0xFFFFFFFF.
  auto pos = [&](uint32_t p) { return p < items ? p : 0xFFFFFFFFu; };
  ar.WriteU32("Armor", pos(h.Armor));
  ar.WriteU32("Shield", pos(h.Shield));
  ar.WriteU32("Weapon", pos(h.Weapon));
  ar.WriteU32("LastItem", pos(h.LastItem));
  // Every element of nIdx is written with no count, so the array's size is part of the format.
  for (uint32_t v : h.nIdx) ar.WriteU32("nIdx", v);
  uint16_t quests = Count(h.quests.size());
  ar.WriteU16("QuestCnt", quests);
  for (uint16_t i = 0; i < quests; ++i) {
    ar.WriteU32("QuestID", h.quests[i].QuestID);
    ar.WriteU32("Done", h.quests[i].Done);
  }
  ar.WriteU16("nAction", h.nAction);
  ar.WriteU32("Premade", h.Premade);
  ar.WriteU32("Head", h.Head);
  ar.WriteU32("Hair", h.Hair);
  ar.WriteU32("Body", h.Body);
  ar.WriteU32("Character", h.Character);
}

void HeroSaveRecord_Read(HeroSaveRecord& h, RecordArchive& ar) {
  h.BV = ar.ReadU8("BV");
  // A record with BV 0 reads nothing further and leaves the other hero fields as they were.
  if (h.BV == 0) return;
  h.PosX = ar.ReadU16("PosX");
  h.PosY = ar.ReadU16("PosY");
  h.DrawDir = ar.ReadU16("DrawDir");
  h.AnimCnt = ar.ReadU8("AnimCnt");
  h.NextStep = ar.ReadU8("NextStep");
  h.LevelUID = ar.ReadU32("LevelUID");
  h.nXp = ar.ReadU32Alt("nXp");
  h.nLevel = ar.ReadU32Alt("nLevel");
  h.nMoney = ar.ReadU32Alt("nMoney");
  for (uint32_t* v : {&h.nDex, &h.nStr, &h.nDef, &h.nKnw, &h.nRes, &h.nHth, &h.nHthMax, &h.nLev,
                      &h.nExp, &h.nLevExp, &h.nLevDam, &h.nLevDamPhy, &h.nLevDamMag, &h.nProfil,
                      &h.nProfilDex, &h.nProfilDef, &h.nProfilRes})
    *v = ar.ReadU32Alt("stat");
  uint16_t items = ar.ReadU16("ItemCnt");
  h.items.clear();
  // The entry being read when the archive failed is still added, with the fields read after the
  // failure as 0; the caller's final Failed() check then rejects the parse.
  for (uint16_t i = 0; i < items && !ar.Failed(); ++i) {
    HeroSaveRecord::Item it;
    it.ItemID = ar.ReadU32("ItemID");
    it.Usage = ar.ReadU32Alt("Usage");
    h.items.push_back(it);
  }
  h.Armor = ar.ReadU32Alt("Armor");
  h.Shield = ar.ReadU32Alt("Shield");
  h.Weapon = ar.ReadU32Alt("Weapon");
  h.LastItem = ar.ReadU32Alt("LastItem");
  for (uint32_t& v : h.nIdx) v = ar.ReadU32Alt("nIdx");
  uint16_t quests = ar.ReadU16("QuestCnt");
  h.quests.clear();
  for (uint16_t i = 0; i < quests && !ar.Failed(); ++i) {
    HeroSaveRecord::Quest q;
    q.QuestID = ar.ReadU32("QuestID");
    q.Done = ar.ReadU32Alt("Done");
    h.quests.push_back(q);
  }
  h.nAction = ar.ReadU16("nAction");
  h.Premade = ar.ReadU32Alt("Premade");
  h.Head = ar.ReadU32Alt("Head");
  h.Hair = ar.ReadU32Alt("Hair");
  h.Body = ar.ReadU32Alt("Body");
  h.Character = ar.ReadU32Alt("Character");
}

void SaveGame_Write(const SaveGameData& d, RecordArchive& ar) {
  // Top-level order: flags, fired triggers, level changes, hero, NPC placements, monsters, play
  // time, the five plus-stats and difficulty. SaveGame_Parse follows this order exactly.
  uint16_t n = Count(d.flags.size());
  ar.WriteU16("FLAGCNT", n);
  for (uint16_t i = 0; i < n; ++i) {
    ar.WriteU32("UID", d.flags[i].UID);
    ar.WriteU32("nValue", d.flags[i].nValue);
    ar.WriteU32("nHiValue", d.flags[i].nHiValue);
  }
  n = Count(d.triggers.size());
  ar.WriteU16("TRIGGERCNT", n);
  for (uint16_t i = 0; i < n; ++i) ar.WriteU32("UID", d.triggers[i]);
  n = Count(d.levels.size());
  ar.WriteU16("LEVELCNT", n);
  for (uint16_t i = 0; i < n; ++i) {
    ar.WriteU32("UID", d.levels[i].UID);
    TileMod_Write(ar, d.levels[i].changes);
  }
  HeroSaveRecord_Write(d.hero, ar);
  n = Count(d.placements.size());
  ar.WriteU16("NPCCNT", n);
  for (uint16_t i = 0; i < n; ++i) {
    const NpcPlacement& p = d.placements[i];
    ar.WriteU32("UID", p.UID);
    ar.WriteU32("LevelUID", p.LevelUID);
    ar.WriteU16("PosX", p.PosX);
    ar.WriteU16("PosY", p.PosY);
    ar.WriteU16("OrigPosX", p.OrigPosX);
    ar.WriteU16("OrigPosY", p.OrigPosY);
    ar.WriteU8("bQuestMarkOn", p.bQuestMarkOn);
  }
  n = Count(d.monsters.size());
  ar.WriteU16("MONSTERCNT", n);
  for (uint16_t i = 0; i < n; ++i) {
    const SavedMonster& m = d.monsters[i];
    ar.WriteU32("UID", m.UID);
    ar.WriteU32("LevelUID", m.LevelUID);
    ar.WriteU16("PosX", m.PosX);
    ar.WriteU16("PosY", m.PosY);
    ar.WriteU16("OrigPosX", m.OrigPosX);
    ar.WriteU16("OrigPosY", m.OrigPosY);
  }
  ar.WriteU32("PlayTime", d.PlayTime);
  // The plus-stats go Dex, Str, Knw, Def, Res, which differs from the stat list's order; the
  // reader uses this same order.
  ar.WriteU32("nDexPlus", d.hero.nDexPlus);
  ar.WriteU32("nStrPlus", d.hero.nStrPlus);
  ar.WriteU32("nKnwPlus", d.hero.nKnwPlus);
  ar.WriteU32("nDefPlus", d.hero.nDefPlus);
  ar.WriteU32("nResPlus", d.hero.nResPlus);
  ar.WriteU32("nDifficulty", d.nDifficulty);
}

bool SaveGame_Parse(RecordArchive& ar, SaveGameData& d) {
  // Starting from an empty SaveGameData means nothing from an earlier parse survives into d.
  d = SaveGameData();
  uint16_t n = ar.ReadU16("FLAGCNT");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    SaveGameData::Flag f;
    f.UID = ar.ReadU32("UID");
    f.nValue = ar.ReadU32Alt("nValue");
    f.nHiValue = ar.ReadU32Alt("nHiValue");
    d.flags.push_back(f);
  }
  n = ar.ReadU16("TRIGGERCNT");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) d.triggers.push_back(ar.ReadU32("UID"));
  n = ar.ReadU16("LEVELCNT");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    SavedLevelChanges lc;
    lc.UID = ar.ReadU32("UID");
    TileMod_Read(ar, lc.changes);
    d.levels.push_back(std::move(lc));
  }
  HeroSaveRecord_Read(d.hero, ar);
  n = ar.ReadU16("NPCCNT");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    NpcPlacement p;
    p.UID = ar.ReadU32("UID");
    p.LevelUID = ar.ReadU32("LevelUID");
    p.PosX = ar.ReadU16("PosX");
    p.PosY = ar.ReadU16("PosY");
    p.OrigPosX = ar.ReadU16("OrigPosX");
    p.OrigPosY = ar.ReadU16("OrigPosY");
    p.bQuestMarkOn = ar.ReadU8("bQuestMarkOn");
    d.placements.push_back(p);
  }
  n = ar.ReadU16("MONSTERCNT");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    SavedMonster m;
    m.UID = ar.ReadU32("UID");
    m.LevelUID = ar.ReadU32("LevelUID");
    m.PosX = ar.ReadU16("PosX");
    m.PosY = ar.ReadU16("PosY");
    m.OrigPosX = ar.ReadU16("OrigPosX");
    m.OrigPosY = ar.ReadU16("OrigPosY");
    d.monsters.push_back(m);
  }
  d.PlayTime = ar.ReadU32Alt("PlayTime");
  d.hero.nDexPlus = ar.ReadU32Alt("nDexPlus");
  d.hero.nStrPlus = ar.ReadU32Alt("nStrPlus");
  d.hero.nKnwPlus = ar.ReadU32Alt("nKnwPlus");
  d.hero.nDefPlus = ar.ReadU32Alt("nDefPlus");
  d.hero.nResPlus = ar.ReadU32Alt("nResPlus");
  d.nDifficulty = ar.ReadU32Alt("nDifficulty");
  // Every read after a failure gives 0, so this one check decides the whole parse.
  return !ar.Failed();
}

void SaveGame_Capture(StoryWorld* w, SaveGameData& d) {
  d = SaveGameData();
  for (auto& f : w->flags)
    if (f->nValue || f->nHiValue) d.flags.push_back({f->UID, f->nValue, f->nHiValue});
  StoryWorld_CollectFiredTriggers(w);
  d.triggers = w->firedTriggers;
  // Without a model the save holds no level changes or monsters, and the hero record stays
  // default.
  if (w->model) {
    w->model->CaptureLevelChanges(*w, d.levels);
    w->model->CaptureHero(*w, d.hero);
    w->model->CaptureMonsters(*w, d.monsters);
  }
  d.placements = w->placements;
  d.PlayTime = w->playTime;
  d.nDifficulty = w->nDifficulty;
}

void SaveGame_Apply(StoryWorld* w, const SaveGameData& d) {
  if (w->model) {
    // Every NPC and monster instance is removed before the saved state is laid over, so none from
    // the earlier game remains.
    w->model->ClearNpcInstances(*w);
    w->model->ClearMonsterInstances(*w);
  }
  w->npcInstances.clear();
  w->monsterInstances.clear();

  for (auto& f : w->flags) f->nValue = f->nHiValue = 0;
  for (const SaveGameData::Flag& f : d.flags) {
    int32_t i = FindRecordIndex(w->flags, f.UID);
    // Saved flags whose UID the story does not have are dropped.
    if (i >= 0) {
      w->flags[static_cast<size_t>(i)]->nValue = f.nValue;
      w->flags[static_cast<size_t>(i)]->nHiValue = f.nHiValue;
    }
  }

  // bFired is cleared on every trigger first, so only the saved list marks triggers as fired.
  for (auto& t : w->triggers) t->bFired = 0;
  w->firedTriggers = d.triggers;
  StoryWorld_MarkFiredTriggers(w);

  if (w->model) {
    w->model->ApplyLevelChanges(*w, d.levels);
    w->model->ApplyHero(*w, d.hero);
  }
  w->placements = d.placements;
  for (const SavedMonster& m : d.monsters) {
    M_MONSTER* monster = StoryWorld_FindMonsterByUid(w, m.UID);
    StoryRecord* level = StoryWorld_FindLevelByUid(w, m.LevelUID);
    // A monster is spawned only when its record and its level are both found and a model exists;
    // other entries are dropped.
    if (monster && level && w->model) w->model->SpawnMonster(*w, monster, level, m);
  }
  w->playTime = d.PlayTime;
  // A difficulty outside 0..2 loads as 1.
  w->nDifficulty = d.nDifficulty <= 2 ? d.nDifficulty : 1;
}

std::vector<uint8_t> StoryWorld_SaveGameBytes(StoryWorld* w) {
  SaveGameData d;
  SaveGame_Capture(w, d);
  RecordArchive ar;
  // The empty path is never written to, because TakeBuffer takes the bytes without writing a file;
  // the result starts with the magic byte.
  ar.OpenWrite("");
  SaveGame_Write(d, ar);
  return ar.TakeBuffer();
}

plat::WriteResult StoryWorld_SaveGame(StoryWorld* w, const char* path) {
  std::vector<uint8_t> bytes = StoryWorld_SaveGameBytes(w);
  const plat::WriteResult r = StoryWriteFile(path, bytes.data(), bytes.size());
  // Only an outright failure is logged here; the caller receives kUnconfirmed and reports it.
  if (r == plat::WriteResult::kFailed) plat::DebugOutput(std::string("Could not write the save game ") + path + "\n");
  return r;
}

int StoryWorld_LoadGameBytes(StoryWorld* w, const std::vector<uint8_t>& bytes) {
  SaveGameData d;
  // The whole save is parsed before anything is applied, so a damaged file leaves the world
  // unchanged and gives 0.
  if (!ParseSaveBytes(bytes, d)) return 0;
  SaveGame_Apply(w, d);
  return 1;
}

int StoryWorld_LoadGame(StoryWorld* w, const char* path) {
  SaveGameData d;
  std::string why;
  if (!ParseSaveFile(path, d, &why)) {
    plat::DebugOutput(std::string("Save game ") + path + " not loaded: " + why + "\n");
    return 0;
  }
  SaveGame_Apply(w, d);
  return 1;
}

int StoryWorld_LoadAutosave(StoryWorld* w) { return StoryWorld_LoadGame(w, kAutosaveGamPath); }

int StoryWorld_LoadNewGame(StoryWorld* w) {
  if (StoryWorld_LoadGame(w, kNewGamePath)) return 1;
  // When newgame.gam cannot be loaded, the snapshot StoryWorld_InitSaveFolder kept in memory is
  // used instead; the result is 0 only when neither gives a save.
  if (!w->newGameSnapshot.empty()) return StoryWorld_LoadGameBytes(w, w->newGameSnapshot);
  return 0;
}

std::string SaveSlot_IoLine(uint32_t play_time, const char* location, uint32_t hero_level,
                            uint32_t difficulty, const char* name) {
  // Null texts become empty, and the level column reads "Level <n>".
  return IoLine(play_time, location ? location : "", "Level " + std::to_string(hero_level),
                static_cast<int32_t>(difficulty), name ? name : "");
}

std::string StoryWorld_AutoIoText(StoryWorld* w) {
  HeroSaveRecord hero;
  if (w->model) w->model->CaptureHero(*w, hero);
  // Without a model the hero record stays default, and a null region is written as an empty text.
  const char* region = w->model ? w->model->RegionNameOfLevel(*w, hero.LevelUID) : nullptr;
  return std::string(kIndexHeader) + AutoIoLine(w->playTime, region, w->nDifficulty, hero.Character);
}

bool SaveGame_KeepUnreadable(const char* path, std::string* kept_as) {
  if (kept_as) kept_as->clear();
  std::vector<uint8_t> old;
  // A missing or empty file needs no copy, and neither does a readable save.
  if (!StoryReadFile(path, old) || old.empty()) return true;  // nothing there to lose
  SaveGameData d;
  if (ParseSaveBytes(old, d)) return true;  // a readable save: the autosave may replace it
  constexpr int kMaxAside = 99;
  // Tries damaged, damaged2 and so on up to damaged99. A copy already there with the same bytes is
  // reused, one with other bytes is passed over, and the first free name gets a new copy. The
  // result is false when a copy cannot be written or all 99 names hold other bytes.
  for (int n = 1; n <= kMaxAside; ++n) {
    const std::string aside = AsideName(path, n);
    std::vector<uint8_t> there;
    // A name StoryReadFile cannot read is treated as free and written.
    if (StoryReadFile(aside, there)) {
      if (there != old) continue;  // an earlier copy of other damage
    } else {
      const plat::WriteResult r = StoryWriteFile(aside, old.data(), old.size());
      if (r == plat::WriteResult::kFailed) return false;
      // An unconfirmed copy is reported, but it still counts as kept.
      if (r == plat::WriteResult::kUnconfirmed)
        SaveFiles_ReportUnconfirmed(std::string("The unreadable ") + path + " was kept as " + aside);
    }
    if (kept_as) *kept_as = aside;
    Note(std::string(path) + " holds no readable save: kept as " + aside + " before the autosave replaces it");
    return true;
  }
  return false;
}

namespace {

// An autosave into `path`, keeping an unreadable file there aside first; failures reported.
bool WriteAutosave(StoryWorld* w, const char* path, const char* what) {
  std::string kept;
  // When the unreadable file cannot be set aside, nothing is written, so the file is not lost.
  if (!SaveGame_KeepUnreadable(path, &kept)) {
    SaveFiles_ReportWriteFailure(std::string("The ") + what + " was not written: " + path +
                                 " cannot be read and could not be kept aside, so it is left as it is.");
    return false;
  }
  // When nothing was copied aside, a failed write leaves the earlier file in place, and the
  // failure text says so.
  return SaveFiles_ReportWrite(StoryWorld_SaveGame(w, path),
                               std::string("The ") + what + " could not be written to " + path +
                                   (kept.empty() ? "; an earlier one there is kept." : "."),
                               std::string("The ") + what + " was written to " + path);
}

}  // namespace

bool StoryWorld_Autosave(StoryWorld* w) {
  // The slot list is written only after save6.dat was written, so autoio.ini gets no line for an
  // autosave that failed. A failed list write is rebuilt by CheckAutosaveIndex at the next start.
  if (!WriteAutosave(w, kAutosaveSlotPath, "autosave")) return false;
  std::string text = StoryWorld_AutoIoText(w);
  return SaveFiles_ReportWrite(StoryWriteFile(kAutoIoIniPath, text.data(), text.size()),
                               std::string("The autosave slot list ") + kAutoIoIniPath +
                                   " could not be written; the load menu shows the earlier autosave.",
                               std::string("The autosave slot list ") + kAutoIoIniPath + " was written");
}

// autosave.gam gets no index line.
bool StoryWorld_AutosaveAtExit(StoryWorld* w) { return WriteAutosave(w, kAutosaveGamPath, "autosave at exit"); }

void SaveFiles_ReportWriteFailure(const std::string& text) {
  // Counts the failure, logs it and shows it in a message box under the window title.
  SaveFiles_NoteWriteFailure();
  plat::DebugOutput(text + "\n");
  // The box's text reaches stderr as well.
  plat::MessageBox(NarrowToWide(text), kWindowTitle, plat::MB_OK_ | plat::MB_ICONEXCLAMATION_);
}

void SaveFiles_ReportUnconfirmed(const std::string& done) { SaveFiles_ReportWriteFailure(UnconfirmedText(done) + "."); }

bool SaveFiles_ReportWrite(plat::WriteResult result, const std::string& failed, const std::string& done) {
  if (result == plat::WriteResult::kFailed) SaveFiles_ReportWriteFailure(failed);
  // An unconfirmed write is reported and counted as a failure too, yet the function gives true for
  // it.
  if (result == plat::WriteResult::kUnconfirmed) SaveFiles_ReportUnconfirmed(done);
  return result != plat::WriteResult::kFailed;
}

void SaveFiles_NoteWriteFailure() { ++g_writeFailures; }
int32_t SaveFiles_WriteFailures() { return g_writeFailures; }

bool SaveFiles_IsOwnName(std::string_view name) {
  std::string low(name);
  // ASCII-only lowercasing makes the match ignore case: "SAVE3.DAT" counts as an own name.
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (low == "newgame.gam" || low == "autosave.gam" || low == "io.ini" || low == "autoio.ini") return true;
  // save0.dat to save6.dat: exactly nine characters with one digit 0..6, so save7.dat and
  // save10.dat are not own names.
  if (low.size() == 9 && low.compare(0, 4, "save") == 0 && low[4] >= '0' && low[4] <= '6' &&
      low.compare(5, 4, ".dat") == 0)
    return true;
  // The copies kept aside: "autosave.damaged.gam", "save6.damaged12.dat".
  for (const char* base : {"autosave.damaged", "save6.damaged"}) {
    const std::string b = base;
    if (low.compare(0, b.size(), b) != 0) continue;
    size_t i = b.size();
    while (i < low.size() && low[i] >= '0' && low[i] <= '9') ++i;
    const std::string ext = low.substr(i);
    if ((b[0] == 'a' && ext == ".gam") || (b[0] == 's' && ext == ".dat")) return true;
  }
  return false;
}

std::string SaveSlot_CharacterName(uint32_t character) {
  IniFile ini;
  IniFile_Init(&ini);
  // characters.ini is loaded on each call; a character whose CHARACTER_<n> section has no Name
  // gets "Anonym".
  IniFile_Load(&ini, u"characters.ini");
  std::string section = "CHARACTER_" + std::to_string(character);
  std::string name = IniFile_GetString(&ini, "Anonym", "Name", section.c_str(), 0, 0);
  IniFile_Destroy(&ini);
  return name;
}

namespace {

// The values of one index line as the readers take them.
struct IndexValues {
  int32_t play_time = 0;
  std::string location, level_text;
  // Difficulty is 1 when missing, the same fallback used for saved values outside 0..2.
  int32_t difficulty = 1;
  std::string last;  // the name (io.ini) or the character number (autoio.ini)
};

IndexValues ReadIndexValues(IniFile* ini, uint32_t instance) {
  IndexValues v;
  // Each slot is the instance-th "data" key of [savedata], and its five comma-separated values are
  // columns 0..4.
  v.play_time = IniFile_GetInt(ini, 0, "data", "savedata", instance, 0);
  v.location = IniFile_GetString(ini, "", "data", "savedata", instance, 1);
  v.level_text = IniFile_GetString(ini, "", "data", "savedata", instance, 2);
  v.difficulty = IniFile_GetInt(ini, 1, "data", "savedata", instance, 3);
  v.last = IniFile_GetString(ini, "", "data", "savedata", instance, 4);
  return v;
}

// The values a line reads back as, read through the same dialect, so that a line is compared
// with what it would be and not with how it is spelt.
IndexValues ValuesOfLine(const std::string& line) {
  IniFile ini;
  IniFile_Init(&ini);
  // Comparing parsed values rather than text means a line spelt with other spacing still matches.
  IniFile_Parse(&ini, std::string(kIndexHeader) + line);
  IndexValues v = ReadIndexValues(&ini, 0);
  IniFile_Destroy(&ini);
  return v;
}

// Texts of a slot line keep at most 99 characters, as the slot menu writes them.
std::string SlotText(const char* text) {
  std::string s = IndexText(text);
  if (s.size() > 99) s.resize(99);
  return s;
}

// The slot line of the save `d` as the slot menu writes it when it saves.
std::string SlotLineOfSave(StoryWorld* w, const SaveGameData& d) {
  const char* region = w->model ? w->model->RegionNameOfLevel(*w, d.hero.LevelUID) : nullptr;
  // Play time 0 is written as 1, because StoryWorld_InitSaveFolder reads an index line with play
  // time 0 as an unused slot. The level column takes nLev.
  return IoLine(d.PlayTime ? d.PlayTime : 1, SlotText(region), "Level " + std::to_string(d.hero.nLev),
                static_cast<int32_t>(d.nDifficulty <= 2 ? d.nDifficulty : 1),
                SlotText(SaveSlot_CharacterName(d.hero.Character).c_str()));
}

// Whether two index lines tell the same: play time, region, the hero's level and difficulty,
// and (with `compare_last`) the last value, the name or the character.
bool SameValues(const IndexValues& a, const IndexValues& b, bool compare_last = true) {
  return a.play_time == b.play_time && a.location == b.location && a.level_text == b.level_text &&
         a.difficulty == b.difficulty && (!compare_last || a.last == b.last);
}

// "autoio.ini" is the autosave slot's line: when "save6.dat" holds a whole save that the line
// does not tell (the file is missing or damaged, or an earlier write of it failed), the line is
// made again from the save. False when that write failed (noted).
bool CheckAutosaveIndex(StoryWorld* w) {
  SaveGameData d;
  // Without a whole save6.dat there is nothing to rebuild from, and that counts as success.
  if (!ParseSaveFile(kAutosaveSlotPath, d)) return true;
  const char* region = w->model ? w->model->RegionNameOfLevel(*w, d.hero.LevelUID) : nullptr;
  const std::string line = AutoIoLine(d.PlayTime, region, d.nDifficulty <= 2 ? d.nDifficulty : 1, d.hero.Character);
  std::vector<uint8_t> bytes;
  const bool have = StoryReadFile(kAutoIoIniPath, bytes);
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_Parse(&ini, have ? std::string(bytes.begin(), bytes.end()) : std::string());
  const IndexValues listed = ReadIndexValues(&ini, 0);
  IniFile_Destroy(&ini);
  // Only the first data line of autoio.ini is compared, character number included; a missing file
  // always leads to a rewrite.
  if (have && SameValues(listed, ValuesOfLine(line))) return true;
  if (!WriteIndexFile(kAutoIoIniPath, std::string(kIndexHeader) + line,
                      std::string("The autosave slot list ") + kAutoIoIniPath + " could not be rebuilt from " +
                          kAutosaveSlotPath + "; it is tried again at the next start"))
    return false;
  Note(std::string("The autosave slot list ") + kAutoIoIniPath + " was rebuilt from " + kAutosaveSlotPath);
  return true;
}

}  // namespace

bool StoryWorld_InitSaveFolder(StoryWorld* w) {
  bool all_written = true;
  StoryMakeDir("savegame");
  // The snapshot is the world as it stands now and is kept in memory; StoryWorld_LoadNewGame falls
  // back to it when newgame.gam cannot be loaded.
  w->newGameSnapshot = StoryWorld_SaveGameBytes(w);
  // A new game still starts from the state kept in memory when the file fails.
  if (!SaveFiles_ReportWrite(StoryWriteFile(kNewGamePath, w->newGameSnapshot.data(), w->newGameSnapshot.size()),
                             std::string("The new-game file ") + kNewGamePath + " could not be written.",
                             std::string("The new-game file ") + kNewGamePath + " was written"))
    all_written = false;

  std::vector<uint8_t> bytes;
  bool have_index = StoryReadFile(kIoIniPath, bytes);
  std::string text = have_index ? std::string(bytes.begin(), bytes.end()) : std::string();

  // The seven lines as they stand; a player slot whose save is whole gets its line made again
  // from that save when the line is missing or tells something else (an index write that
  // failed after the save was written).
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_Parse(&ini, text);
  std::string lines[7];
  bool rebuilt = false;
  // Seven lines, slots 0..6. Each is rendered again through IoLine, so even lines kept as they
  // were come out in the writer's spelling, and unused ones (play time 0) become empty lines.
  for (uint32_t i = 0; i < 7; ++i) {
    const IndexValues listed = ReadIndexValues(&ini, i);
    const bool used = listed.play_time != 0;
    lines[i] = used ? IoLine(static_cast<uint32_t>(listed.play_time), listed.location, listed.level_text,
                             listed.difficulty, listed.last)
                    : IoLine(0, "", "", 1, "");
    // Slot 6 holds the autosave, whose line autoio.ini carries, so its io.ini line is kept as
    // read.
    if (i == 6) continue;
    char path[40];
    std::snprintf(path, sizeof path, "savegame\\save%u.dat", static_cast<unsigned>(i));
    SaveGameData d;
    // A slot whose save file is missing or damaged keeps its line as read.
    if (!ParseSaveFile(path, d)) continue;
    const std::string line = SlotLineOfSave(w, d);
    // The slot menu names a character 0 after the autosave's character: that name is not
    // compared.
    if (used && SameValues(listed, ValuesOfLine(line), d.hero.Character != 0)) continue;
    lines[i] = line;
    rebuilt = true;
  }
  IniFile_Destroy(&ini);

  // All seven lines are written only when one of them was made again; a missing index with nothing
  // to rebuild gets the header alone.
  if (rebuilt) {
    text = kIndexHeader;
    for (const std::string& l : lines) text += l;
    if (!WriteIndexFile(kIoIniPath, text,
                        std::string("The slot list ") + kIoIniPath +
                            " could not be rebuilt; it is tried again at the next start"))
      all_written = false;
  } else if (!have_index) {
    text = kIndexHeader;
    // Only worth its own line: the new-game file above has already told the player.
    if (!WriteIndexFile(kIoIniPath, text, std::string("The slot list ") + kIoIniPath + " could not be written"))
      all_written = false;
  }
  // The header alone is 12 characters, so a header-only index offers no loading, and only text
  // longer than 15 characters turns loading on.
  w->loadAvailable = text.size() > 15 ? 1 : 0;
  // A failed autoio.ini rebuild makes the result false, but the start goes on.
  if (!CheckAutosaveIndex(w)) all_written = false;

  // An "autosave.gam" that is there offers "Load game" whether or not it can be read; one that
  // cannot be read is kept, and nothing is written over it at exit.
  std::vector<uint8_t> autosave;
  w->autosaveUnreadable = 0;
  if (StoryReadFile(kAutosaveGamPath, autosave)) {
    w->loadAvailable = 1;
    SaveGameData d;
    std::string why;
    if (ParseSaveBytes(autosave, d, &why)) {
      // Only a readable autosave.gam turns on the autosave at exit; an absent or unreadable one
      // leaves it off.
      w->autosaveAtExit = 1;
    } else {
      // Nothing to continue, and nothing the player chose to write over it at exit.
      w->autosaveAtExit = 0;
      w->autosaveUnreadable = 1;
      Note(std::string(kAutosaveGamPath) + " cannot be loaded (" + why + "): the game starts anew, and the file is kept");
    }
  } else {
    w->autosaveAtExit = 0;
  }
  return all_written;
}
