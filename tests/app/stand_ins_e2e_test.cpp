// The whole program, headless, on a demo copy with one data file damaged in a way the
// game goes on with: a picture it cannot show, a core file emptied. The game does not
// stop, and says once which file it is.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/mem.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::Put16;
using e2e::Put32;
using e2e::DataFile;
using e2e::WriteBytes;


// The 14-byte file header and the 40-byte information header of a bitmap, field by field.
std::string BmpHeaders(int32_t w, int32_t h, uint16_t bpp, uint32_t compression, uint32_t colours) {
  std::string b = "BM";
  Put32(b, 0);  // file size
  Put32(b, 0);
  Put32(b, 54 + 4 * colours);  // pixel data offset
  Put32(b, 40);                // information header size
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);  // planes
  Put16(b, bpp);
  Put32(b, compression);
  Put32(b, 0);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, colours);
  Put32(b, 0);
  return b;
}

// 8 x 8, two colours, 1 bit per pixel.
std::string OneBitBmp() {
  std::string b = BmpHeaders(8, 8, 1, 0, 2);
  Put32(b, 0x00000000);
  Put32(b, 0x00FFFFFF);
  for (int row = 0; row < 8; ++row) Put32(b, row % 2 ? 0xAA : 0x55);
  return b;
}

// 4 x 2, 8 bits, run-length coded (RLE8).
std::string Rle8Bmp() {
  std::string b = BmpHeaders(4, 2, 8, 1, 2);
  Put32(b, 0x00FF0000);
  Put32(b, 0x0000FF00);
  const char rows[] = {4, 0, 0, 0, 4, 1, 0, 1};
  return b.append(rows, sizeof rows);
}

bool SameMemberName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(a[i])));
    char y = b[i] == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(b[i])));
    if (x != y) return false;
  }
  return true;
}

// The data pack `zip` written anew with `member` (named with either slash) stored empty:
// every other member's local header and data are copied as they are, the central
// directory and its end record follow with the new offsets. False when the member is
// not there.
bool EmptyMember(std::string* zip, const std::string& member) {
  const std::string& z = *zip;
  const size_t end = z.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > z.size()) return false;
  const uint32_t entries = e2e::Get16(z, end + 10);
  size_t pos = e2e::Get32(z, end + 16);
  std::string data, dir;
  bool found = false;
  for (uint32_t i = 0; i < entries; ++i) {
    if (pos + 46 > z.size()) return false;
    const uint32_t n = e2e::Get16(z, pos + 28), e = e2e::Get16(z, pos + 30), c = e2e::Get16(z, pos + 32);
    const std::string name = z.substr(pos + 46, n);
    const uint32_t local = e2e::Get32(z, pos + 42), packed = e2e::Get32(z, pos + 20);
    std::string central = z.substr(pos, 46 + n + e + c);
    const uint32_t offset = static_cast<uint32_t>(data.size());
    if (SameMemberName(name, member)) {
      found = true;
      // Stored (method 0), CRC-32 0, both sizes 0, no extra field, no comment.
      std::string head;
      Put32(head, 0x04034b50);
      Put16(head, 10);
      Put16(head, 0);
      Put16(head, 0);
      Put16(head, e2e::Get16(z, local + 10));
      Put16(head, e2e::Get16(z, local + 12));
      Put32(head, 0);
      Put32(head, 0);
      Put32(head, 0);
      Put16(head, n);
      Put16(head, 0);
      data += head + name;
      central = central.substr(0, 46) + name;
      for (size_t at : {10, 16, 20, 24}) central.replace(at, at == 10 ? 2 : 4, at == 10 ? 2 : 4, '\0');
      central.replace(30, 4, 4, '\0');  // extra and comment lengths
    } else {
      const uint32_t ln = e2e::Get16(z, local + 26), le = e2e::Get16(z, local + 28);
      data += z.substr(local, 30 + ln + le + packed);
    }
    std::string at;
    Put32(at, offset);
    central.replace(42, 4, at);
    dir += central;
    pos += 46 + n + e + c;
  }
  std::string tail = z.substr(end, 22);
  std::string sizes;
  Put32(sizes, static_cast<uint32_t>(dir.size()));
  Put32(sizes, static_cast<uint32_t>(data.size()));
  tail.replace(12, 8, sizes);
  tail.replace(20, 2, 2, '\0');  // no archive comment
  *zip = data + dir + tail;
  return found;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

struct Case {
  const char* name;
  const char* file;  // under the program folder, or a member of the data pack
  // The file's new content, written loose over the pack's copy; null: the pack's member
  // itself is emptied (an empty loose file would not be read: the pack's copy would).
  std::string (*bytes)(const fs::path& root);
  std::string said;  // the one line on stderr
};

