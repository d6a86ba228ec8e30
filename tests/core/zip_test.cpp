// The zip reader over archives built byte by byte from the file layout, damaged
// variants of them, and archives written by independent archivers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/zip.h"
#include "core_fixture.h"

namespace {

using coretest::Put16;
using coretest::Put32;

// One archive member as the builder writes it; name and content are set by each test, and the
// remaining fields can be changed before BuildZip to produce unusual layouts.
struct Member {
  Member(std::string n, std::string c, uint16_t m = 0) : name(std::move(n)), content(std::move(c)), method(m) {}
  std::string name;
  std::string content;           // the uncompressed bytes
  uint16_t method = 0;           // 0 stored, 8 deflated
  // Left empty, BuildZip fills it with the content or its raw deflate stream; a test that presets
  // it has those bytes stored as they are.
  std::string payload;           // the bytes stored in the archive (filled in)
  std::string local_extra, central_extra;
  // With this set, the local header carries zero CRC and sizes, and the real values follow the
  // data in a descriptor record.
  bool descriptor = false;       // sizes and CRC after the data (flag bit 3)
  uint32_t crc = 0;
};

// A negative window size gives a raw deflate stream with no zlib header or checksum; the output
// buffer is sized from deflateBound, so one Z_FINISH call completes it, and total_out trims the
// buffer to the stream.
std::string RawDeflate(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Bytes that deflate barely shrinks.
std::string Noise(size_t n) {
  // A fixed seed, so every call with the same n returns the same bytes and the tests can compare
  // against Noise(5000) again later.
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return s;
}

// local_offsets and directory_offset are counted from the end of the prefix, as the archive
// records them, while end_record is a position in bytes, prefix included; without a prefix the two
// agree.
struct Layout {
  std::string bytes;
  std::vector<uint32_t> local_offsets;
  uint32_t directory_offset = 0, directory_size = 0, end_record = 0;
};

// Local header + data (+ descriptor) per member, the central directory, the end record.
Layout BuildZip(std::vector<Member> members, const std::string& comment = "", const std::string& prefix = "") {
  Layout L;
  std::string& s = L.bytes;
  s = prefix;
  for (Member& m : members) {
    // The CRC is always taken over the uncompressed content, even when a preset payload is stored.
    m.crc = crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size()));
    if (m.payload.empty()) m.payload = m.method == 8 ? RawDeflate(m.content) : m.content;
  }
  for (Member& m : members) {
    // Offsets leave out the prefix, so in a prefixed archive every recorded offset falls short by
    // the prefix length, and the reader has to work that out (see bytes_before).
    L.local_offsets.push_back(static_cast<uint32_t>(s.size() - prefix.size()));
    Put32(s, 0x04034b50);
    Put16(s, 20);
    // Flag bit 3 (value 8) marks a member whose sizes follow its data.
    Put16(s, m.descriptor ? 8 : 0);
    Put16(s, m.method);
    Put16(s, 0); Put16(s, 0x21);  // time, date
    Put32(s, m.descriptor ? 0 : m.crc);
    Put32(s, m.descriptor ? 0 : static_cast<uint32_t>(m.payload.size()));
    Put32(s, m.descriptor ? 0 : static_cast<uint32_t>(m.content.size()));
    Put16(s, static_cast<uint32_t>(m.name.size()));
    Put16(s, static_cast<uint32_t>(m.local_extra.size()));
    // The data starts 30 bytes past the local header, plus the name and the local extra field.
    s += m.name + m.local_extra + m.payload;
    if (m.descriptor) {
      Put32(s, 0x08074b50);
      Put32(s, m.crc);
      Put32(s, static_cast<uint32_t>(m.payload.size()));
      Put32(s, static_cast<uint32_t>(m.content.size()));
    }
  }
  L.directory_offset = static_cast<uint32_t>(s.size() - prefix.size());
  // Each directory entry is 46 fixed bytes followed by the name and the central extra field; the
  // damage tests below compute entry positions from this.
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    Put32(s, 0x02014b50);
    Put16(s, 20); Put16(s, 20);
    Put16(s, m.descriptor ? 8 : 0);
    Put16(s, m.method);
    Put16(s, 0); Put16(s, 0x21);
    Put32(s, m.crc);
    Put32(s, static_cast<uint32_t>(m.payload.size()));
    Put32(s, static_cast<uint32_t>(m.content.size()));
    Put16(s, static_cast<uint32_t>(m.name.size()));
    Put16(s, static_cast<uint32_t>(m.central_extra.size()));
    Put16(s, 0);   // comment length
    Put16(s, 0);   // disk start
    Put16(s, 0);   // internal attributes
    Put32(s, 0);   // external attributes
    // Points the entry back at its local header, so the reader can reach the data from the
    // directory alone.
    Put32(s, L.local_offsets[i]);
    s += m.name + m.central_extra;
  }
  // The directory size runs from its first entry to the end record.
  L.directory_size = static_cast<uint32_t>(s.size() - prefix.size()) - L.directory_offset;
  L.end_record = static_cast<uint32_t>(s.size());
  Put32(s, 0x06054b50);
  Put16(s, 0); Put16(s, 0);
  // The per-disk and total entry counts are written equal; the damage tests make them differ.
  Put16(s, static_cast<uint32_t>(members.size()));
  Put16(s, static_cast<uint32_t>(members.size()));
  Put32(s, L.directory_size);
  Put32(s, L.directory_offset);
  // The comment sits behind the 22-byte end record, so a long comment pushes the record away from
  // the end of the file.
  Put16(s, static_cast<uint32_t>(comment.size()));
  s += comment;
  return L;
}

