// Key translation: the device table, the built-in per-device tables, the key-map records,
// arrow keys turned with the picture, and game keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/display.h"
#include "frame/input.h"

void Input_AppendKeyMapRecord(const KeyMapRecord& r);

namespace {

// Message values passed to TranslateKeyAt.
constexpr uint32_t DOWN = 256, UP = 257, SYSDOWN = 260;
// Set in lparam to mark a repeated key-down.
constexpr uint32_t REPEAT = 1u << 30;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { Input_ResetForTests(); }
  // Also resets the rotation that ArrowsTurnWithThePicture changes.
  void TearDown() override {
    Input_ResetForTests();
    g_effectiveRotation = 0;
  }
};

// "Pocket LOOX 610" and "... LOOX 720" get different codes, and when several rows match, the last
// one decides. Unknown and empty names give 0.
TEST_F(InputTest, DeviceNamesPickTheLastMatchingRow) {
  struct Case {
    const char* name;
    uint32_t code;
  } cases[] = {
      {"FUJITSU SIEMENS COMPUTERS POCKET LOOX 720", 13},
      {"Pocket LOOX 610", 4},
      {"ACER_D100_SERIES", 19},
      {"HP iPAQ hx2410", 6},
      {"hp ipaq hx4700", 8},
      {"Samsung SGH-i600", 24},
      {"HTC Touch", 22},
      {"Dell Axim X51", 2},
      {"Dell Axim X30", 3},
      {"MotoQ", 0},
      {"GRANARY DESKTOP", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    DetectDevice(c.name);
    EXPECT_EQ(DeviceCode(), c.code) << c.name;
  }
  // DeviceName keeps the upper-cased form.
  DetectDevice("hp iPAQ hx4700");
  EXPECT_EQ(DeviceName(), "HP IPAQ HX4700");
}

struct Event {
  uint32_t message;
  int32_t key;
  uint32_t lparam;
  // Millisecond tick for the rules that depend on the time since an earlier key.
  uint32_t at;  // tick
  // 0 means the event is dropped.
  int32_t want;
};
struct Sequence {
  const char* device;
  const char* what;
  std::vector<Event> events;
};

TEST_F(InputTest, BuiltInTablesPerDevice) {
  // In the last PH10B sequence the ticks wrap: 0xFFFFFFFE to 2 is 4 ms, so the second 115 is
  // dropped, just like one 5 ms later.
  const std::vector<Sequence> seqs = {
      {"GRANARY DESKTOP", "repeat dropped, sys repeat kept, 91/132/134/135 dropped",
       {{DOWN, 65, REPEAT, 0, 0}, {SYSDOWN, 65, REPEAT, 0, 65}, {UP, 65, REPEAT, 0, 65}, {DOWN, 91, 0, 0, 0},
        {DOWN, 132, 0, 0, 0}, {DOWN, 134, 0, 0, 0}, {DOWN, 135, 0, 0, 0}, {DOWN, 13, 0, 0, 13}}},
      {"ASUS MyPal", "209 gives 195 and the 195 after it is dropped",
       {{DOWN, 209, 0, 0, 195}, {DOWN, 195, 0, 1, 0}, {DOWN, 195, 0, 2, 195}, {DOWN, 198, 0, 3, 0},
        {DOWN, 201, 0, 4, 197}, {DOWN, 203, 0, 5, 197}}},
      {"ASUS MyPal", "213 gives 193; the 197 after it is dropped",
       {{DOWN, 213, 0, 0, 193}, {DOWN, 197, 0, 1, 0}, {DOWN, 193, 0, 2, 193}}},
      {"DELL AXIM X30", "shifted application keys", {{DOWN, 194, 0, 0, 193}, {DOWN, 197, 0, 0, 196}}},
      {"HP iPAQ rz1715", "RZ17 drops and remaps",
       {{DOWN, 134, 0, 0, 13}, {DOWN, 13, 0, 0, 0}, {DOWN, 201, 0, 0, 0}, {DOWN, 199, 0, 0, 0},
        {DOWN, 200, 0, 0, 193}, {DOWN, 193, 0, 0, 0}, {DOWN, 193, 0, 0, 193}, {DOWN, 50, 0, 0, 50}}},
      {"HP iPAQ hx2790", "hx27", {{DOWN, 194, 0, 0, 0}, {DOWN, 206, 0, 0, 196}, {DOWN, 197, 0, 0, 197}}},
      {"HP iPAQ hw6515", "HW65", {{DOWN, 117, 0, 0, 38}, {DOWN, 16, 0, 0, 0}, {DOWN, 241, 0, 0, 0},
                                  {DOWN, 202, 0, 0, 194}, {DOWN, 114, 0, 0, 193}}},
      {"PH10B", "two 115 downs 5 ms apart give one 196",
       {{DOWN, 115, 0, 1000, 196}, {DOWN, 115, 0, 1005, 0}, {UP, 115, 0, 1030, 196}}},
      {"PH10B", "20 ms apart give two",
       {{DOWN, 115, 0, 1000, 196}, {DOWN, 115, 0, 1020, 196}, {DOWN, 16, 0, 1021, 0}, {DOWN, 115, 0, 1022, 0}}},
      {"PH10B", "a 16 between is not remembered",
       {{DOWN, 115, 0, 0xFFFFFFFE, 196}, {DOWN, 16, 0, 0xFFFFFFFF, 0}, {DOWN, 115, 0, 2, 0}, {DOWN, 193, 0, 3, 195}}},
      {"QUANTA", "quanta", {{DOWN, 112, 0, 0, 193}, {DOWN, 194, 0, 0, 197}}},
      {"ACER_D100", "acer", {{DOWN, 195, 0, 0, 117}, {DOWN, 198, 0, 0, 195}}},
      {"Samsung SGH-i600", "SGH", {{DOWN, 8, 0, 0, 27}}},
  };
  // Each sequence starts from a reset, so the previous key remembered by one sequence does not
  // reach the next.
  for (const Sequence& s : seqs) {
    Input_ResetForTests();
    DetectDevice(s.device);
    int i = 0;
    for (const Event& e : s.events)
      EXPECT_EQ(TranslateKeyAt(e.message, e.key, e.lparam, e.at), e.want) << s.what << ", event " << i++;
  }
}

// Fields run prev_kind, prev_key, in_key, out_key. Kind 0 always maps in_key to out_key, and
// out_key 0 drops the key. Kind 1 applies only within 10 ms after a key-down of prev_key. Once
// records are loaded, 91 passes through, while 135 and repeated key-downs are still dropped.
TEST_F(InputTest, KeyMapRecordsReplaceTheTables) {
  DetectDevice("HP iPAQ hx4700");
  Input_AppendKeyMapRecord({0, 0, 202, 197, 0});
  Input_AppendKeyMapRecord({1, 202, 203, 196, 0});
  Input_AppendKeyMapRecord({0, 0, 77, 0, 0});
  struct Case {
    uint32_t message;
    int32_t key;
    uint32_t lparam, at;
    int32_t want;
  } cases[] = {
      {DOWN, 202, 0, 100, 197},  // first record
      {DOWN, 203, 0, 105, 196},  // within 10 ms after a key-down of 202
      {DOWN, 203, 0, 130, 203},  // too late: unchanged (the built-in table would give 193)
      {DOWN, 202, 0, 200, 197},
      {UP, 202, 0, 201, 197},
      {DOWN, 203, 0, 202, 203},  // the last event was a key-up
      {DOWN, 91, 0, 300, 91},    // not dropped while records are loaded
      {DOWN, 77, 0, 400, 0},     // dropped by a record
      {DOWN, 135, 0, 500, 0},
      {DOWN, 202, REPEAT, 600, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TranslateKeyAt(c.message, c.key, c.lparam, c.at), c.want) << c.key << " at " << c.at;
}

// rows[r] is what 37..40 become at r * 90. With the flag set, only row 0 (for 0 and 90) and row 2
// (for 180 and 270) are used.
TEST_F(InputTest, ArrowsTurnWithThePicture) {
  const int32_t rows[4][4] = {{37, 38, 39, 40}, {38, 39, 40, 37}, {39, 40, 37, 38}, {40, 37, 38, 39}};
  for (int flag = 0; flag < 2; ++flag) {
    g_arrowRotationFlag = flag;
    for (int r = 0; r < 4; ++r) {
      g_effectiveRotation = r * 90;
      const int row = flag ? (r >= 2 ? 2 : 0) : r;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(RotateArrowKey(37 + k), rows[row][k]) << r * 90 << " flag " << flag;
      EXPECT_EQ(RotateArrowKey(13), 13);
    }
  }
  // A 240 x 320 screen with orientation code 2: the left arrow becomes down.
  g_arrowRotationFlag = 0;
  // 240 x 320 turns 90, and code 2 gives 270.
  g_effectiveRotation = Display_EffectiveRotation(Display_ChooseMode(240, 320).rotation, 2);
  EXPECT_EQ(RotateArrowKey(37), 40);
}

// Keys without a pair pass through unchanged (65, 16). ButtonBit gives 1 << n for n from 0 to 15
// and 0 for anything else, negatives included.
TEST_F(InputTest, GameKeysAndHeldBits) {
  const int32_t pairs[][2] = {{37, 0}, {39, 1}, {38, 2}, {40, 3}, {32, 4}, {8, 15}, {27, 5}, {13, 6},
                              {193, 8}, {194, 9}, {195, 10}, {196, 11}, {197, 7}, {65, 65}, {16, 16}};
  for (const auto& p : pairs) EXPECT_EQ(MapKey(p[0]), p[1]) << p[0];
  EXPECT_EQ(ButtonBit(15), 1u << 15);
  EXPECT_EQ(ButtonBit(0), 1u);
  EXPECT_EQ(ButtonBit(16), 0u);
  EXPECT_EQ(ButtonBit(65), 0u);
  EXPECT_EQ(ButtonBit(-1), 0u);
}

}  // namespace
