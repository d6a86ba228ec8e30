// "Story\\tileparams.ini": entries by line and position, signed bytes, comments, missing
// sections and files, bounded reads, and loading through the story loader.
#include <gtest/gtest.h>

#include "core/memsource.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "world/mapblock.h"
#include "world/region.h"
#include "world/story_fixture.h"

namespace {

// Directory hook that reports success and does nothing; StoryLoadingReadsThem installs it so
// loading makes no folders.
bool NoDir(const std::string&) { return true; }

// The global g_tileParams is reset before and after each test, so no test sees values loaded or
// set by another.
struct TileParamsFile : ::testing::Test {
  MemoryFileSystem mfs;
  void SetUp() override { g_tileParams = TileParams{}; }
  void TearDown() override { g_tileParams = TileParams{}; }
};

// Each Param line that is not a comment fills ten entries: the n-th such line of a section,
// counting from 0, supplies indices n*10 to n*10+9, and a short line leaves the rest of its ten at
// 0. The "; 50" comment does not count, so the last [objs] line fills 50 to 59.
const char kParams[] =
    "; drawing and obstacle rules\r\n"
    "[Backgr]\r\n"
    "; 0\r\n"
    "Param = 0, 1, 0, 200, 0, 0, 0, 0, 0, 7\r\n"
    "Param = 5, 6\r\n"
    "[objs]\r\n"
    "Param = 0, 1, 2, 3, 4, 0, 0, 0, 0, 0\r\n"
    "Param = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n"
    "Param = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n"
    "Param = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n"
    "Param = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n"
    "; 50\r\n"
    "Param = 9, -1, 127, 128, 255, 256, 0, 0, 0, 0\r\n"
    "[Trees]\r\n"
    "Param = 0, 0, 1\r\n"
    "Param = 0\r\n"
    "Param = 0\r\n"
    "Param = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\r\n"
    "[AnimObjs]\r\n"
    "Param = 0, 2\r\n"
    "[Walls]\r\n"
    "Param = 0, 0, 0, 0, 2\r\n";

TEST_F(TileParamsFile, EntriesComeFromLineAndPosition) {
  mfs.Add(u"Story/tileparams.ini", kParams);
  ASSERT_TRUE(TileParams_Load(nullptr));
  const TileParams& t = g_tileParams;
  // Numbers keep their low byte read as signed: 200, 128, 255 and 256 give -56, -128, -1 and 0.
  // The fourth [Trees] line starts at 30, and only 30 and 31 land before the table ends.
  struct Case {
    const int8_t* table;
    int index;
    int8_t value;
  } cases[] = {
      {t.Backgr, 1, 1},      {t.Backgr, 3, -56},  // 200 kept as a signed byte
      {t.Backgr, 9, 7},      {t.Backgr, 10, 5},     {t.Backgr, 11, 6},
      {t.Backgr, 12, 0},     {t.Backgr, 20, 0},      // short and missing lines give 0
      {t.Objs, 2, 2},        {t.Objs, 4, 4},         // section names ignore case
      {t.Objs, 50, 9},       {t.Objs, 51, -1},       // comment lines do not count
      {t.Objs, 52, 127},     {t.Objs, 53, -128},     {t.Objs, 54, -1}, {t.Objs, 55, 0},
      {t.Trees, 2, 1},       {t.Trees, 30, 1},       {t.Trees, 31, 2},  // cut at the table end
      {t.AnimObjs, 1, 2},    {t.Walls, 4, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table[c.index], c.value) << c.index;
  // kParams has no [Walls16] or [Tiles] section, so these tables keep their zeros.
  for (int8_t v : t.Walls16) EXPECT_EQ(v, 0);  // a section the file lacks
  for (int8_t v : t.Tiles) EXPECT_EQ(v, 0);
}

// A load that cannot find the file returns false and leaves every entry 0 instead of keeping the
// values of the load before it.
TEST_F(TileParamsFile, MissingFileLeavesEveryEntryZero) {
  mfs.Add(u"Story/tileparams.ini", kParams);
  ASSERT_TRUE(TileParams_Load(nullptr));
  mfs.source->Remove(u"Story/tileparams.ini");
  EXPECT_FALSE(TileParams_Load(nullptr));
  for (int8_t v : g_tileParams.Backgr) EXPECT_EQ(v, 0);
  for (int8_t v : g_tileParams.Objs) EXPECT_EQ(v, 0);
  for (int8_t v : g_tileParams.Trees) EXPECT_EQ(v, 0);
}

// With every table filled with 1, a 0 marks an index the accessor refuses: Background reads up to
// 63, Wall up to 640, Object up to 832, AnimObject up to 31, Tree stops before 32, and far larger
// values read 0.
TEST_F(TileParamsFile, CellValuesOutsideATableReadZero) {
  for (int8_t& v : g_tileParams.Backgr) v = 1;
  for (int8_t& v : g_tileParams.Objs) v = 1;
  for (int8_t& v : g_tileParams.Walls) v = 1;
  for (int8_t& v : g_tileParams.AnimObjs) v = 1;
  for (int8_t& v : g_tileParams.Trees) v = 1;
  const TileParams& t = g_tileParams;
  EXPECT_EQ(t.Background(63), 1);
  EXPECT_EQ(t.Background(64), 0);
  EXPECT_EQ(t.Background(255), 0);
  EXPECT_EQ(t.Wall(640), 1);
  EXPECT_EQ(t.Wall(641), 0);
  EXPECT_EQ(t.Wall(0x3FFFFFFF), 0);
  EXPECT_EQ(t.Object(832), 1);
  EXPECT_EQ(t.Object(833), 0);
  EXPECT_EQ(t.Object(65535), 0);
  EXPECT_EQ(t.AnimObject(31), 1);
  EXPECT_EQ(t.AnimObject(32), 0);
  EXPECT_EQ(t.Tree(32), 0);
}

// The file name uses a backslash and other letter case than the "Story" given to the loader, and
// its lines end in bare \n; the checked entries are the values this file holds.
TEST_F(TileParamsFile, StoryLoadingReadsThem) {
  StoryFileHooks h;
  h.make_dir = NoDir;
  StoryFileHooks old = SetStoryFileHooks(h);
  MountFixtureStory(mfs);
  mfs.Add(u"story\\TILEPARAMS.ini", "[Backgr]\nParam = 0, 1, 1\n[Objs]\nParam = 0, 2\n");
  auto w = std::make_unique<StoryWorld>(0, RegionWorldModel());
  StoryLoadError err;
  EXPECT_EQ(StoryWorld_LoadStoryFiles(w.get(), "Story", &err), 1) << err.file << ": " << err.what;
  EXPECT_EQ(g_tileParams.Backgr[2], 1);
  EXPECT_EQ(g_tileParams.Objs[1], 2);
  SetStoryFileHooks(old);
}

}  // namespace
