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

void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using e2e::DemoCopy;
using e2e::ReadAll;
using e2e::RunStderr;

void Put16(std::string& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 255));
  b.push_back(static_cast<char>((v >> 8) & 255));
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
uint32_t Get16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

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

// Changes the CRC-32 the central directory gives for `member`; false when it is not there.
bool BreakCrc(std::string* zip, const std::string& member) {
  const size_t end = zip->rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > zip->size()) return false;
  size_t pos = Get32(*zip, end + 16);
  const uint32_t entries = Get16(*zip, end + 10);
  for (uint32_t i = 0; i < entries && pos + 46 <= zip->size(); ++i) {
    const uint32_t n = Get16(*zip, pos + 28), e = Get16(*zip, pos + 30), c = Get16(*zip, pos + 32);
    if (zip->compare(pos + 46, n, member) == 0) {
      (*zip)[pos + 16] = static_cast<char>((*zip)[pos + 16] ^ 0x5A);
      return true;
    }
    pos += 46 + n + e + c;
  }
  return false;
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
  EXPECT_NE(written.find("loading1.rle\nexiting application."), std::string::npos) << written;
  EXPECT_NE(err.find("Damaged file in the data pack:"), std::string::npos) << err;
}

}  // namespace
