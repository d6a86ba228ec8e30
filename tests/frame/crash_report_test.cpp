// Crash files: the crash-log line, the report block, and a fault inside a window
// procedure ending the program with both files written and exit code 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/crash.h"
#include "platform/files.h"
#include "platform/window.h"

namespace {

// Returns the file's bytes, or an empty string when the file cannot be opened.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class CrashTest : public ::testing::Test {
 protected:
  // Each test gets its own folders; both are set before Crash_PreparePaths, so the crash files
  // that the assertions read land in prog and root.
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "granary_crash_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    prog = dir + "/prog";
    root = dir + "/root";
    ASSERT_EQ(system(("mkdir -p " + prog + " " + root).c_str()), 0);
    plat::SetProgramFolder(prog);
    plat::SetDeviceRoot(root);
    Crash_PreparePaths();
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0); }
  std::string dir, prog, root;
};

TEST_F(CrashTest, LogLinesAppendAndTheReportBlockHasItsFixedTexts) {
  // Each call returns 1 and appends one line to the device-root log: the address as eight
  // lower-case hex digits, then the code.
  EXPECT_EQ(LogException(0xC0000005u, 0x1234, nullptr), 1);
  EXPECT_EQ(LogException(0xC0000094u, 0xDEADBEEF, nullptr), 1);
  EXPECT_EQ(ReadAll(root + "/crash.txt"), "At 0x00001234: Exception 0xc0000005\nAt 0xdeadbeef: Exception 0xc0000094\n");
  char block[512];
  // Year, month, day, hour, minute, second; the report prints the time fields without padding, as
  // 9:5:7.
  const int32_t t[6] = {2008, 11, 26, 9, 5, 7};
  FormatCrashReport(block, sizeof block, "Nov 26 2008", t);
  EXPECT_EQ(std::string(block),
            "\nBuild 'Nov 26 2008' crashed at: 2008.11.26. 9:5:7\n\nProfile stack:\n-- Unavailable --\n"
            "\ncall addresses\n-- Unavailable --\n\n" + std::string(54, '-') + "\n");
  // Each call appends one block to the program folder's file, so two calls give two "crashed at: "
  // lines.
  WriteCrashReport();
  WriteCrashReport();
  const std::string report = ReadAll(prog + "/crash.txt");
  size_t blocks = 0;
  for (size_t at = report.find("crashed at: "); at != std::string::npos; at = report.find("crashed at: ", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 2u);
  // The last 56 characters are the closing rule of 54 dashes with a line feed on each side.
  EXPECT_EQ(report.substr(report.size() - 56), "\n" + std::string(54, '-') + "\n");
  // The device-root log and the program folder's report are two files.
  EXPECT_EQ(ReadAll(root + "/crash.txt").find("Build"), std::string::npos);
}

// Unused in the sanitizer build, where the test that uses it is skipped.
[[maybe_unused]] plat::LResult CrashingProc(plat::Hwnd, uint32_t message, plat::WParam, plat::LParam) {
  if (message == 0x400) {
    volatile int* p = nullptr;
    *p = 1;  // a fault inside a screen operation
  }
  return 0;
}

TEST_F(CrashTest, FaultInsideTheWindowProcedureWritesBothFilesAndEndsWithCode2) {
#if defined(GRANARY_SANITIZE)
  GTEST_SKIP() << "the fault handlers are not installed under the sanitizers";
#else
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folders
  // The child installs the fault handlers, then raises the fault through a window created for this
  // procedure; the handlers must end it with code 2.
  EXPECT_EXIT(
      {
        ASSERT_TRUE(Crash_InstallHandlers());
        plat::RegisterClass({"CrashTest", &CrashingProc, 0, 0});
        plat::Hwnd w = plat::CreateWindow("CrashTest", u"crash", 0, 0, 0, 10, 10);
        plat::SendMessage(w, 0x400, 0, 0);
      },
      ::testing::ExitedWithCode(2), "");
  const std::string log = ReadAll(root + "/crash.txt");
  // rfind from position 0 checks that the log begins with "At 0x".
  EXPECT_EQ(log.rfind("At 0x", 0), 0u) << log;
  EXPECT_NE(log.find(": Exception 0xc0000005\n"), std::string::npos) << log;
  // The report block was also written to the program folder during the fault.
  EXPECT_NE(ReadAll(prog + "/crash.txt").find("crashed at: "), std::string::npos);
#endif
}

}  // namespace
