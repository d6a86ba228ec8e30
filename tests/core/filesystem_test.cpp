// The file system's sources, their order, streams and the buffered readers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/filesystem.h"
#include "core/memsource.h"
#include "core/text.h"
#include "core/mem.h"
#include "core_fixture.h"

namespace {

using coretest::Put16;
using coretest::Put32;
using coretest::WriteNative;

// A pack of stored members (plus one deflated), laid out as the zip format gives it.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& files, bool deflate_last = false) {
  std::string s, dir;
  uint32_t count = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [name, content] = files[i];
    bool deflated = deflate_last && i + 1 == files.size();
    std::string payload = content;
    if (deflated) {
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      payload.assign(deflateBound(&z, content.size()) + 16, '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
      z.avail_in = static_cast<uInt>(content.size());
      z.next_out = reinterpret_cast<Bytef*>(payload.data());
      z.avail_out = static_cast<uInt>(payload.size());
      deflate(&z, Z_FINISH);
      payload.resize(z.total_out);
      deflateEnd(&z);
    }
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    uint32_t offset = static_cast<uint32_t>(s.size());
    Put32(s, 0x04034b50); Put16(s, 20); Put16(s, 0); Put16(s, deflated ? 8 : 0); Put16(s, 0); Put16(s, 0);
    Put32(s, crc); Put32(s, static_cast<uint32_t>(payload.size())); Put32(s, static_cast<uint32_t>(content.size()));
    Put16(s, static_cast<uint32_t>(name.size())); Put16(s, 0);
    s += name + payload;
    Put32(dir, 0x02014b50); Put16(dir, 20); Put16(dir, 20); Put16(dir, 0); Put16(dir, deflated ? 8 : 0);
    Put16(dir, 0); Put16(dir, 0); Put32(dir, crc); Put32(dir, static_cast<uint32_t>(payload.size()));
    Put32(dir, static_cast<uint32_t>(content.size())); Put16(dir, static_cast<uint32_t>(name.size()));
    Put16(dir, 0); Put16(dir, 0); Put16(dir, 0); Put16(dir, 0); Put32(dir, 0); Put32(dir, offset);
    dir += name;
    ++count;
  }
  uint32_t dir_offset = static_cast<uint32_t>(s.size());
  s += dir;
  Put32(s, 0x06054b50); Put16(s, 0); Put16(s, 0); Put16(s, count); Put16(s, count);
  Put32(s, static_cast<uint32_t>(dir.size())); Put32(s, dir_offset); Put16(s, 0);
  return s;
}

std::string Take(uint8_t* buf, uint32_t size) {
  std::string s(reinterpret_cast<char*>(buf), size);
  MemFree(buf);
  return s;
}

class Fs : public coretest::TempFolders {
 protected:
  void SetUp() override {
    TempFolders::SetUp();
    previous_ = g_fileSystem;
  }
  void TearDown() override {
    if (mounted_) FileSystem_Destroy(&fs_);
    g_fileSystem = previous_;
    TempFolders::TearDown();
  }
  void Mount() {
    FileSystem_Init(&fs_);
    g_fileSystem = &fs_;
    mounted_ = true;
  }
  int Load(std::u16string_view name, std::string* out) {
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    int rc = FileSystem_ReadWholeFile(&fs_, name, &buf, &size);
    if (rc == 0) {
      EXPECT_EQ(buf[size], 0);
      EXPECT_EQ(buf[size + 1], 0);
      *out = Take(buf, size);
    }
    return rc;
  }
  FileSystem fs_;
  FileSystem* previous_ = nullptr;
  bool mounted_ = false;
};

TEST_F(Fs, LooseFilesComeBeforeThePack) {
  WriteNative(program_ / "data.zip", Pack({{"settings.ini", "pack"}, {"only/in/pack.txt", "P"},
                                           {"Empty.txt", "from the pack"}, {"screens\\Title.bmp", "T"}}));
  WriteNative(program_ / "Settings.INI", "loose");
  WriteNative(program_ / "empty.txt", "");
  WriteNative(program_ / "zero.txt", "");
  Mount();
  std::string got;
  struct { const char16_t* name; int rc; const char* want; } cases[] = {
      {u"settings.ini", 0, "loose"},               // the loose file, found in another case
      {u"only\\in\\PACK.txt", 0, "P"},
      {u"empty.txt", 0, "from the pack"},          // a 0-byte loose file is passed over
      {u"zero.txt", 1, ""},                        // ... and with no member the result is 1
      {u"screens/title.bmp", 0, "T"},              // "/" finds a member stored with "\\"
      {u"nowhere.txt", 1, ""},
      {u"..\\data.zip", 1, ""},                    // refused names are missing
      {u"/etc/hostname", 1, ""},
  };
  for (auto& c : cases) {
    got.clear();
    EXPECT_EQ(Load(c.name, &got), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(got, c.want);
    }
  }
  // A 5-byte file gives size 5 in a 7-byte buffer ending in two zeros.
  WriteNative(program_ / "five.bin", "12345");
  uint8_t* buf = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(FileSystem_ReadWholeFileA(&fs_, "FIVE.bin", &buf, &size), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::memcmp(buf, "12345\0\0", 7), 0);
  MemFree(buf);
}

