/*
 * Tests the story world's shared services: the UID registry, the interned string arena, the world
 * random sequence, item info text, the settings file and the fired-trigger lists. Each test builds
 * its own StoryWorld. The arena test clears the arena before and after it runs. The settings tests
 * work through an in-memory file system or swapped file hooks, so no real file is touched.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/mem.h"
#include "core/memsource.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "story/string_arena.h"

namespace {

TEST(UidRegistry, DuplicatesKindsAndRemovalByObject) {
  StoryWorld w;
  MS_FLAG flag_a, flag_b;
  M_ITEM item;
  // Registering writes the UID into the object, so flag_a.UID reads 7. The plain lookup returns
  // the earliest entry of any kind, while the typed lookups skip entries of other kinds.
  UidRegistry_Register(&w, &item, 7, RecordKind::Item);
  UidRegistry_Register(&w, &flag_a, 7, RecordKind::Flag);
  UidRegistry_Register(&w, &flag_b, 7, RecordKind::Flag);
  EXPECT_EQ(flag_a.UID, 7u);
  EXPECT_EQ(StoryWorld_FindByUid(&w, 7), &item);            // first registered wins
  EXPECT_EQ(StoryWorld_FindFlagByUid(&w, 7), &flag_a);      // never the item of the same UID
  EXPECT_EQ(StoryWorld_FindItemByUid(&w, 7), &item);
  // Removal is by object pointer, not by UID, so flag_b, the next flag with UID 7, becomes the one
  // found.
  StoryWorld_Unregister(&w, &flag_a);                       // the object itself goes
  EXPECT_EQ(StoryWorld_FindFlagByUid(&w, 7), &flag_b);
  EXPECT_EQ(StoryWorld_FindItemByUid(&w, 7), &item);
  EXPECT_EQ(StoryWorld_FindByUid(&w, 8), nullptr);
}

TEST(StringArena, FirstFitChunksDedupAndLongTexts) {
  // Destroying first makes the stats below count only this test's texts.
  StringArena_Destroy();
  std::string big(16000, 'a');
  const char* a = StringArena_InternCopy(big.c_str());
  std::string big2(1000, 'b');
  const char* b = StringArena_InternCopy(big2.c_str());  // does not fit: a second chunk
  const char* c = StringArena_InternCopy("small");      // fits in the first chunk
  StringArenaStats s = StringArena_Stats();
  ASSERT_EQ(s.chunks, 2u);
  // Each used count includes the terminating zero: 16000+1 for the first text, then 5+1 for
  // "small", which is placed right after it.
  EXPECT_EQ(s.used[0], 16001u + 6u);
  EXPECT_EQ(s.used[1], 1001u);
  EXPECT_EQ(c, a + 16001);
  EXPECT_EQ(StringArena_InternCopy("small"), c);  // the same text again is not copied again
  // Interning compares content, so a fresh copy of big2 returns the existing text and the second
  // chunk does not grow.
  EXPECT_EQ(StringArena_Intern(StrDup(big2.c_str())), b);
  EXPECT_EQ(StringArena_Stats().used[1], 1001u);
  std::string huge(40000, 'z');
  const char* h = StringArena_InternCopy(huge.c_str());
  EXPECT_EQ(std::string(h), huge);
  EXPECT_EQ(StringArena_Intern(nullptr), nullptr);
  StringArena_Destroy();
}

TEST(StoryWorld, WorldRandomSequence) {
  StoryWorld w(0);
  // A zero seed moves to 2531011 on the first call, and 2531011 divided by 65536 gives the 38
  // returned.
  EXPECT_EQ(WorldRandom(&w), 38);
  EXPECT_EQ(w.seed, 2531011u);
  EXPECT_EQ(WorldRandom(&w), 7719);
}

TEST(StoryWorld, ItemInfoTextByGroupType) {
  StoryWorld w;
  struct Row { uint32_t type; uint16_t effect, elemental, knowledge, usage; uint32_t uses; const char* want; };
  Row rows[] = {
      {1, 12, 1, 0, 40, 0, "Att: 12   Type: Prcg   Usg: 40"},
      {1, 12, 9, 0, 40, 3, "Att: 12   Type: ?   Usg: 3"},
      {2, 5, 2, 7, 10, 0, "Eff: 5   Type: Water   Aim: 7   Usg: 10"},
      {3, 20, 0, 0, 5, 2, "Eff: +20   Usg: 2"},
      {5, 4, 0, 0, 9, 0, "Def: +4   Usg: 9"},
      {6, 0, 0, 0, 1000, 0, " "},
      {9, 0, 0, 0, 1, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    auto g = std::make_unique<M_ITEMGROUP>();
    g->Type = r.type;
    auto it = std::make_unique<M_ITEM>();
    it->Effect = r.effect; it->Elemental = r.elemental; it->Knowledge = r.knowledge; it->Usage = r.usage;
    // The group's Type picks the format, and a nonzero uses argument is printed in place of Usage,
    // as in the second row.
    UidRegistry_Register(&w, it.get(), 0x301, RecordKind::Item);
    g->lItems.push_back(std::move(it));
    w.itemGroups.push_back(std::move(g));
    char* text = StoryWorld_ItemInfoText(&w, 0x301, r.uses);
    EXPECT_STREQ(text, r.want);
    MemFree(text);
    // Both lists are cleared each round so UID 0x301 finds only this row's item.
    w.UidRegistry.clear();
    w.itemGroups.clear();
  }
  char* none = StoryWorld_ItemInfoText(&w, 0x999, 0);
  EXPECT_STREQ(none, "");
  MemFree(none);
}

TEST(StoryWorld, SettingsReadWithDefaultsAndWrittenExactly) {
  MemoryFileSystem mfs;
  // Only three keys are present, so the others keep their defaults. SndQuality changes from 0 to 2
  // on load even though the file never names it.
  mfs.Add(u"settings.ini", "[SETTINGS]\nMusicVol = 0\nSoundVol = 3\nCombatHelp = 1\n");
  StoryWorld w;
  EXPECT_EQ(w.SndQuality, 0);
  StoryWorld_LoadSettings(&w);
  EXPECT_EQ(w.MusicVol, 0);
  EXPECT_EQ(w.SoundVol, 3);
  EXPECT_EQ(w.SndQuality, 2);
  EXPECT_EQ(w.GfxQuality, 1);
  EXPECT_EQ(w.Brightness, 0);
  EXPECT_EQ(w.CombatHelp, 1);
  ASSERT_EQ(StoryWorld_SaveSettings(&w), plat::WriteResult::kWritten);
  const std::string* saved = mfs.source->Find(u"settings.ini");
  ASSERT_NE(saved, nullptr);
  // Saving writes all ten keys in a fixed order, including those the file lacked.
  EXPECT_EQ(*saved,
            "[SETTINGS]\nMusicVol = 0\nSoundVol = 3\nSndQuality = 2\nGfxQuality = 1\n"
            "Brightness = 0\nWeatherFx = 1\nAutoHeal = 1\nAutoEquip = 1\nCombatHelp = 1\n");
}

// A write hook that reports every write as failed.
bool FailingWrite(const std::string&, const void*, size_t) { return false; }

TEST(StoryWorld, SettingsWriteFailureIsReported) {
  MemoryFileSystem mfs;
  StoryFileHooks hooks;
  hooks.write = FailingWrite;
  StoryFileHooks old = SetStoryFileHooks(hooks);
  StoryWorld w;
  EXPECT_EQ(StoryWorld_SaveSettings(&w), plat::WriteResult::kFailed);
  // The old hooks are put back so later tests write normally again.
  SetStoryFileHooks(old);
}

TEST(StoryWorld, TriggerFiredLists) {
  StoryWorld w;
  for (uint32_t uid : {1u, 2u, 3u}) {
    w.triggers.push_back(std::make_unique<MS_TRIGGER>());
    UidRegistry_Register(&w, w.triggers.back().get(), uid, RecordKind::Trigger);
  }
  w.triggers[0]->bFired = 1;
  w.triggers[2]->bFired = 1;
  StoryWorld_CollectFiredTriggers(&w);
  // Collecting twice still lists each fired trigger once, in list order.
  StoryWorld_CollectFiredTriggers(&w);
  EXPECT_EQ(w.firedTriggers, (std::vector<uint32_t>{1, 3}));
  for (auto& t : w.triggers) t->bFired = 0;
  // Marking sets bFired again from the collected UIDs, so trigger 2 stays 0.
  StoryWorld_MarkFiredTriggers(&w);
  EXPECT_EQ(w.triggers[0]->bFired, 1);
  EXPECT_EQ(w.triggers[1]->bFired, 0);
  StoryWorld_DeleteAllTriggers(&w);
  EXPECT_TRUE(w.triggers.empty());
  EXPECT_TRUE(w.UidRegistry.empty());
}

}  // namespace
