// The key-map file "GRkeymap.txt": the section for the device, at most 64 records.
#include <gtest/gtest.h>

#include <string>

#include "core/memsource.h"
#include "frame/input.h"

namespace {

// Resets the input state before and after each test, so neither the detected device nor loaded
// records carry over.
class KeyMapTest : public ::testing::Test {
 protected:
  void SetUp() override { Input_ResetForTests(); }
  void TearDown() override { Input_ResetForTests(); }
};

// The DESKTOP record has four values only, which is used below to show a missing value reads as 0.
const char kKeyMap[] =
    "[HP IPAQ HX47]\n"
    "key = 0, 0, 202, 197, 0\n"
    "key = 1, 202, 203, 196, 0\n"
    "[DESKTOP]\n"
    "key = 0, 0, 90, 193\n"
    "[IPAQ]\n"
    "key = 0, 0, 1, 2, 0\n";

TEST_F(KeyMapTest, FirstSectionInFileOrderThatTheDeviceNameHolds) {
  MemoryFileSystem mfs;
  // Found despite the different letter case of its name.
  mfs.Add(u"grkeymap.TXT", kKeyMap);
  // The upper-cased name holds both "HP IPAQ HX47" and "IPAQ"; the section that comes first in the
  // file is used, giving its two records.
  DetectDevice("HP iPAQ hx4700");
  LoadKeyMap();
  ASSERT_EQ(KeyMapRecords().count, 2);
  EXPECT_EQ(KeyMapRecords().items[1].prev_kind, 1);
  EXPECT_EQ(KeyMapRecords().items[1].prev_key, 202);
  EXPECT_EQ(KeyMapRecords().items[1].in_key, 203);
  EXPECT_EQ(KeyMapRecords().items[1].out_key, 196);
  DetectDevice("GRANARY DESKTOP");
  LoadKeyMap();  // read afresh, not added to
  ASSERT_EQ(KeyMapRecords().count, 1);
  EXPECT_EQ(KeyMapRecords().items[0].unused, 0);  // a missing value reads as 0
  // The DESKTOP record maps 90 to 193.
  EXPECT_EQ(TranslateKeyAt(256, 90, 0, 0), 193);
  DetectDevice("Dell Axim X30");  // no section: the built-in table
  LoadKeyMap();
  EXPECT_EQ(KeyMapRecords().count, 0);
  EXPECT_EQ(TranslateKeyAt(256, 194, 0, 0), 193);
}

TEST_F(KeyMapTest, MissingFileAndOverlongSection) {
  {
    MemoryFileSystem mfs;
    DetectDevice("GRANARY DESKTOP");
    LoadKeyMap();
    EXPECT_EQ(KeyMapRecords().count, 0);
  }
  std::string text = "[DESKTOP]\n";
  // Seventy records: only the first 64 are kept, so the last in_key is 1000 + 63.
  for (int i = 0; i < 70; ++i) text += "key = 0, 0, " + std::to_string(1000 + i) + ", " + std::to_string(i + 1) + "\n";
  LoadKeyMapFromText(text);
  ASSERT_EQ(KeyMapRecords().count, 64);
  EXPECT_EQ(KeyMapRecords().items[63].in_key, 1063);
}

}  // namespace