TEST_F(Fs, WritesGoToTheProgramFolderOnly) {
  Mount();
  const char text[] = "[SETTINGS]\r\n";
  EXPECT_EQ(FileSystem_WriteWholeFile(&fs_, u"settings.ini", text, 12, 0), 0);
  EXPECT_EQ(coretest::ReadNative(program_ / "settings.ini"), "[SETTINGS]\r\n");
  EXPECT_EQ(FileSystem_WriteWholeFile(&fs_, u"pack.txt", text, 12, 1), 0);  // the pack: nothing written
  EXPECT_FALSE(std::filesystem::exists(program_ / "pack.txt"));
  EXPECT_EQ(FileSystem_WriteWholeFile(&fs_, u"x.txt", text, 12, 2), 2);
  // A failed write reports 2 and leaves the old file.
  plat::InjectAtomicWriteFailures(1);
  EXPECT_EQ(FileSystem_WriteWholeFile(&fs_, u"settings.ini", "broken", 6, 0), 2);
  EXPECT_EQ(coretest::ReadNative(program_ / "settings.ini"), "[SETTINGS]\r\n");
  EXPECT_EQ(FileSystem_WriteWholeFile(&fs_, u"nofolder/x.txt", text, 12, 0), 2);
}

TEST_F(Fs, TwoPackStreamsOpenAtOnceBothReadCorrectly) {
  std::string image(30000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31 + (i >> 7));
  WriteNative(program_ / "data.zip", Pack({{"gfx/hero.spr", "bmp = \"gfx/hero.bmp\"\n"}, {"gfx/hero.bmp", image}}, true));
  Mount();
  FileHandle* spr = FileSystem_OpenFile(&fs_, u"GFX\\hero.spr");
  FileHandle* bmp = FileSystem_OpenFile(&fs_, u"gfx/hero.bmp");
  ASSERT_NE(spr, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(spr->source, 1u);
  EXPECT_EQ(bmp->size, image.size());
  std::string a, b;
  char buf[1000];
  for (;;) {
    uint32_t n1 = FileSystem_ReadFile(&fs_, spr, buf, 7);
    a.append(buf, n1);
    uint32_t n2 = FileSystem_ReadFile(&fs_, bmp, buf, sizeof buf);
    b.append(buf, n2);
    if (n1 == 0 && n2 == 0) break;
  }
  EXPECT_EQ(a, "bmp = \"gfx/hero.bmp\"\n");
  EXPECT_EQ(b, image);
  EXPECT_EQ(FileSystem_ReadFile(&fs_, bmp, buf, 10), 0u);
  FileSystem_CloseFile(&fs_, spr);
  FileSystem_CloseFile(&fs_, bmp);
}

TEST_F(Fs, LooseStreamsAndADamagedMember) {
  WriteNative(program_ / "Loose.bin", "0123456789");
  std::string pack = Pack({{"bad.bin", std::string(100, 'b')}});
  pack[30 + 7 + 50] = 'X';  // member data no longer matches its CRC
  WriteNative(program_ / "data.zip", pack);
  Mount();
  FileHandle* h = FileSystem_OpenFile(&fs_, u"loose.bin");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->source, 0u);
  EXPECT_EQ(h->size, 10u);
  EXPECT_EQ(h->name, u"loose.bin");
  char buf[16];
  EXPECT_EQ(FileSystem_ReadFile(&fs_, h, buf, 4), 4u);
  EXPECT_EQ(FileSystem_ReadFile(&fs_, h, buf, 16), 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(FileSystem_ReadFile(&fs_, h, buf, 16), 0u);
  FileSystem_CloseFile(&fs_, h);
  std::string got;
  EXPECT_EQ(Load(u"bad.bin", &got), 1);  // a read error in the pack: no source loaded it
  EXPECT_EQ(FileSystem_OpenFile(&fs_, u"missing"), nullptr);
}

// The name of a member that fails its check comes from the pack: the terminal gets it
// quoted, its control bytes escaped and kept on its line.
TEST_F(Fs, ADamagedMemberIsToldWithItsNameQuoted) {
  const std::string name = std::string("fx/\x9b\n\x1b[2J.bin");
  std::string pack = Pack({{name, std::string(100, 'b')}});
  pack[30 + name.size() + 50] = 'X';  // member data no longer matches its CRC
  WriteNative(program_ / "data.zip", pack);
  Mount();
  std::string got;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(NarrowToWide(name), &got), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "dunmar: the data pack member fx/\\x9b\\x0a\\x1b[2J.bin fails its CRC-32 check (the pack is damaged)\n");
}

