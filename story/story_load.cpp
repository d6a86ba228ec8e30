// Story loading: "story.rpg" and the numbered side files of the story folder, characters
// and monsters on demand, and the per-level trigger and character cycle.
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/ini.h"
#include "core/notice.h"
#include "core/text.h"
#include "platform/services.h"
#include "story/archive.h"
#include "story/story_io.h"
#include "story/story_world.h"

namespace {

std::string SidePath(const std::string& folder, uint32_t n, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof name, "/%02u.%s", static_cast<unsigned>(n), ext);
  return folder + name;
}

std::string TriggerPath(const std::string& folder, uint32_t level_uid) {
  char name[32];
  std::snprintf(name, sizeof name, "/%08x.trg", static_cast<unsigned>(level_uid));
  return folder + name;
}

void ReportDamaged(const std::string& path, const std::string& why) {
  const std::string line = "Story file " + path + " is damaged (" + why + "); the rest of it is skipped\n";
  plat::DebugOutput(line);
  std::fputs(("dunmar: " + line).c_str(), stderr);
}

void LogSkipped(const RecordArchive& ar) { ReportDamaged(ar.Path(), ar.Error()); }

// Opens a side file. A file that is there but holds no record archive (an empty one,
// say) is there: it is reported as damaged under its own name, not taken for absent.
// A side file whose read failed on a data pack member that fails its check is there
// too: its name goes to `damaged` (the first one wins), or is reported when no one asks.
bool OpenSide(RecordArchive& ar, const std::string& path, bool* present = nullptr, std::string* damaged = nullptr) {
  if (ar.OpenRead(path.c_str())) {
    if (present != nullptr) *present = true;
    return true;
  }
  std::vector<uint8_t> bytes;
  bool there = StoryReadFile(path, bytes);
  if (there) {
    ReportDamaged(path, bytes.empty() ? "the file is empty" : "no record archive");
  } else if (FileFaultNoted(NarrowToWide(path))) {
    there = true;
    if (damaged == nullptr) ReportDamaged(path, "the data pack holds it damaged");
    else if (damaged->empty()) *damaged = path;
  }
  if (present != nullptr) *present = there;
  return false;
}

// Whether a side file is there (readable, whatever it holds).
bool Probe(RecordArchive& ar, const std::string& path, std::string* damaged) {
  bool present = false;
  if (OpenSide(ar, path, &present, damaged)) ar.Close();
  return present;
}

// Takes a group that failed half-way out of the registry again (it and its items registered
// themselves while they were read).
void UnregisterGroup(StoryWorld* w, M_ITEMGROUP* g) {
  for (auto& it : g->lItems) StoryWorld_Unregister(w, it.get());
  StoryWorld_Unregister(w, g);
}

void ReadRpgStory(StoryWorld* w, RecordArchive& ar) {
  ar.BeginRecordRead("MS_RPGSTORY");
  if (!w->npcsSplit) {
    uint16_t n = ar.ReadCount("lNpcs");
    for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
      w->npcs.push_back(std::make_unique<M_NPC>());
      M_NPC_Read(w->npcs.back().get(), ar);
    }
  }
  uint16_t n = ar.ReadCount("lRecipes");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    w->recipes.push_back(std::make_unique<RECIPECATEGORY>());
    RECIPECATEGORY_Read(w->recipes.back().get(), ar);
  }
  if (!w->itemsSplit) {
    n = ar.ReadCount("lItemGroups");
    for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
      w->itemGroups.push_back(std::make_unique<M_ITEMGROUP>());
      M_ITEMGROUP_Read(w->itemGroups.back().get(), ar);
    }
  }
  n = ar.ReadCount("lRegions");
  if (n && !ar.Failed() && !w->model) ar.Fail("regions cannot be read without the world model");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) w->model->ReadRegion(*w, ar);
  n = ar.ReadCount("lFlags");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    w->flags.push_back(std::make_unique<MS_FLAG>());
    MS_FLAG_Read(w->flags.back().get(), ar);
  }
  if (!w->triggersSplit) {
    n = ar.ReadCount("lTriggers");
    for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
      w->triggers.push_back(std::make_unique<MS_TRIGGER>());
      MS_TRIGGER_Read(w->triggers.back().get(), ar);
    }
  }
  w->currentLevelUID = ar.ReadU32("StartLevel");
  if (!w->monstersSplit) {
    n = ar.ReadCount("lMonsters");
    for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
      w->monsters.push_back(std::make_unique<M_MONSTER>());
      M_MONSTER_Read(w->monsters.back().get(), ar);
    }
  }
  n = ar.ReadCount("lQuests");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    w->quests.push_back(std::make_unique<M_QUEST>());
    M_QUEST_Read(w->quests.back().get(), ar);
  }
  ar.EndRecordRead("MS_RPGSTORY");
}