// Runs each case on a fresh demo copy with `args` and `script`: the run ends normally,
// reaches the capture `reached`, and stderr says the case's line exactly once, naming
// the file nowhere else.
void RunCases(const Case* cases, size_t n, const std::string& args, const std::string& script, const char* reached) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path dir = e2e::RunFolder(std::string("e2e_stand_in_") + c.name);
    const fs::path root = dir / "root";
    if (c.bytes != nullptr) {
      WriteBytes(root / c.file, c.bytes(root));
    } else {
      std::string zip = e2e::ReadAll(root / "data.zip");
      ASSERT_TRUE(EmptyMember(&zip, c.file));
      WriteBytes(root / "data.zip", zip);
      const e2e::RootFiles on_root(root);  // the program reads it, and finds it empty
      uint8_t* bytes = nullptr;
      uint32_t size = 1;
      ASSERT_EQ(FileSystem_ReadWholeFileA(g_fileSystem, c.file, &bytes, &size), 0);
      MemFree(bytes);
      ASSERT_EQ(size, 0u);
    }
    EXPECT_EQ(e2e::RunHeadless(dir, args, "run.txt", script), 0);
    const std::string out = e2e::ReadAll(dir / "out.txt");
    EXPECT_TRUE(fs::exists(dir / "cap" / reached)) << out;
    EXPECT_EQ(Count(out, "dunmar: " + c.said + "\n"), 1u) << out;
    EXPECT_EQ(Count(out, fs::path(c.file).filename().string()), 1u) << out;
    EXPECT_FALSE(fs::exists(root / "granary_error.txt")) << out;
  }
}

// The main menu, its settings page and the main menu again: the menu background is
// asked for on each page.
constexpr const char* kMenuPages =
    "at 5000 capture menu.png\n"
    "at 5100 pen down 158 114\nat 5150 pen up 158 114\n"
    "at 5500 capture settings.png\n"
    "at 5600 pen down 158 204\nat 5650 pen up 158 204\n"
    "at 6000 capture back.png\n"
    "until 6500\n";

TEST(HeadlessStandIns, APictureThatCannotBeShownIsNamedOnce) {
  const Case cases[] = {
      {"emblem_1bit", "menus/main/emblem.bmp", [](const fs::path&) { return OneBitBmp(); },
       "picture menus\\main\\emblem.bmp is not decoded: 1 bits per pixel (only 4, 8, 16, 24 and 32 are read); an "
       "empty picture of its size stands in"},
      {"menubg_empty", "menus/main/menubg.bmp", [](const fs::path&) { return std::string(); },
       "picture menus\\main\\menubg.bmp cannot be read: the file is empty"},
      {"menubg_1byte", "menus/main/menubg.bmp", [](const fs::path&) { return std::string("B"); },
       "picture menus\\main\\menubg.bmp cannot be read: the file holds only 1 byte"},
      {"menubg_cut", "menus/main/menubg.bmp",
       [](const fs::path& r) { return DataFile(r, "menus\\main\\menubg.bmp").substr(0, 40); },
       "picture menus\\main\\menubg.bmp cannot be read: the bitmap ends inside its headers"},
      {"menubg_rle8", "menus/main/menubg.bmp", [](const fs::path&) { return Rle8Bmp(); },
       "picture menus\\main\\menubg.bmp cannot be read: unsupported bitmap, RLE8 compression (only uncompressed "
       "bitmaps are read)"},
  };
  RunCases(cases, std::size(cases), "", kMenuPages, "back.png");
}

TEST(HeadlessStandIns, AnEmptiedCoreFileIsNamedOnce) {
  const Case cases[] = {
      {"chars_empty", "fonts/chars.txt", nullptr,
       "characters file fonts\\chars.txt is empty: texts in its fonts show no characters"},
      {"story_txt_empty", "Story/story.txt", nullptr,
       "Story\\story.txt is empty (no values in it): a new game starts at cell 3, 3 of the first level with every "
       "value 20"},
      {"tileparams_empty", "Story/tileparams.ini", nullptr,
       "Story\\tileparams.ini is empty (no values in it): every tile parameter is 0, so every ground cell blocks "
       "and every wall, object and tree is an obstacle"},
      {"trg_empty", "Story/00000111.trg", nullptr,
       "trigger file Story/00000111.trg is empty: the level has no triggers"},
  };
  // Into the game on the start level, and closed a little later.
  RunCases(cases, std::size(cases), "--start-walking", "at 6000 capture walking.png\nat 6100 close\nuntil 7000\n",
           "walking.png");
}

}  // namespace