TEST(StreamReader, LittleEndianValuesAcrossRefills) {
  MemoryFileSystem mfs;
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(i + 1));
  mfs.Add(u"rec.bin", bytes);
  // ReadI32 at every offset of a 16-byte buffer.
  for (int skip = 0; skip < 20; ++skip) {
    FileHandle* h = FileSystem_OpenFile(g_fileSystem, u"REC.BIN");
    ASSERT_NE(h, nullptr);
    StreamReader r;
    StreamReader_Init(&r, h, 16);
    for (int i = 0; i < skip; ++i) StreamReader_ReadU8(&r);
    int32_t b = skip + 1;
    EXPECT_EQ(StreamReader_ReadI32(&r), b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24) << skip;
    EXPECT_EQ(StreamReader_ReadU16(&r), (b + 4) | (b + 5) << 8);
    EXPECT_FALSE(r.eof);
    StreamReader_Destroy(&r);
    FileSystem_CloseFile(g_fileSystem, h);
  }
  // 40 bytes through a 16-byte buffer, then past the end: zeros and the flag.
  FileHandle* h = FileSystem_OpenFile(g_fileSystem, u"rec.bin");
  StreamReader r;
  StreamReader_Init(&r, h, 16);
  char out[40];
  StreamReader_ReadBytes(&r, out, 3);
  StreamReader_ReadBytes(&r, out, 40);
  EXPECT_EQ(std::string(out, 40), bytes.substr(3, 40));
  StreamReader_ReadBytes(&r, out, 21);
  EXPECT_EQ(std::string(out, 21), bytes.substr(43, 21));
  EXPECT_FALSE(r.eof);
  EXPECT_EQ(StreamReader_ReadI32(&r), 0);
  EXPECT_TRUE(r.eof);
  StreamReader_Destroy(&r);
  FileSystem_CloseFile(g_fileSystem, h);
}

// A memory source that logs how many bytes each read asks the file for.
class LoggingSource : public MemorySource {
 public:
  uint32_t Read(FileHandle* handle, void* buffer, uint32_t count) override {
    if (count) requests.push_back(count);
    return MemorySource::Read(handle, buffer, count);
  }
  std::vector<uint32_t> requests;
};

TEST(StreamReader, RefillsTheBufferBeforeEachPiece) {
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(i + 1));
  // Through a 16-byte reader: skip bytes one at a time, then read `count` bytes. A read
  // larger than the buffer goes in pieces of at most 16; before each piece (and each
  // value) that would reach the buffer's end, the unread tail moves to the front and the
  // rest of the buffer is filled from the file.
  struct Case {
    int skip;
    uint32_t count;
    std::vector<uint32_t> requests;  // what the file was asked for, the first fill included
    uint32_t position;               // the reader's position afterwards
  } cases[] = {
      {0, 40, {16, 16, 16}, 8},      // pieces 16 (buffered), 16, 8
      {3, 40, {16, 3, 16, 16}, 8},   // the 13 unread bytes move down, 3 more come in
      {10, 40, {16, 10, 16, 16}, 8},
      {0, 16, {16}, 16},             // exactly the buffer: nothing unread moves
      {12, 4, {16, 12}, 4},          // a value ending at the buffer's end refills first
      {11, 4, {16}, 15},             // one byte short of it: no refill
      {5, 15, {16, 5}, 15},
  };
  for (const Case& c : cases) {
    FileSystem fs;
    auto* source = new LoggingSource();
    FileSystem_AddSource(&fs, source);
    FileSystem* previous = g_fileSystem;
    g_fileSystem = &fs;
    source->Add(u"rec.bin", bytes);
    FileHandle* h = FileSystem_OpenFile(&fs, u"rec.bin");
    ASSERT_NE(h, nullptr);
    StreamReader r;
    StreamReader_Init(&r, h, 16);
    for (int i = 0; i < c.skip; ++i) StreamReader_ReadU8(&r);
    std::string out(c.count, '\0');
    StreamReader_ReadBytes(&r, out.data(), c.count);
    EXPECT_EQ(out, bytes.substr(c.skip, c.count)) << c.skip << "+" << c.count;
    EXPECT_EQ(source->requests, c.requests) << c.skip << "+" << c.count;
    EXPECT_EQ(r.position, c.position) << c.skip << "+" << c.count;
    // The next byte follows on.
    EXPECT_EQ(static_cast<uint32_t>(StreamReader_ReadU8(&r)), c.skip + c.count + 1) << c.skip << "+" << c.count;
    StreamReader_Destroy(&r);
    FileSystem_CloseFile(&fs, h);
    g_fileSystem = previous;
    FileSystem_Destroy(&fs);
  }
}