// Overwrites bytes already written, little-endian; Set32 writes the low half first.
void Set16(std::string& s, size_t at, uint32_t v) { s[at] = static_cast<char>(v & 0xFF); s[at + 1] = static_cast<char>((v >> 8) & 0xFF); }
void Set32(std::string& s, size_t at, uint32_t v) { Set16(s, at, v & 0xFFFF); Set16(s, at + 2, v >> 16); }

class Zip : public coretest::TempFolders {
 protected:
  // The file is written into the program folder but opened by its bare name, so the tests depend
  // on ZipArchive_Open resolving relative names against that folder.
  ZipArchive* Open(const std::string& bytes) {
    coretest::WriteNative(program_ / "t.zip", bytes);
    return ZipArchive_Open(u"t.zip");
  }
  // The whole member through the current-file interface, or the negative result.
  int ReadMember(ZipArchive* a, const std::string& name, std::string* out) {
    int rc = ZipArchive_LocateFile(a, name);
    if (rc != ZIP_OK) return rc;
    rc = ZipArchive_OpenCurrentFile(a);
    if (rc != ZIP_OK) return rc;
    out->assign(ZipArchive_CurrentSize(a), '\0');
    int got = ZipArchive_ReadCurrentFile(a, out->data(), static_cast<uint32_t>(out->size()));
    ZipArchive_CloseCurrentFile(a);
    if (got < 0) return got;
    out->resize(static_cast<size_t>(got));
    return ZIP_OK;
  }
  // One stored member and two deflated ones, with names in mixed case and both separators; the
  // second holds 5003 bytes.
  std::vector<Member> Three() {
    Member a{"A.TXT", "hi"};
    Member b{"gfx/Hero.BMP", Noise(5000) + "end", 8};
    Member c{"Story\\story.txt", "line one\r\nline two\r\n", 8};
    return {a, b, c};
  }
};

