// A required picture that is there but cannot be used ends the program with a box that
// says what is wrong with it, naming the file: a bitmap kind that is not decoded, or a
// data pack member whose data fails its check. A missing file keeps its own text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "blit_test_util.h"
#include "core/filesystem.h"
#include "core/notice.h"
#include "core/text.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "platform/files.h"
#include "support/box_probe.h"

namespace {

using Bytes = std::string;

// The 14-byte file header and the 40-byte information header, field by field.
Bytes BmpHeaders(int32_t w, int32_t h, uint16_t bpp, uint32_t compression, uint32_t coloursUsed,
                 uint32_t pixelOffset) {
  Bytes b = "BM";
  Put32(b, 0);            // file size (not read)
  Put32(b, 0);            // reserved
  Put32(b, pixelOffset);  // pixel data offset
  Put32(b, 40);           // information header size
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);  // planes
  Put16(b, bpp);
  Put32(b, compression);
  Put32(b, 0);  // image size
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, coloursUsed);
  Put32(b, 0);  // important colours
  return b;
}

// A 4 x 2 picture of 8 bits, two palette entries, run-length coded (RLE8).
Bytes Rle8Bmp() {
  Bytes b = BmpHeaders(4, 2, 8, 1, 2, 54 + 8);
  Put32(b, 0x00FF0000);  // palette: red, green
  Put32(b, 0x0000FF00);
  const char rows[] = {4, 0, 0, 0, 4, 1, 0, 1};  // four of 0, end of row; four of 1, end of picture
  b.append(rows, sizeof rows);
  return b;
}

// A 2 x 2 picture of 16 bits with bit-field colour masks (5-6-5).
Bytes BitFieldBmp() {
  Bytes b = BmpHeaders(2, 2, 16, 3, 0, 54 + 12);
  Put32(b, 0xF800);
  Put32(b, 0x07E0);
  Put32(b, 0x001F);
  for (int i = 0; i < 4; ++i) Put16(b, 0x07E0);
  return b;
}

uint32_t Crc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A zip archive with one stored member whose headers give `crc`.
Bytes StoredZip(const std::string& name, const Bytes& data, uint32_t crc) {
  Bytes z;
  Put32(z, 0x04034b50);  // local header
  Put16(z, 10);          // version needed
  Put16(z, 0);           // flags
  Put16(z, 0);           // method: stored
  Put16(z, 0);           // time
  Put16(z, 0x21);        // date
  Put32(z, crc);
  Put32(z, static_cast<uint32_t>(data.size()));
  Put32(z, static_cast<uint32_t>(data.size()));
  Put16(z, static_cast<uint32_t>(name.size()));
  Put16(z, 0);  // extra length
  z += name;
  z += data;
  const uint32_t dirOffset = static_cast<uint32_t>(z.size());
  Put32(z, 0x02014b50);  // central directory header
  Put16(z, 20);          // made by
  Put16(z, 10);          // version needed
  Put16(z, 0);
  Put16(z, 0);
  Put16(z, 0);
  Put16(z, 0x21);
  Put32(z, crc);
  Put32(z, static_cast<uint32_t>(data.size()));
  Put32(z, static_cast<uint32_t>(data.size()));
  Put16(z, static_cast<uint32_t>(name.size()));
  Put16(z, 0);  // extra
  Put16(z, 0);  // comment
  Put16(z, 0);  // disk
  Put16(z, 0);  // internal attributes
  Put32(z, 0);  // external attributes
  Put32(z, 0);  // local header offset
  z += name;
  const uint32_t dirSize = static_cast<uint32_t>(z.size()) - dirOffset;
  Put32(z, 0x06054b50);  // end record
  Put16(z, 0);
  Put16(z, 0);
  Put16(z, 1);
  Put16(z, 1);
  Put32(z, dirSize);
  Put32(z, dirOffset);
  Put16(z, 0);  // comment length
  return z;
}

std::string Box(const std::string& text) {
  return testsupport::BoxLine("Dunmar 'Iron Meadow'", 0x30, text);
}

using UnusableFileDeathTest = CachesFixture;

TEST_F(UnusableFileDeathTest, AnUndecodedBitmapIsToldAsWhatItIs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::ScopedBoxProbe boxes;
  mfs.Add(u"gfx/rle.bmp", Rle8Bmp());
  mfs.Add(u"gfx/rle.spr", "bmp = \"gfx\\\\rle.bmp\"\n");
  mfs.Add(u"gfx/masks.bmp", BitFieldBmp());
  const struct {
    const char16_t* name;
    bool definition;  // through a ".spr" naming the picture, else the picture alone
    std::string text;
  } cases[] = {
      {u"gfx/rle.spr", true,
       "Unsupported bitmap file:\ngfx/rle.bmp\nRLE8 compression (only uncompressed bitmaps are "
       "read)\nnamed in gfx/rle.spr\nexiting application."},
      {u"gfx/masks.bmp", false,
       "Unsupported bitmap file:\ngfx/masks.bmp\nbit-field colour masks (only uncompressed "
       "bitmaps are read)\nexiting application."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToNarrow(c.name));
    Sprite s;
    if (c.definition) {
      EXPECT_EXIT(Sprite_Load(&s, c.name, true), ::testing::ExitedWithCode(1), Box(c.text));
    } else {
      EXPECT_EXIT(Sprite_LoadBitmap(&s, c.name, true), ::testing::ExitedWithCode(1), Box(c.text));
    }
  }
  // Not required: no stop, just nothing.
  Sprite s;
  EXPECT_EQ(Sprite_LoadBitmap(&s, u"gfx/masks.bmp", false), 0);
  // After an unusable picture, a missing one is still told as missing.
  EXPECT_EXIT(
      {
        Sprite a;
        Sprite b;
        Sprite_LoadBitmap(&a, u"gfx/masks.bmp", false);
        Sprite_LoadBitmap(&b, u"gfx/gone.bmp", true);
      },
      ::testing::ExitedWithCode(1), Box("Failed to open file:\ngfx/gone.bmp\nexiting application."));
}