TEST(BlockReader, BlocksAndAZeroFilledTail) {
  MemoryFileSystem mfs;
  mfs.Add(u"img.bmp", std::string(10, 'a') + std::string(3, 'b'));
  FileHandle* h = FileSystem_OpenFile(g_fileSystem, u"img.bmp");
  ASSERT_NE(h, nullptr);
  BlockReader br;
  BlockReader_Init(&br, h, 10);
  EXPECT_EQ(br.position, 10u);  // empty until the first fill
  EXPECT_EQ(BlockReader_Fill(&br), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(br.buffer), 10), std::string(10, 'a'));
  EXPECT_EQ(BlockReader_Fill(&br), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(br.buffer), 10), std::string("bbb") + std::string(7, '\0'));
  EXPECT_EQ(br.position, 0u);
  BlockReader_Destroy(&br);
  FileSystem_CloseFile(g_fileSystem, h);
}

TEST(MemorySource, FixturesWithoutADisk) {
  FileSystem* before = g_fileSystem;
  {
    MemoryFileSystem mfs;
    EXPECT_EQ(g_fileSystem, &mfs.fs);
    mfs.Add(u"Fonts/Small.fnt", "Chars = \"abc\"\n");
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(FileSystem_ReadWholeFile(g_fileSystem, u"fonts\\small.FNT", &buf, &size), 0);
    EXPECT_EQ(Take(buf, size), "Chars = \"abc\"\n");
    EXPECT_EQ(FileSystem_WriteWholeFile(g_fileSystem, u"savegame/save1.dat", "S", 1, 0), 0);
    ASSERT_NE(mfs.source->Find(u"SAVEGAME\\save1.dat"), nullptr);
    EXPECT_EQ(*mfs.source->Find(u"savegame/save1.dat"), "S");
    EXPECT_EQ(FileSystem_ReadWholeFile(g_fileSystem, u"none", &buf, &size), 1);
  }
  EXPECT_EQ(g_fileSystem, before);
}

// A pack that is there but cannot be read leaves the loose files in use, and says what is
// wrong with it: at once, and in a later stop for a file it should have held.
TEST_F(Fs, APackThatCannotBeReadIsToldWithWhatIsWrong) {
  const std::string good = Pack({{"gfx.ini", "[fonts]\n"}, {"title/a.spr", "bmp = \"a.bmp\"\n"}});
  const std::string missing_dir = "its directory is missing (the file is cut short, or is no zip file)";
  std::string counts_differ = good;
  counts_differ[counts_differ.size() - 22 + 8] = 1;  // entries on this disk: 1 of 2
  std::string bad_header = good;
  bad_header[bad_header.find(std::string("PK\x01\x02", 4)) + 2] = 9;
  const struct {
    const char* what;
    bool present;
    std::string bytes;
    std::string problem;  // "" = nothing to tell
  } cases[] = {
      {"no pack", false, "", ""},
      {"a whole pack", true, good, ""},
      {"cut to 0 bytes", true, "", "it is empty"},
      {"cut to 1 byte", true, good.substr(0, 1), missing_dir},
      {"cut in half", true, good.substr(0, good.size() / 2), missing_dir},
      {"all but its last byte", true, good.substr(0, good.size() - 1), missing_dir},
      {"entry counts that differ", true, counts_differ, "its directory is damaged"},
      {"a directory header without its mark", true, bad_header, "its directory is damaged"},
  };
  WriteNative(program_ / "loose.txt", "L");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(program_ / "data.zip");
    if (c.present) WriteNative(program_ / "data.zip", c.bytes);
    plat::ForgetPathCache();
    Mount();
    const std::string line = c.problem.empty() ? "" : "the data pack data.zip could not be read: " + c.problem;
    EXPECT_EQ(DataPackProblem(), std::u16string(line.begin(), line.end()));
    std::string got;
    EXPECT_EQ(Load(u"loose.txt", &got), 0);
    EXPECT_EQ(got, "L");
    EXPECT_EXIT(FatalFileError(u"gfx.ini"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(coretest::ReadNative(program_ / "granary_error.txt"),
              "Failed to open file:\ngfx.ini\n" + (line.empty() ? "" : line + "\n") + "exiting application.");
    FileSystem_Destroy(&fs_);
    mounted_ = false;
  }
}

}  // namespace