void LoadMonsterFile(StoryWorld* w, RecordArchive& ar, const std::string& path, std::string* damaged) {
  if (!OpenSide(ar, path, nullptr, damaged)) return;
  ar.context = w;
  uint32_t count = ar.ReadU32Alt("count");
  for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
    auto m = std::make_unique<M_MONSTER>();
    M_MONSTER_Read(m.get(), ar);
    if (ar.Failed()) break;
    UidRegistry_Register(w, m.get(), m->UID, RecordKind::Monster);
    w->monsters.push_back(std::move(m));
  }
  if (ar.Failed()) LogSkipped(ar);
  ar.Close();
}

void LoadItemFile(StoryWorld* w, RecordArchive& ar, const std::string& path, std::string* damaged) {
  if (!OpenSide(ar, path, nullptr, damaged)) return;
  ar.context = w;
  uint32_t count = ar.ReadU32Alt("count");
  for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
    auto g = std::make_unique<M_ITEMGROUP>();
    M_ITEMGROUP_Read(g.get(), ar);
    if (ar.Failed()) {
      UnregisterGroup(w, g.get());
      break;
    }
    w->itemGroups.push_back(std::move(g));
  }
  if (ar.Failed()) LogSkipped(ar);
  ar.Close();
}

// Reads records of one side file until the one with `uid`; null when none matches.
template <class T, void (*Read)(T*, RecordArchive&)>
T* LoadOnDemand(StoryWorld* w, const char* ext, uint32_t uid, RecordKind kind,
                std::vector<std::unique_ptr<T>>& list) {
  if (w->storyFolder.empty()) return nullptr;
  RecordArchive ar;
  if (!OpenSide(ar, SidePath(w->storyFolder, uid % 15, ext))) return nullptr;
  ar.context = w;
  uint32_t count = ar.ReadU32Alt("count");
  for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
    auto rec = std::make_unique<T>();
    Read(rec.get(), ar);
    if (ar.Failed()) break;
    if (rec->UID == uid) {
      ar.Close();
      T* p = rec.get();
      UidRegistry_Register(w, p, p->UID, kind);
      list.push_back(std::move(rec));
      return p;
    }
  }
  if (ar.Failed()) LogSkipped(ar);
  ar.Close();
  return nullptr;
}

}  // namespace

// A character or monster the registry does not hold is looked for in its side file,
// whichever layout the rest of the story has (a missing side file finds nothing).
M_NPC* StoryWorld_FindNpcByUid(StoryWorld* world, uint32_t uid) {
  if (auto* n = static_cast<M_NPC*>(StoryWorld_FindByUid(world, uid, RecordKind::Npc))) return n;
  return LoadOnDemand<M_NPC, M_NPC_Read>(world, "npc", uid, RecordKind::Npc, world->npcs);
}

M_MONSTER* StoryWorld_FindMonsterByUid(StoryWorld* world, uint32_t uid) {
  if (auto* m = static_cast<M_MONSTER*>(StoryWorld_FindByUid(world, uid, RecordKind::Monster)))
    return m;
  return LoadOnDemand<M_MONSTER, M_MONSTER_Read>(world, "mon", uid, RecordKind::Monster,
                                                 world->monsters);
}

int StoryWorld_LoadStoryFiles(StoryWorld* w, const char* folder, StoryLoadError* error) {
  w->UidRegistry.clear();
  w->storyFolder = folder ? folder : "";
  RecordArchive ar;
  // A damaged side file stops the load under its own name, not under the story file's
  // that would be read wrongly without it.
  std::string damaged;
  auto damagedError = [&]() {
    if (error) *error = StoryLoadError{damaged, "cannot be opened: the data pack holds it damaged"};
    return 0;
  };
  w->npcsSplit = w->triggersSplit = Probe(ar, SidePath(w->storyFolder, 0, "npc"), &damaged) ? 1 : 0;
  w->monstersSplit = Probe(ar, SidePath(w->storyFolder, 0, "mon"), &damaged) ? 1 : 0;
  w->itemsSplit = Probe(ar, SidePath(w->storyFolder, 0, "itm"), &damaged) ? 1 : 0;
  if (!damaged.empty()) return damagedError();

  std::string path = w->storyFolder + "/story.rpg";
  if (!ar.OpenRead(path.c_str())) {
    if (error) *error = StoryLoadError{path, "cannot be opened or is no record archive"};
    return 0;
  }
  ar.context = w;
  ReadRpgStory(w, ar);
  if (ar.Failed()) {
    if (error) *error = StoryLoadError{path, ar.Error()};
    ar.Close();
    return 0;
  }
  ar.Close();
  if (w->model) w->model->ReadTileParams(*w);

  for (auto& t : w->triggers) UidRegistry_Register(w, t.get(), t->UID, RecordKind::Trigger);
  for (auto& n : w->npcs) UidRegistry_Register(w, n.get(), n->UID, RecordKind::Npc);
  for (auto& m : w->monsters) UidRegistry_Register(w, m.get(), m->UID, RecordKind::Monster);

  for (uint32_t i = 0; i < 15; ++i) LoadMonsterFile(w, ar, SidePath(w->storyFolder, i, "mon"), &damaged);
  for (uint32_t i = 0; i < 15; ++i) LoadItemFile(w, ar, SidePath(w->storyFolder, i, "itm"), &damaged);
  if (!damaged.empty()) return damagedError();
  StoryWorld_ReadCombatSpriteOffsets(w);
  return 1;
}