// Hand-written bytes that do not come from BuildZip, so a mistake shared by the builder and the
// reader cannot hide here.
TEST_F(Zip, TheStoredFixtureOfTheLayoutReadsBack) {
  // 110 bytes: one stored member "A.TXT" holding "hi".
  const unsigned char k[] = {
      0x50, 0x4b, 0x03, 0x04, 0x0a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xac, 0x2a, 0x93, 0xd8, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0,
      'A', '.', 'T', 'X', 'T', 'h', 'i',
      0x50, 0x4b, 0x01, 0x02, 0x14, 0, 0x0a, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xac, 0x2a, 0x93, 0xd8, 2, 0, 0, 0, 2, 0, 0, 0,
      5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'A', '.', 'T', 'X', 'T',
      0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 0x33, 0, 0, 0, 0x25, 0, 0, 0, 0, 0};
  ZipArchive* a = Open(std::string(reinterpret_cast<const char*>(k), sizeof k));
  ASSERT_NE(a, nullptr);
  std::string got;
  // A lower-case lookup finds the member stored as "A.TXT".
  EXPECT_EQ(ReadMember(a, "a.txt", &got), ZIP_OK);
  EXPECT_EQ(got, "hi");
  ZipArchive_Close(a);
}

TEST_F(Zip, StoredDeflatedAndDescriptorMembers) {
  std::vector<Member> m = Three();
  // The 11-byte raw deflate stream of "hello hello hello hello\n".
  Member d{"hello.txt", "hello hello hello hello\n", 8};
  // Preset, so BuildZip keeps this fixed stream instead of compressing the content itself.
  d.payload = std::string("\xcb\x48\xcd\xc9\xc9\x57\xc8\x40\x27\xb9\x00", 11);
  m.push_back(d);
  // 70000 bytes of one value, deflated, with the sizes placed after the data.
  Member e{"desc.bin", std::string(70000, '\x5a'), 8};
  e.descriptor = true;
  m.push_back(e);
  Member f{"empty.txt", std::string()};
  m.push_back(f);
  ZipArchive* a = Open(BuildZip(m).bytes);
  ASSERT_NE(a, nullptr);
  // Three members from Three() plus the three added here.
  EXPECT_EQ(a->entries.size(), 6u);
  for (const Member& x : m) {
    std::string got;
    EXPECT_EQ(ReadMember(a, x.name, &got), ZIP_OK) << x.name;
    EXPECT_EQ(got, x.content) << x.name;
  }
  ZipArchive_Close(a);
}

TEST_F(Zip, NamesMatchIgnoringCaseWithEitherSeparator) {
  ZipArchive* a = Open(BuildZip(Three()).bytes);
  ASSERT_NE(a, nullptr);
  struct { const char* name; int rc; } cases[] = {
      {"gfx\\hero.bmp", ZIP_OK}, {"GFX/HERO.BMP", ZIP_OK}, {"story/STORY.TXT", ZIP_OK},
      {"Story\\story.txt", ZIP_OK}, {"a.txt", ZIP_OK}, {"a.tx", ZIP_END_OF_LIST},
      {"gfx", ZIP_END_OF_LIST}, {"", ZIP_END_OF_LIST},
  };
  // Lookups match whole names only: a shorter prefix of a name, a folder part, or an empty name is
  // not found.
  for (auto& c : cases) EXPECT_EQ(ZipArchive_LocateFile(a, c.name), c.rc) << c.name;
  std::string longname(256, 'a');
  // A 256-character name is refused as a bad parameter rather than reported as not found.
  EXPECT_EQ(ZipArchive_LocateFile(a, longname), ZIP_PARAM_ERROR);
  EXPECT_EQ(ZipArchive_LocateFile(nullptr, "a.txt"), ZIP_PARAM_ERROR);
  ZipArchive_Close(a);
  // Two spellings of one name: the first in directory order wins.
  a = Open(BuildZip({Member{"Dup.txt", "first"}, Member{"DUP.TXT", "second"}}).bytes);
  ASSERT_NE(a, nullptr);
  std::string got;
  EXPECT_EQ(ReadMember(a, "dup.txt", &got), ZIP_OK);
  EXPECT_EQ(got, "first");
  ZipArchive_Close(a);
}

