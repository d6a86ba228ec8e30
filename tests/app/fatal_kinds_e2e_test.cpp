// The whole program, headless, stopped by a required picture that is there but cannot be
// used: the box text (on stderr and in "granary_error.txt") says what is wrong with it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::BreakCrc;
using e2e::Put16;
using e2e::Put32;
using e2e::WriteBytes;


using e2e::DemoCopy;
using e2e::ReadAll;
using e2e::RunStderr;


// A 4 x 2 bitmap of 8 bits, run-length coded (RLE8), its headers written field by field.
std::string Rle8Bmp() {
  std::string b = "BM";
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 54 + 8);  // pixel data offset
  Put32(b, 40);      // information header size
  Put32(b, 4);
  Put32(b, 2);
  Put16(b, 1);   // planes
  Put16(b, 8);   // bits per pixel
  Put32(b, 1);   // compression: RLE8
  Put32(b, 0);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 2);   // colours used
  Put32(b, 0);
  Put32(b, 0x00FF0000);
  Put32(b, 0x0000FF00);
  const char rows[] = {4, 0, 0, 0, 4, 1, 0, 1};
  b.append(rows, sizeof rows);
  return b;
}


TEST(HeadlessFatal, AnUnsupportedTitlePictureIsToldAsUnsupported) {
  const fs::path root = DemoCopy("e2e_fatal_rle8");
  // The title's first splash names a run-length coded bitmap next to it.
  WriteBytes(root / "title" / "loading1.spr", "bmp = \"title\\\\rle8.bmp\"\n");
  WriteBytes(root / "title" / "rle8.bmp", Rle8Bmp());
  int code = -1;
  const std::string err = RunStderr("--headless --root " + root.string() + " --until 8000", &code);
  EXPECT_EQ(code, 1);
  const std::string written = ReadAll(root / "granary_error.txt");
  EXPECT_EQ(written.rfind("Unsupported bitmap file:\n", 0), 0u) << written;
  EXPECT_NE(written.find("rle8.bmp\nRLE8 compression"), std::string::npos) << written;
  EXPECT_EQ(written.find("Failed to open file"), std::string::npos) << written;
  EXPECT_NE(err.find("Unsupported bitmap file:"), std::string::npos) << err;
}

TEST(HeadlessFatal, APackMemberFailingItsCheckIsToldAsDamaged) {
  const fs::path root = DemoCopy("e2e_fatal_crc");
  std::string zip = ReadAll(root / "data.zip");
  ASSERT_TRUE(BreakCrc(&zip, "title/loading1.rle"));
  WriteBytes(root / "data.zip", zip);
  int code = -1;
  const std::string err = RunStderr("--headless --root " + root.string() + " --until 8000", &code);
  EXPECT_EQ(code, 1);
  const std::string written = ReadAll(root / "granary_error.txt");
  EXPECT_EQ(written.rfind("Damaged file in the data pack:\n", 0), 0u) << written;
  EXPECT_NE(written.find("loading1.rle\nnamed in title/loading1.spr\nexiting application."), std::string::npos) << written;
  EXPECT_NE(err.find("Damaged file in the data pack:"), std::string::npos) << err;
}

// A data pack cut short stops the game for the first file it should have held, and both
// the mount and the stop say the pack is the cause.
TEST(HeadlessFatal, ACutDataPackIsToldAsTheCause) {
  const std::string pack = ReadAll(fs::path(DEMO_DIR) / "data.zip");
  ASSERT_GT(pack.size(), 2u);
  const std::string missing_dir = "its directory is missing (the file is cut short, or is no zip file)";
  const struct {
    const char* what;
    size_t keep;  // bytes of the pack kept
    std::string why;
  } cases[] = {
      {"0 bytes", 0, "it is empty"},
      {"1 byte", 1, missing_dir},
      {"half", pack.size() / 2, missing_dir},
      {"all but one byte", pack.size() - 1, missing_dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = DemoCopy("e2e_fatal_pack");
    WriteBytes(root / "data.zip", pack.substr(0, c.keep));
    int code = -1;
    const std::string err = RunStderr("--headless --root " + root.string() + " --until 8000", &code);
    EXPECT_EQ(code, 1);
    const std::string line = "the data pack data.zip could not be read: " + c.why;
    const std::string written = ReadAll(root / "granary_error.txt");
    EXPECT_EQ(written, "Failed to open file:\ngfx.ini\n" + line + "\nexiting application.");
    EXPECT_EQ(err.rfind("dunmar: " + line + "\n", 0), 0u) << err;
  }
}

}  // namespace