using UnreadablePictureTest = CachesFixture;

// A picture that is there but gives nothing is named once, with what is wrong with it,
// however often it is asked for again; a caller that does not require it goes on without.
TEST_F(UnreadablePictureTest, IsNamedOnceWithWhatIsWrong) {
  ForgetDataFileNotices();
  const Bytes good = BmpFile(2, 2, 24, [](int, int) { return 0xFF102030u; });
  Bytes paletteCut = BmpHeaders(2, 2, 8, 0, 200, 54);  // 200 entries announced, none there
  Bytes rl = "RL";
  for (uint32_t v : {0u, 4u, 2u, 3u, 0u}) Put16(rl, v);  // 4 x 2, 3 colours, then nothing
  const struct {
    const char16_t* name;
    Bytes bytes;
    std::string why;
  } cases[] = {
      {u"menus\\empty.bmp", "", "the file is empty"},
      {u"menus\\one.bmp", "B", "the file holds only 1 byte"},
      {u"menus\\cut.bmp", good.substr(0, 30), "the bitmap ends inside its headers"},
      {u"menus\\rle.bmp", Rle8Bmp(), "unsupported bitmap, RLE8 compression (only uncompressed bitmaps are read)"},
      {u"menus\\palette.bmp", paletteCut, "the bitmap ends inside its palette"},
      {u"menus\\wide.bmp", BmpHeaders(0, 5, 24, 0, 0, 54), "the bitmap's size, 0 x 5, is out of range"},
      {u"menus\\text.bmp", "hello", "neither a Windows bitmap nor a run-length image"},
      {u"menus\\bg.rle", rl, "the run-length image is damaged (its tables or codes do not fit)"},
  };
  for (const auto& c : cases) {
    const std::string name = WideToNarrow(c.name);
    SCOPED_TRACE(name);
    mfs.Add(c.name, c.bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ImageCache_Get(g_imageCache, c.name, 0x200000, false), nullptr);
    EXPECT_EQ(ImageCache_Get(g_imageCache, c.name, 0x200000, false), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "dunmar: picture " + name + " cannot be read: " + c.why + "\n");
  }
}

// Caches over a file system whose only source is the program's pack, "data.zip", written
// into a program folder of its own.
struct PackFixture : ::testing::Test {
  std::string oldFolder = plat::ProgramFolder();
  std::filesystem::path folder;
  FileSystem fs;
  ImageCache* savedImages = g_imageCache;
  SpriteDefCache* savedDefs = g_spriteDefCache;
  bool ready = false;

  void Mount(const Bytes& zip) {
    std::string tmpl = ::testing::TempDir() + "granary_pack_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    folder = tmpl;
    const std::filesystem::path path = folder / "data.zip";
    {
      std::ofstream out(path, std::ios::binary);
      out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
      ASSERT_TRUE(out.good());
    }
    plat::SetProgramFolder(folder.string());
    auto* pack = new ZipPackSource;
    FileSystem_AddSource(&fs, pack);
    ASSERT_EQ(pack->Mount(0), FS_OK);
    Caches_Create(&fs);
    ready = true;
  }
  void TearDown() override {
    if (ready) {
      Caches_Destroy();
      g_imageCache = savedImages;
      g_spriteDefCache = savedDefs;
    }
    FileSystem_Destroy(&fs);
    plat::SetProgramFolder(oldFolder);
    plat::ForgetPathCache();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

using PackMemberDeathTest = PackFixture;

TEST_F(PackMemberDeathTest, AMemberFailingItsCheckIsToldAsDamaged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::ScopedBoxProbe boxes;
  const Bytes picture = BmpFile(2, 2, 24, [](int, int) { return 0xFF102030u; });
  Mount(StoredZip("gfx/pic.bmp", picture, Crc32(picture) ^ 1u));
  EXPECT_EXIT(
      {
        Sprite s;
        Sprite_LoadBitmap(&s, u"gfx\\PIC.bmp", true);
      },
      ::testing::ExitedWithCode(1),
      Box("Damaged file in the data pack:\ngfx\\PIC.bmp\nexiting application."));
  // A member that is not in the pack at all is missing.
  EXPECT_EXIT(
      {
        Sprite s;
        Sprite_LoadBitmap(&s, u"gfx/pic.bmp", false);
        Sprite_LoadBitmap(&s, u"gfx/other.bmp", true);
      },
      ::testing::ExitedWithCode(1),
      Box("Failed to open file:\ngfx/other.bmp\nexiting application."));
}

TEST_F(PackFixture, TheSameMemberWithItsRightCheckLoads) {
  const Bytes picture = BmpFile(2, 2, 24, [](int, int) { return 0xFF102030u; });
  Mount(StoredZip("gfx/pic.bmp", picture, Crc32(picture)));
  Sprite s;
  ASSERT_EQ(Sprite_LoadBitmap(&s, u"gfx\\PIC.bmp", true), 1);
  ASSERT_NE(Sprite_Image(&s), nullptr);
  EXPECT_EQ(Sprite_Image(&s)->width, 2);
}

}  // namespace