TEST_F(Zip, LocalExtraFieldDiffersFromTheDirectory) {
  // Archivers write a longer extra field in the local header than in the directory.
  Member s{"stored.txt", "stored data"};
  // Local extra fields of 9 and 28 bytes against directory extra fields of 5 and 24, so the data
  // can only be found through the local header's own lengths.
  s.local_extra = std::string("UT\x05\x00\x03\x01\x02\x03\x04", 9);
  s.central_extra = std::string("UT\x01\x00\x03", 5);
  Member d{"deflated.txt", std::string(3000, 'q'), 8};
  d.local_extra = std::string(28, '\x01');
  d.central_extra = std::string(24, '\x02');
  ZipArchive* a = Open(BuildZip({s, d}).bytes);
  ASSERT_NE(a, nullptr);
  std::string got;
  EXPECT_EQ(ReadMember(a, "stored.txt", &got), ZIP_OK);
  EXPECT_EQ(got, "stored data");
  EXPECT_EQ(ReadMember(a, "deflated.txt", &got), ZIP_OK);
  EXPECT_EQ(got, d.content);
  ZipArchive_Close(a);
}

TEST_F(Zip, EndRecordIsFoundBehindComments) {
  // Comment lengths of zero, one, either side of 1024, and at 2048; the longest puts 22 + 65513 =
  // 65535 bytes after the record's start.
  for (size_t len : {0u, 1u, 1000u, 1024u, 1025u, 2048u, 65513u}) {
    ZipArchive* a = Open(BuildZip(Three(), std::string(len, 'c')).bytes);
    ASSERT_NE(a, nullptr) << len;
    std::string got;
    EXPECT_EQ(ReadMember(a, "a.txt", &got), ZIP_OK);
    EXPECT_EQ(got, "hi");
    ZipArchive_Close(a);
  }
  // Beyond the search range the record is not found.
  EXPECT_EQ(Open(BuildZip(Three(), std::string(65514, 'c')).bytes), nullptr);
}

TEST_F(Zip, PrefixedArchiveShiftsEveryOffset) {
  // A 777-byte prefix before the archive, while the recorded offsets still count from the
  // archive's start.
  ZipArchive* a = Open(BuildZip(Three(), "", std::string(777, '\x90')).bytes);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bytes_before, 777u);
  std::string got;
  EXPECT_EQ(ReadMember(a, "gfx/hero.bmp", &got), ZIP_OK);
  EXPECT_EQ(got, Noise(5000) + "end");
  ZipArchive_Close(a);
}

TEST_F(Zip, UnusableArchivesDoNotOpen) {
  Layout L = BuildZip(Three());
  std::vector<std::pair<const char*, std::string>> bad;
  { std::string s = L.bytes; Set16(s, L.end_record + 4, 1); bad.push_back({"multi-disk", s}); }
  { std::string s = L.bytes; Set16(s, L.end_record + 6, 1); bad.push_back({"directory on another disk", s}); }
  { std::string s = L.bytes; Set16(s, L.end_record + 8, 2); bad.push_back({"entry counts differ", s}); }
  { std::string s = L.bytes; Set32(s, L.end_record + 16, L.directory_offset + 100); bad.push_back({"directory past the end record", s}); }
  { std::string s = L.bytes; Set16(s, L.end_record + 8, 9); Set16(s, L.end_record + 10, 9); bad.push_back({"more entries than the directory holds", s}); }
  { std::string s = L.bytes; Set16(s, L.directory_offset + 28, 60000); bad.push_back({"name running past the directory", s}); }
  { std::string s = L.bytes; Set16(s, L.directory_offset + 30, 0xFFFF); bad.push_back({"extra field past the directory", s}); }
  { std::string s = L.bytes; s[L.directory_offset] = 'X'; bad.push_back({"directory signature", s}); }
  { std::string s = L.bytes.substr(0, L.end_record + 10); bad.push_back({"end record cut short", s}); }
  { bad.push_back({"not an archive", std::string(300, 'z')}); }
  { bad.push_back({"tiny file", std::string("PK\x05\x06", 4)}); }
  for (auto& b : bad) EXPECT_EQ(Open(b.second), nullptr) << b.first;
  // A missing file also gives null.
  EXPECT_EQ(ZipArchive_Open(u"missing.zip"), nullptr);
}

