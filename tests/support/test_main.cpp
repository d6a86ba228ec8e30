#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// Every test program works in a scratch folder of its own, so two test programs (or two
// runs of one, such as a build's normal and forced-scalar runs) never share the fixed
// folder names the tests make under ::testing::TempDir(). Child processes of death tests
// inherit the folder through the environment; only the process that made it removes it.
int main(int argc, char** argv) {
  std::string own;
  const char* set = std::getenv("TEST_TMPDIR");
  if (set == nullptr || set[0] == '\0') {
    std::string base = std::filesystem::temp_directory_path().string() + "/granary_tests_XXXXXX";
    if (mkdtemp(base.data()) == nullptr) {
      std::perror("cannot make a scratch folder for the tests");
      return 1;
    }
    own = base;
    setenv("TEST_TMPDIR", own.c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (!own.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(own, ec);
  }
  return rc;
}
