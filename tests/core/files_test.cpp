// The device path mapper and the atomic whole-file write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core_fixture.h"
#include "platform/files.h"

namespace {

using coretest::ReadNative;
using coretest::WriteNative;

class Files : public coretest::TempFolders {
 protected:
  std::string Map(std::u16string_view name, uint32_t flags = plat::MAP_DEFAULT) {
    std::string native;
    return plat::MapPath(name, &native, flags) ? native : std::string("<refused>");
  }
  std::string P(const std::string& rel) { return (program_ / rel).string(); }
};

TEST_F(Files, ComponentsResolveIgnoringCaseWithEitherSeparator) {
  WriteNative(program_ / "Screens" / "End2.bmp", "x");
  WriteNative(program_ / "story" / "Story.RPG", "y");
  struct { const char16_t* name; std::string want; } cases[] = {
      {u"screens\\end2.bmp", P("Screens/End2.bmp")},
      {u"screens/End2.bmp", P("Screens/End2.bmp")},
      {u"SCREENS\\\\END2.BMP", P("Screens/End2.bmp")},
      {u"./story/story.rpg", P("story/Story.RPG")},
      {u"story/new.txt", P("story/new.txt")},          // not there yet: kept as given
      {u"nofolder/x.txt", "<refused>"},                 // a missing folder on the way
      {u"..\\secret.txt", "<refused>"},
      {u"story/../../x", "<refused>"},
  };
  for (auto& c : cases) EXPECT_EQ(Map(c.name), c.want) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

TEST_F(Files, AnExactSpellingWinsOverAnotherCase) {
  WriteNative(program_ / "a.txt", "lower");
  WriteNative(program_ / "A.txt", "upper");
  EXPECT_EQ(Map(u"A.txt"), P("A.txt"));
  EXPECT_EQ(Map(u"a.txt"), P("a.txt"));
  EXPECT_EQ(Map(u"a.TXT"), P("A.txt"));  // several other spellings: the smallest name
}

TEST_F(Files, RootedNamesMapIntoTheDeviceRoot) {
  EXPECT_EQ(Map(u"\\crash.txt"), (device_ / "crash.txt").string());
  std::filesystem::create_directories(device_ / "Windows");
  WriteNative(device_ / "Windows" / "touch.dll", "");
  EXPECT_EQ(Map(u"/windows/TOUCH.dll"), (device_ / "Windows" / "touch.dll").string());
  // The device root is not the program folder: two crash files stay apart.
  std::FILE* a = plat::OpenFile(u"\\crash.txt", "w");
  ASSERT_NE(a, nullptr);
  std::fputs("device", a);
  std::fclose(a);
  std::FILE* b = plat::OpenFile(u"crash.txt", "w");
  ASSERT_NE(b, nullptr);
  std::fputs("program", b);
  std::fclose(b);
  EXPECT_EQ(ReadNative(device_ / "crash.txt"), "device");
  EXPECT_EQ(ReadNative(program_ / "crash.txt"), "program");
  // A full path in the program folder stays there; from data, other absolute names are refused.
  std::string crash = P("crash.txt");
  std::u16string full(crash.begin(), crash.end());
  EXPECT_EQ(Map(full, plat::MAP_DATA), P("crash.txt"));
  EXPECT_EQ(Map(u"/etc/passwd", plat::MAP_DATA), "<refused>");
  EXPECT_EQ(Map(u"\\crash.txt", plat::MAP_DATA), "<refused>");
}

TEST_F(Files, ListingsRefreshAfterOurOwnWrites) {
  std::filesystem::create_directories(program_ / "SaveGame");
  EXPECT_FALSE(plat::FileExists(u"savegame/io.ini"));  // caches the folder's listing
  ASSERT_EQ(plat::WriteFileAtomic(u"savegame\\IO.INI", "a", 1), plat::WriteResult::kWritten);
  EXPECT_TRUE(plat::FileExists(u"savegame/io.ini"));
  EXPECT_EQ(ReadNative(program_ / "SaveGame" / "IO.INI"), "a");
  // A file made behind our back with its exact name is still found.
  WriteNative(program_ / "SaveGame" / "late.dat", "l");
  EXPECT_TRUE(plat::FileExists(u"savegame/late.dat"));
  EXPECT_TRUE(plat::CreateDirectory(u"NewFolder"));
  EXPECT_TRUE(plat::CreateDirectory(u"newfolder"));  // already there
  EXPECT_TRUE(std::filesystem::is_directory(program_ / "NewFolder"));
  EXPECT_TRUE(plat::DeleteFile(u"savegame/io.ini"));
  EXPECT_FALSE(plat::FileExists(u"savegame/io.ini"));
}

TEST_F(Files, AtomicWriteReplacesWholeOrNotAtAll) {
  ASSERT_EQ(plat::WriteFileAtomic(u"save1.dat", "old contents", 12), plat::WriteResult::kWritten);
  EXPECT_EQ(ReadNative(program_ / "save1.dat"), "old contents");
  // A failure just before the rename leaves the old file and no temporary behind.
  plat::InjectAtomicWriteFailures(1);
  EXPECT_EQ(plat::WriteFileAtomic(u"save1.dat", "new", 3), plat::WriteResult::kFailed);
  EXPECT_EQ(ReadNative(program_ / "save1.dat"), "old contents");
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(program_)) { (void)e; ++files; }
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(plat::WriteFileAtomic(u"save1.dat", "new", 3), plat::WriteResult::kWritten);
  EXPECT_EQ(ReadNative(program_ / "save1.dat"), "new");
  EXPECT_EQ(plat::WriteFileAtomic(u"empty.dat", "", 0), plat::WriteResult::kWritten);
  EXPECT_EQ(std::filesystem::file_size(program_ / "empty.dat"), 0u);
  // No folder to write into, or a refused name: failure.
  EXPECT_EQ(plat::WriteFileAtomic(u"missing/save.dat", "x", 1), plat::WriteResult::kFailed);
  EXPECT_EQ(plat::WriteFileAtomic(u"../save.dat", "x", 1), plat::WriteResult::kFailed);
}

TEST_F(Files, AtomicWriteIntoAReadOnlyFolderFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  ASSERT_EQ(plat::WriteFileAtomic(u"keep.dat", "kept", 4), plat::WriteResult::kWritten);
  std::filesystem::permissions(program_, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  EXPECT_EQ(plat::WriteFileAtomic(u"keep.dat", "lost", 4), plat::WriteResult::kFailed);
  std::filesystem::permissions(program_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(ReadNative(program_ / "keep.dat"), "kept");
}

}  // namespace