TEST_F(Zip, DamagedMembersReadAsFailures) {
  std::vector<Member> m = Three();
  Layout L = BuildZip(m);
  // Offsets of member 1 (deflated "gfx/Hero.BMP") and its directory entry.
  size_t lh = L.local_offsets[1];
  size_t ch0 = L.directory_offset;
  size_t ch1 = ch0 + 46 + m[0].name.size();
  struct Case { const char* what; std::string bytes; const char* member; };
  std::vector<Case> cases;
  { std::string s = L.bytes; Set32(s, ch1 + 16, 0x12345678); cases.push_back({"CRC mismatch", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set32(s, ch0 + 16, 0x12345678); cases.push_back({"stored CRC mismatch", s, "a.txt"}); }
  { std::string s = L.bytes; s[lh + 30 + m[1].name.size() + 3] ^= 0x55; cases.push_back({"damaged deflate data", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set32(s, ch1 + 42, 0x7FFFFFF0); cases.push_back({"local header outside the file", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set32(s, ch1 + 20, 0x7FFFFFF0); cases.push_back({"compressed size outside the file", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set32(s, ch1 + 24, 0xFFFFFFF0); cases.push_back({"impossible expansion", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set32(s, ch1 + 24, 5010); cases.push_back({"more output promised than the stream holds", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set32(s, ch1 + 20, 20); cases.push_back({"compressed size cut short", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; s[lh] = 'Q'; cases.push_back({"local header signature", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set16(s, ch1 + 10, 12); cases.push_back({"unknown method", s, "gfx/hero.bmp"}); }
  { std::string s = L.bytes; Set16(s, ch0 + 8, 1); cases.push_back({"encrypted", s, "a.txt"}); }
  { std::string s = L.bytes; Set32(s, ch0 + 24, 3); cases.push_back({"stored sizes differ", s, "a.txt"}); }
  for (auto& c : cases) {
    ZipArchive* a = Open(c.bytes);
    // Each change touches only one member, so the archive still opens and the failure shows up
    // only when that member is read.
    ASSERT_NE(a, nullptr) << c.what;
    std::string got;
    EXPECT_LT(ReadMember(a, c.member, &got), 0) << c.what;
    // The other members still read.
    EXPECT_EQ(ReadMember(a, "story/story.txt", &got), ZIP_OK) << c.what;
    ZipArchive_Close(a);
  }
}

TEST_F(Zip, ACrcMismatchIsToldAsWhatItIs) {
  std::vector<Member> m = Three();
  Layout L = BuildZip(m);
  std::string s = L.bytes;
  Set32(s, L.directory_offset + 46 + m[0].name.size() + 16, 0x12345678);  // member 1's CRC
  ZipArchive* a = Open(s);
  ASSERT_NE(a, nullptr);
  std::string got;
  testing::internal::CaptureStderr();
  EXPECT_LT(ReadMember(a, "gfx/hero.bmp", &got), 0);
  const std::string told = testing::internal::GetCapturedStderr();
  // The message names the check and the member's name as stored ("gfx/Hero.BMP"), not the
  // lower-case spelling that was looked up.
  EXPECT_NE(told.find("CRC-32"), std::string::npos) << told;
  EXPECT_NE(told.find(m[1].name), std::string::npos) << told;
  ZipArchive_Close(a);
}

TEST_F(Zip, ReadsStopAtTheMemberSizeAndASecondOpenEndsTheFirst) {
  ZipArchive* a = Open(BuildZip(Three()).bytes);
  ASSERT_NE(a, nullptr);
  // Reading or closing with no member open is a parameter error.
  EXPECT_EQ(ZipArchive_ReadCurrentFile(a, nullptr, 1), ZIP_PARAM_ERROR);
  EXPECT_EQ(ZipArchive_CloseCurrentFile(a), ZIP_PARAM_ERROR);
  ASSERT_EQ(ZipArchive_LocateFile(a, "story/story.txt"), ZIP_OK);
  ASSERT_EQ(ZipArchive_OpenCurrentFile(a), ZIP_OK);
  char buf[100];
  EXPECT_EQ(ZipArchive_ReadCurrentFile(a, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "line ");
  // The member holds 20 bytes; after 5 have been read, 15 remain, and a larger buffer is only
  // partly filled.
  EXPECT_EQ(ZipArchive_ReadCurrentFile(a, buf, sizeof buf), 15);
  // At the end, and for a zero-length request, a read returns 0, not an error.
  EXPECT_EQ(ZipArchive_ReadCurrentFile(a, buf, sizeof buf), 0);
  EXPECT_EQ(ZipArchive_ReadCurrentFile(a, buf, 0), 0);
  // Opening another member ends the first.
  ASSERT_EQ(ZipArchive_LocateFile(a, "a.txt"), ZIP_OK);
  // The first member is never closed; opening the second replaces it.
  ASSERT_EQ(ZipArchive_OpenCurrentFile(a), ZIP_OK);
  EXPECT_EQ(ZipArchive_ReadCurrentFile(a, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  EXPECT_EQ(ZipArchive_CloseCurrentFile(a), ZIP_OK);
  ZipArchive_Close(a);
}

TEST_F(Zip, IndependentReadersInterleave) {
  std::vector<Member> m = Three();
  m[0].content = std::string(20000, 'a');
  m[0].method = 8;
  ZipArchive* a = Open(BuildZip(m).bytes);
  ASSERT_NE(a, nullptr);
  ZipMemberReader *r0 = nullptr, *r1 = nullptr;
  // Readers are opened by directory index, and each keeps its own position apart from the
  // current-file interface.
  ASSERT_EQ(ZipMember_Open(a, 0, &r0), ZIP_OK);
  ASSERT_EQ(ZipMember_Open(a, 1, &r1), ZIP_OK);
  std::string g0, g1;
  char buf[777];
  // Reads alternate in 777-byte steps; a reader that has finished keeps returning 0 while the
  // other goes on, and the loop stops once both give 0.
  for (;;) {
    int n0 = ZipMember_Read(r0, buf, sizeof buf);
    ASSERT_GE(n0, 0);
    g0.append(buf, static_cast<size_t>(n0));
    int n1 = ZipMember_Read(r1, buf, sizeof buf);
    ASSERT_GE(n1, 0);
    g1.append(buf, static_cast<size_t>(n1));
    if (n0 == 0 && n1 == 0) break;
  }
  EXPECT_EQ(g0, m[0].content);
  EXPECT_EQ(g1, m[1].content);
  // Both readers are closed before the archive they were opened from.
  ZipMember_Close(r0);
  ZipMember_Close(r1);
  ZipArchive_Close(a);
}

TEST_F(Zip, EmptyArchive) {
  // A 22-byte archive has its end record at position 0, which does not count.
  EXPECT_EQ(Open(BuildZip({}).bytes), nullptr);
  // With a prefix it opens and finds nothing.
  ZipArchive* a = Open(BuildZip({}, "", "stub").bytes);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ZipArchive_LocateFile(a, "a"), ZIP_END_OF_LIST);
  // After a failed lookup no member is current, so opening one is a parameter error.
  EXPECT_EQ(ZipArchive_OpenCurrentFile(a), ZIP_PARAM_ERROR);
  ZipArchive_Close(a);
}

TEST_F(Zip, EveryTruncationAndByteFlipIsHandled) {
  std::string good = BuildZip(Three()).bytes;
  // Results are ignored; the only requirement is that opening and reading damaged bytes return
  // without crashing.
  auto exercise = [&](const std::string& bytes) {
    ZipArchive* a = Open(bytes);
    if (!a) return;
    for (const char* n : {"a.txt", "gfx/hero.bmp", "story/story.txt"}) {
      std::string got;
      int rc = ReadMember(a, n, &got);
      (void)rc;
    }
    ZipArchive_Close(a);
  };
  // Cuts every 7th length from zero upward; the whole file is never among them.
  for (size_t len = 0; len < good.size(); len += 7) exercise(good.substr(0, len));
  for (size_t i = 0; i < good.size(); i += 3) {
    std::string s = good;
    // XOR with 0xA5 changes every bit pattern, so each third byte is always altered.
    s[i] = static_cast<char>(s[i] ^ 0xA5);
    exercise(s);
  }
}

// Archives written by independent archivers, read back member by member.
class ZipInterop : public Zip {
 protected:
  // True only when the shell command exits with status 0.
  bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }
  void CheckMembers(const std::string& zipname) {
    // Each byte is widened on its own, so the name has to be ASCII; it is opened from the program
    // folder.
    ZipArchive* a = ZipArchive_Open(std::u16string(zipname.begin(), zipname.end()));
    ASSERT_NE(a, nullptr);
    for (const auto& [name, content] : files_) {
      std::string got;
      EXPECT_EQ(ReadMember(a, name, &got), ZIP_OK) << name;
      EXPECT_EQ(got, content) << name;
    }
    ZipArchive_Close(a);
  }
  void MakeTree() {
    std::string big;
    // About 40000 comma-separated numbers, large enough to span many deflate blocks.
    for (int i = 0; i < 40000; ++i) big += std::to_string(i * 7919 % 1000) + ",";
    // Includes a one-byte file and an empty one next to nested paths and mixed-case names.
    files_ = {{"title/splash.bmp", std::string(9000, '\x1f')}, {"Story/story.txt", "[A]\nx = 1\n"},
              {"sfx/big.csv", big}, {"tiny", "t"}, {"zero.txt", ""}};
    for (const auto& [name, content] : files_) coretest::WriteNative(base_ / "src" / name, content);
  }
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(ZipInterop, PythonZipfile) {
  MakeTree();
  // Walks the source tree in sorted order, stores "tiny" uncompressed and deflates everything
  // else, naming members by their path relative to the tree.
  std::string script =
      "import zipfile,os,sys\n"
      "src=sys.argv[1]; z=zipfile.ZipFile(sys.argv[2],'w')\n"
      "for root,_,fs in os.walk(src):\n"
      "  for f in sorted(fs):\n"
      "    p=os.path.join(root,f); n=os.path.relpath(p,src)\n"
      "    z.write(p,n,zipfile.ZIP_STORED if f=='tiny' else zipfile.ZIP_DEFLATED)\n"
      "z.close()\n";
  coretest::WriteNative(base_ / "mk.py", script);
  // Skipped rather than failed where Python is missing.
  if (!Run("python3 " + (base_ / "mk.py").string() + " " + (base_ / "src").string() + " " +
           (program_ / "py.zip").string()))
    GTEST_SKIP() << "python3 is not available";
  CheckMembers("py.zip");
}

TEST_F(ZipInterop, InfoZip) {
  MakeTree();
  // Skipped where the zip command cannot be found.
  if (!Run("command -v zip >/dev/null 2>&1")) GTEST_SKIP() << "zip is not installed";
  // Info-ZIP writes longer extra fields in the local headers than in the directory.
  ASSERT_TRUE(Run("cd " + (base_ / "src").string() + " && zip -q -r " + (program_ / "iz.zip").string() + " ."));
  CheckMembers("iz.zip");
  // -0 stores every member without compression.
  ASSERT_TRUE(Run("cd " + (base_ / "src").string() + " && zip -q -0 -r " + (program_ / "iz0.zip").string() + " ."));
  CheckMembers("iz0.zip");
}

}  // namespace
