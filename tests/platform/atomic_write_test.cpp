// The atomic whole-file write where it cannot succeed, for root as for anyone, and the
// removal of the temporary files an interrupted write leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = plat::ProgramFolder();
    root_ = fs::path(::testing::TempDir()) / "atomic_write";
    fs::remove_all(root_);
    fs::create_directories(root_);
    plat::SetProgramFolder(root_.string());
  }
  void TearDown() override { plat::SetProgramFolder(old_); }
  size_t Entries(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) { (void)e; ++n; }
    return n;
  }
  std::string old_;
  fs::path root_;
};

// A folder on the way that is a plain file, or a file to replace that is a folder with
// something in it: no permission bit is involved, so root fails the same way.
TEST_F(AtomicWrite, FailsWhereTheFolderIsAFileOrTheFileAFolder) {
  Write(root_ / "savegame", "a file, not a folder");
  EXPECT_EQ(plat::WriteFileAtomic(u"savegame\\save1.dat", "x", 1), plat::WriteResult::kFailed);
  EXPECT_EQ(Read(root_ / "savegame"), "a file, not a folder");

  fs::create_directories(root_ / "saves" / "save1.dat" / "inside");
  EXPECT_EQ(plat::WriteFileAtomic(u"saves\\save1.dat", "x", 1), plat::WriteResult::kFailed);
  EXPECT_TRUE(fs::is_directory(root_ / "saves" / "save1.dat" / "inside"));
  EXPECT_EQ(Entries(root_ / "saves"), 1u);  // no temporary left beside it

  fs::create_directories(root_ / "settings.ini" / "inside");
  EXPECT_EQ(plat::WriteFileAtomic(u"settings.ini", "x", 1), plat::WriteResult::kFailed);
  EXPECT_TRUE(fs::is_directory(root_ / "settings.ini" / "inside"));
}

// The folder flush after the rename fails: the new file is in place and nothing is left
// beside it, and the write says that the system did not confirm it is on disk.
TEST_F(AtomicWrite, AFailedFolderFlushAfterTheRenameIsToldApart) {
  ASSERT_EQ(plat::WriteFileAtomic(u"save1.dat", "old", 3), plat::WriteResult::kWritten);
  plat::InjectFolderSyncFailures(1);
  EXPECT_EQ(plat::WriteFileAtomic(u"save1.dat", "new", 3), plat::WriteResult::kUnconfirmed);
  EXPECT_EQ(Read(root_ / "save1.dat"), "new");
  EXPECT_EQ(Entries(root_), 1u);
  EXPECT_EQ(plat::WriteFileAtomic(u"save1.dat", "newer", 5), plat::WriteResult::kWritten);
  EXPECT_EQ(Read(root_ / "save1.dat"), "newer");
}

TEST_F(AtomicWrite, StaleTemporariesOfOurOwnFilesGoAndNothingElse) {
  const fs::path f = root_ / "savegame";
  fs::create_directories(f);
  Write(f / ".save1.dat.granary-Ab3dE9", "half");
  Write(f / ".SAVE1.DAT.granary-zZ09aA", "half");
  const std::vector<std::string> kept = {
      "save1.dat",                   // the save itself
      "save1.dat.Ab3dE9",            // the older form: as likely a copy of the player's
      "save1.dat.backup",            // six letters
      "save1.dat.granary-Ab3dE9",    // no leading dot
      ".save1.dat.granary-Ab3d_9",   // not a letter or digit
      ".save1.dat.granary-Ab3dE99",  // seven characters
      ".save1.dat.granary-Ab3dE",    // five
      ".save1.dat.Granary-Ab3dE9",   // the marker in another case
      ".save1.dat-granary-Ab3dE9",   // without its dot
      "..granary-Ab3dE9",            // for no file
      ".other.dat.granary-Ab3dE9",   // not our file
  };
  for (const std::string& name : kept) Write(f / name, "someone's");
  Write(root_ / "outside.txt", "a link's target");
  fs::create_symlink(root_ / "outside.txt", f / ".save2.dat.granary-Ab3dE9");
  fs::create_directories(f / ".save3.dat.granary-Ab3dE9");
  auto ours = [](std::string_view name) {
    std::string low(name);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return low == "save1.dat" || low == "save2.dat" || low == "save3.dat";
  };
  std::vector<std::string> removed = plat::RemoveStaleTemporaries(u"SaveGame", ours);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".SAVE1.DAT.granary-zZ09aA", ".save1.dat.granary-Ab3dE9"}));
  for (const std::string& name : kept) EXPECT_EQ(Read(f / name), "someone's") << name;
  EXPECT_TRUE(fs::is_symlink(f / ".save2.dat.granary-Ab3dE9"));  // a link is never ours
  EXPECT_EQ(Read(root_ / "outside.txt"), "a link's target");
  EXPECT_TRUE(fs::is_directory(f / ".save3.dat.granary-Ab3dE9"));
  // The mapper sees the folder as it is now.
  EXPECT_FALSE(plat::FileExists(u"savegame/.save1.dat.granary-zZ09aA"));
  EXPECT_TRUE(plat::RemoveStaleTemporaries(u"nofolder", ours).empty());
}

}  // namespace
