#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder (not below it).
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

// ctest's own lists of the tests in each program, written beside the programs when a
// run starts.
bool MadeByCtest(const std::string& name) {
  const auto ends = [&](const char* tail) {
    const std::string t = tail;
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
  };
  return ends("_tests.cmake") || ends("_include.cmake");
}

}  // namespace

// Every test program works in a scratch folder of its own, so two test programs (or two
// runs of one, such as a build's normal and forced-scalar runs) never share the fixed
// folder names the tests make under ::testing::TempDir() or the system's temporary
// folder. The scratch folder holds the working folder, the program folder and the device
// root as well: whatever a test writes without naming a folder of its own (an error file,
// a save folder) lands there and not beside the test programs. Child processes (death
// tests, the game started by a test) inherit the folder through the environment; only the
// process that made it removes it.
//
// A test program that leaves a new file or folder beside itself fails, naming it.
int main(int argc, char** argv) {
  std::string own;
  const char* set = std::getenv("TEST_TMPDIR");
  if (set == nullptr || set[0] == '\0') {
    std::string base = fs::temp_directory_path().string() + "/granary_tests_XXXXXX";
    if (mkdtemp(base.data()) == nullptr) {
      std::perror("cannot make a scratch folder for the tests");
      return 1;
    }
    own = base;
    setenv("TEST_TMPDIR", own.c_str(), 1);
  }
  const fs::path scratch = std::getenv("TEST_TMPDIR");
  setenv("TMPDIR", scratch.c_str(), 1);
  const fs::path work = scratch / "working_folder", program = scratch / "program_folder",
                 device = scratch / "device_root";
  std::error_code ec;
  for (const fs::path& dir : {work, program, device}) fs::create_directories(dir, ec);
  if (ec || chdir(work.c_str()) != 0) {
    std::fprintf(stderr, "cannot prepare the scratch folder %s\n", scratch.c_str());
    return 1;
  }
  plat::SetProgramFolder(program.string());
  plat::SetDeviceRoot(device.string());

  const fs::path beside = plat::ExecutableFolder();
  const std::set<std::string> before = Names(beside);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  for (const std::string& name : Names(beside)) {
    if (before.count(name) != 0 || MadeByCtest(name)) continue;
    std::fprintf(stderr,
                 "left behind beside the test programs while this one ran (by it, or by a test program "
                 "running at the same time): %s\n",
                 (beside / name).c_str());
    rc = 1;
  }
  if (!own.empty()) fs::remove_all(own, ec);
  return rc;
}
