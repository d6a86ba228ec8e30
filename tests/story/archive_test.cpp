/*
 * Tests RecordArchive, the byte-level record writer and reader. A written archive starts with the
 * 0x23 magic and lays out little-endian integers, length-prefixed texts, tags and blobs in call
 * order, and a reader opened on bytes returns them in that same order. A read that runs past the
 * end or over a size limit sets a sticky failure, after which every read yields zero or null.
 */
#include <gtest/gtest.h>

#include "core/mem.h"
#include "story/archive.h"
#include "story/bytes.h"

namespace {

TEST(RecordArchive, WriterAppendsExactBytes) {
  RecordArchive ar;
  ASSERT_EQ(ar.OpenWrite("x.dat"), 1);
  ar.WriteU8("a", 7);
  ar.WriteString("null", nullptr);
  ar.WriteString("empty", "");
  ar.WriteU16("w", 0x12345678u & 0xFFFF);
  ar.WriteU32("d", 0xA1B2C3D4u);
  ar.BeginRecord("R", 40);
  ar.WriteCount("n", 2);
  ar.WriteTag("pExpr");
  ar.WriteBlob("none", 0, nullptr);
  const uint8_t blob[3] = {9, 8, 7};
  ar.WriteBlob("blob", 3, blob);
  // Worked layout: 0x23 magic, then 7. A null text is length 0 (00 00), and the empty text is
  // length 1 plus its terminator. 0x5678 comes low byte first, and the u32 is reversed. Then come
  // the record's 40, count 2, the tag as length 6 with pExpr and its terminator, an empty blob as
  // a zero u32 size, and finally size 3 followed by its bytes.
  std::vector<uint8_t> expect = {0x23, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x78, 0x56,
                                 0xD4, 0xC3, 0xB2, 0xA1, 40,   0x02, 0x00, 0x06, 0x00,
                                 'p',  'E',  'x',  'p',  'r',  0x00, 0,    0,    0,
                                 0,    3,    0,    0,    0,    9,    8,    7};
  EXPECT_EQ(ar.Buffer(), expect);
}

TEST(RecordArchive, ReadsValuesNullAndEmptyTextsTagsAndBlobs) {
  Bytes f;
  // Built with the Bytes helper in the same layout, so each Read call must consume exactly its own
  // field for the next one to line up.
  f.u8(0x23).u8(40).str(nullptr).str("").str("abc").str("any tag text").u32(0).u32(2).raw({5, 6})
      .u16(0xBEEF).u32(0xDEADBEEF);
  RecordArchive ar;
  ASSERT_EQ(ar.OpenReadBytes(f.b), 1);
  EXPECT_EQ(ar.BeginRecordRead("R"), 40);
  EXPECT_EQ(ar.ReadString("null"), nullptr);
  char* empty = ar.ReadString("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  MemFree(empty);
  char* abc = ar.ReadString("abc");
  EXPECT_STREQ(abc, "abc");
  MemFree(abc);
  // The tag is consumed whatever its text says.
  ar.ReadTag("whatever");
  uint32_t size = 99;
  // A zero-size blob gives null and sets size to 0, overwriting the 99.
  EXPECT_EQ(ar.ReadBlob("b0", &size), nullptr);
  EXPECT_EQ(size, 0u);
  uint8_t* blob = ar.ReadBlob("b2", &size);
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(blob[0], 5);
  EXPECT_EQ(blob[1], 6);
  MemFree(blob);
  EXPECT_EQ(ar.ReadU16("w"), 0xBEEF);
  EXPECT_EQ(ar.ReadU32Alt("d"), 0xDEADBEEFu);
  EXPECT_TRUE(ar.AtEnd());
  EXPECT_FALSE(ar.Failed());
}

TEST(RecordArchive, RejectsNonArchivesAndReopensAtOnce) {
  RecordArchive ar;
  // An empty buffer and a wrong magic are refused and leave the archive closed; the right magic
  // then opens at once.
  EXPECT_EQ(ar.OpenReadBytes(std::vector<uint8_t>{}), 0);
  EXPECT_EQ(ar.OpenReadBytes(std::vector<uint8_t>{0x24, 0x00}), 0);
  EXPECT_FALSE(ar.IsOpen());
  EXPECT_EQ(ar.OpenReadBytes(std::vector<uint8_t>{0x23, 0x05}), 1);
  EXPECT_EQ(ar.ReadU8("v"), 5);
}

// Every malformed input sets the sticky error and reads as zeros from then on.
TEST(RecordArchive, ReadsPastTheEndFailAndStayFailed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int op;  // 0 u32, 1 string, 2 tag, 3 blob
  } cases[] = {
      {"u32 cut", {0x23, 1, 2, 3}, 0},
      {"string longer than the file", {0x23, 0x10, 0x00, 'a', 'b'}, 1},
      {"string length cut", {0x23, 0x05}, 1},
      {"tag longer than 2048 and the file", {0x23, 0xFF, 0xFF, 'x'}, 2},
      {"blob of 4 GB", {0x23, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, 3},
  };
  // Each case opens on the valid magic, so the failure comes from the read itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordArchive ar;
    ASSERT_EQ(ar.OpenReadBytes(c.bytes), 1);
    uint32_t size = 1;
    switch (c.op) {
      case 0: EXPECT_EQ(ar.ReadU32("v"), 0u); break;
      case 1: EXPECT_EQ(ar.ReadString("s"), nullptr); break;
      case 2: ar.ReadTag("t"); break;
      case 3: EXPECT_EQ(ar.ReadBlob("b", &size), nullptr); EXPECT_EQ(size, 0u); break;
    }
    EXPECT_TRUE(ar.Failed());
    EXPECT_FALSE(ar.Error().empty());
    // After the failure even a one-byte read returns 0, and the error stays set.
    EXPECT_EQ(ar.ReadU8("after"), 0);
    EXPECT_EQ(ar.ReadString("after"), nullptr);
    EXPECT_TRUE(ar.Failed());
  }
}

TEST(RecordArchive, UnterminatedStoredTextIsTerminated) {
  RecordArchive ar;
  // Length 3 with no stored terminator; the reader adds one.
  ASSERT_EQ(ar.OpenReadBytes(std::vector<uint8_t>{0x23, 0x03, 0x00, 'a', 'b', 'c'}), 1);
  char* s = ar.ReadString("s");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "abc");
  MemFree(s);
  EXPECT_FALSE(ar.Failed());
}

}  // namespace