void StoryWorld_LoadStoryFilesOrDie(StoryWorld* world, const char* folder) {
  StoryLoadError err;
  if (StoryWorld_LoadStoryFiles(world, folder, &err)) return;
  if (err.what.rfind("cannot be opened", 0) == 0) FatalFileError(NarrowToWide(err.file));
  plat::MessageBox(NarrowToWide("The story file\n" + err.file + "\nis damaged: " + err.what +
                                "\nexiting application."),
                   u"Error", plat::MB_OK_ | plat::MB_ICONHAND_);
  plat::Exit(1);
}

void StoryWorld_ReadCombatSpriteOffsets(StoryWorld* w) {
  IniFile ini;
  IniFile_Init(&ini);
  if (IniFile_Load(&ini, u"combat\\monsters\\combatspr.ini")) {
    for (uint32_t i = 0; IniFile_HasValue(&ini, "SPR", "COMBATSPRITES", i, 0); ++i) {
      const char* name = IniFile_GetString(&ini, "", "SPR", "COMBATSPRITES", i, 0);
      int32_t x = IniFile_GetInt(&ini, 0, "SPR", "COMBATSPRITES", i, 1);
      int32_t y = IniFile_GetInt(&ini, 0, "SPR", "COMBATSPRITES", i, 2);
      for (auto& m : w->monsters) {
        if (m->pCombatSpriteName && name && std::string(m->pCombatSpriteName) == name) {
          m->nCombatSprX = x;
          m->nCombatSprY = y;
        }
      }
    }
  }
  IniFile_Destroy(&ini);
}

void StoryWorld_LoadLevelTriggers(StoryWorld* w, uint32_t level_uid) {
  RecordArchive ar;
  const std::string path = TriggerPath(w->storyFolder, level_uid);
  if (!ar.OpenRead(path.c_str())) {
    // A level without a trigger file has no triggers. One whose file is there but holds
    // no record archive (an emptied one, say) has none either, but the file is named,
    // once: the level is entered again and again.
    std::vector<uint8_t> bytes;
    std::string why;
    if (StoryReadFile(path, bytes)) why = bytes.empty() ? "is empty" : "holds no record archive";
    else if (FileFaultNoted(NarrowToWide(path))) why = "is damaged in the data pack";
    if (!why.empty())
      NoticeDataFileOnce(path, "trigger file " + plat::Utf8(plat::QuoteName(NarrowToWide(path))) + " " + why +
                                   ": the level has no triggers");
    return;
  }
  ar.context = w;
  uint32_t count = ar.ReadU32Alt("count");
  for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
    auto t = std::make_unique<MS_TRIGGER>();
    MS_TRIGGER_Read(t.get(), ar);
    if (ar.Failed()) break;
    if (StoryWorld_FindByUid(w, t->UID, RecordKind::Trigger)) continue;  // the first one stays
    UidRegistry_Register(w, t.get(), t->UID, RecordKind::Trigger);
    w->triggers.push_back(std::move(t));
  }
  if (ar.Failed()) LogSkipped(ar);
  ar.Close();
}

void StoryWorld_ClearNpcs(StoryWorld* w) {
  if (w->model) w->model->ClearNpcInstances(*w);
  w->npcInstances.clear();
  // Characters kept in "story.rpg" cannot be read again, so only side-file characters go.
  if (!w->npcsSplit) return;
  while (!w->npcs.empty()) {
    StoryWorld_Unregister(w, w->npcs.back().get());
    w->npcs.pop_back();
  }
}

void StoryWorld_SpawnLevelNpcs(StoryWorld* w, uint32_t level_uid) {
  if (!w->model) return;
  for (size_t i = 0; i < w->placements.size(); ++i) {
    NpcPlacement p = w->placements[i];
    if (p.LevelUID != level_uid || p.OrigPosX == 9999) continue;
    M_NPC* npc = StoryWorld_FindNpcByUid(w, p.UID);
    StoryRecord* level = StoryWorld_FindLevelByUid(w, level_uid);
    if (npc && level) w->model->SpawnNpc(*w, npc, level, p);
  }
}
