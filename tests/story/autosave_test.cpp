// The story's own autosave (script action 531, the same save a change of region and the end
// of a scripted scene make): an unreadable autosave slot is kept aside before the new save
// takes its place, and a save that cannot be written says so and is counted.
#include <gtest/gtest.h>

#include <string>

#include "core/memsource.h"
#include "platform/services.h"
#include "story/actions.h"
#include "story/save_game.h"
#include "story/story_io.h"
#include "story/script_fixture.h"

namespace {

using namespace script_fixture;

int RunAutosaveAction(ScriptWorld& w) {
  M_ACTION a;
  a.sActionType = 531;
  return ExecuteAction(&w.host, &w.world, &a);
}

// A save game's bytes as the format lays them out: magic, then every count 0, a hero block
// that ends at once (BV 0), play time 4000, bonuses 0, difficulty 2.
std::string TinySave() {
  Bytes b;
  b.u8(0x23).u16(0).u16(0).u16(0).u8(0).u16(0).u16(0).u32(4000);
  for (int i = 0; i < 5; ++i) b.u32(0);
  b.u32(2);
  return std::string(b.b.begin(), b.b.end());
}

TEST(Autosave, AnUnreadableAutosaveSlotIsKeptAsideBeforeTheNewSaveReplacesIt) {
  struct Case {
    const char* name;
    std::string there;        // the autosave slot before
    std::string aside_before;  // "save6.damaged.dat" before ("" for none)
    const char16_t* kept_in;   // where the old bytes are afterwards
  };
  const std::string cut = TinySave().substr(0, 9);
  const Case cases[] = {
      {"cut", cut, "", u"savegame\\save6.damaged.dat"},
      {"foreign", "PK\x03\x04 not a save", "", u"savegame\\save6.damaged.dat"},
      {"second damage", cut, "an earlier damaged copy", u"savegame\\save6.damaged2.dat"},
      {"the same damage again", cut, cut, u"savegame\\save6.damaged.dat"},
      {"a readable save", TinySave(), "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem mfs;
    ScriptWorld w;
    mfs.Add(u"savegame\\save6.dat", c.there);
    if (!c.aside_before.empty()) mfs.Add(u"savegame\\save6.damaged.dat", c.aside_before);
    RunAutosaveAction(w);
    const std::string* now = mfs.source->Find(u"savegame\\save6.dat");
    ASSERT_NE(now, nullptr);
    SaveGameData d;
    RecordArchive ar;
    ASSERT_EQ(ar.OpenReadBytes(std::vector<uint8_t>(now->begin(), now->end())), 1);
    EXPECT_TRUE(SaveGame_Parse(ar, d));
    if (c.kept_in != nullptr) {
      const std::string* kept = mfs.source->Find(c.kept_in);
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(*kept, c.there);
    } else {
      EXPECT_EQ(mfs.source->Find(u"savegame\\save6.damaged.dat"), nullptr);
    }
    if (!c.aside_before.empty()) {
      EXPECT_EQ(*mfs.source->Find(u"savegame\\save6.damaged.dat"), c.aside_before);
    }
    EXPECT_NE(mfs.source->Find(u"savegame\\autoio.ini"), nullptr);
  }
}

// Writes that fail: of the save, of its slot line, or of the copy that would keep an
// unreadable save (then the unreadable file must stay as it is).
TEST(Autosave, AFailedAutosaveShowsAMessageCountsAndLeavesTheOldFiles) {
  struct Case {
    const char* name;
    const char* failing;  // the one path whose write fails
    std::string there;
    const char* said;
  };
  const Case cases[] = {
      {"save", "savegame\\save6.dat", TinySave(), "The autosave could not be written to savegame\\save6.dat"},
      {"slot line", "savegame\\autoio.ini", TinySave(), "The autosave slot list savegame\\autoio.ini could not be written"},
      {"copy aside", "savegame\\save6.damaged.dat", "damaged", "savegame\\save6.dat cannot be read and could not be kept aside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem mfs;
    ScriptWorld w;
    mfs.Add(u"savegame\\save6.dat", c.there);
    mfs.Add(u"savegame\\autoio.ini", "old slot line");
    static const char* failing = nullptr;
    failing = c.failing;
    StoryFileHooks h = StoryFiles();
    h.write = [](const std::string& path, const void* data, size_t size) {
      if (path == failing) return false;
      return FileSystem_WriteWholeFile(g_fileSystem, std::u16string(path.begin(), path.end()), data,
                                       static_cast<uint32_t>(size), 0) == 0;
    };
    const StoryFileHooks old = SetStoryFileHooks(h);
    plat::ClearRecordedMessageBoxes();
    const int32_t failures = SaveFiles_WriteFailures();
    RunAutosaveAction(w);
    SetStoryFileHooks(old);
    EXPECT_EQ(SaveFiles_WriteFailures(), failures + 1);
    ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
    const std::u16string& text = plat::RecordedMessageBoxes()[0].text;
    EXPECT_NE(std::string(text.begin(), text.end()).find(c.said), std::string::npos);
    if (std::string(c.failing) != "savegame\\autoio.ini") {
      EXPECT_EQ(*mfs.source->Find(u"savegame\\save6.dat"), c.there);
    }
    EXPECT_EQ(*mfs.source->Find(u"savegame\\autoio.ini"), "old slot line");
  }
}

}  // namespace
