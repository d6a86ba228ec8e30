/*
 * Tests the byte and 16-bit string helpers: widening with zero or sign extension, narrowing that
 * keeps the low byte, ASCII-only case folding, file-name comparison that treats either slash as
 * one separator, blank skipping and title casing, hour-minute-second durations, printf-style
 * formatting in both widths, and resolving names against the program folder that the TempFolders
 * fixture sets up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/mem.h"
#include "core/text.h"
#include "core_fixture.h"

namespace {

TEST(Text, WideningAndNarrowing) {
  std::string bytes = "A\xE9z";
  EXPECT_EQ(NarrowToWide(bytes), (std::u16string{u'A', 0x00E9, u'z'}));
  // The signed widening extends the sign of a high byte, so 0xE9 becomes 0xFFE9 rather than
  // 0x00E9.
  EXPECT_EQ(NarrowToWideSigned(bytes), (std::u16string{u'A', 0xFFE9, u'z'}));
  // Narrowing keeps the low byte, so both widenings come back unchanged.
  EXPECT_EQ(WideToNarrow(NarrowToWide(bytes)), bytes);
  EXPECT_EQ(WideToNarrow(NarrowToWideSigned(bytes)), bytes);
  // Only the low byte survives, so U+0141 narrows to 0x41, the letter A.
  EXPECT_EQ(WideToNarrow(u"\u0141x"), std::string("\x41x"));

  // The copy is heap memory that the caller owns and releases with MemFree; index 3 is its
  // terminator.
  char16_t* dup = NarrowToWideDup("h\xFFi");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup[0], u'h');
  EXPECT_EQ(dup[1], 0x00FF);
  EXPECT_EQ(dup[3], 0);
  EXPECT_EQ(WcsLen(dup), 3u);
  MemFree(dup);
}

TEST(Text, CaseInsensitiveNames) {
  EXPECT_EQ(StrICmp("Abc", "aBC"), 0);
  EXPECT_LT(StrICmp("abc", "abd"), 0);
  EXPECT_NE(StrICmp("\xC9", "\xE9"), 0);  // only ASCII folds
  EXPECT_TRUE(WcsIEq(u"Screens", u"sCREENS"));
  EXPECT_TRUE(FileNameEq(u"screens\\End2.bmp", u"SCREENS/end2.BMP"));
  EXPECT_FALSE(FileNameEq(u"screens/end2.bmp", u"screens/end3.bmp"));
  EXPECT_EQ(FoldFileName(std::string_view("A\\B.TXT")), "a/b.txt");
}

TEST(Text, BlanksAndTitleCase) {
  EXPECT_STREQ(SkipBlanks("   x y"), "x y");
  // Only spaces are skipped; a leading tab stays.
  EXPECT_STREQ(SkipBlanks("\tx"), "\tx");
  char t[] = "the  OLD mill";
  TitleCase(t);
  // Runs of spaces are kept, and every word after its first letter is lowered.
  EXPECT_STREQ(t, "The  Old Mill");
  char hi[] = "\xE9T\xC9 ab";
  TitleCase(hi);
  EXPECT_STREQ(hi, "\xE9t\xC9 Ab");  // bytes above 0x7F stay as they are
  std::string s = "  lead";
  TitleCase(s);
  EXPECT_EQ(s, "  Lead");
}

TEST(Text, Duration) {
  // 3723000 ms is 3723 s, that is 1 h 2 min 3 s; the second argument keeps that many fields from
  // the left, and 7 is treated like 3.
  EXPECT_EQ(FormatDuration(3723000, 3), u"01:02:03");
  EXPECT_EQ(FormatDuration(3723000, 2), u"01:02");
  EXPECT_EQ(FormatDuration(3723000, 1), u"01");
  EXPECT_EQ(FormatDuration(3723000, 7), u"01:02:03");
  EXPECT_EQ(FormatDuration(0, 3), u"00:00:00");
  // 100 h plus 59.999 s: the milliseconds are dropped rather than rounded, and the hours widen
  // past two digits.
  EXPECT_EQ(FormatDuration(360000000u + 59999u, 3), u"100:00:59");
  // 4294967295 ms is 4294967 s, that is 1193 h (4294800 s) with 167 s left, which is 2 min 47 s.
  EXPECT_EQ(FormatDuration(0xFFFFFFFFu, 3), u"1193:02:47");
}

TEST(Text, WideFormatter) {
  EXPECT_EQ(WFormat(u"%s_%s%s", u"layout", u"en", u".def"), u"layout_en.def");
  EXPECT_EQ(WFormat(u"%02d:%02d", 5, 7), u"05:07");
  EXPECT_EQ(WFormat(u"save%d.dat", 3), u"save3.dat");
  EXPECT_EQ(WFormat(u"%08X|%x|%u", 0xBEEFu, 255u, 4000000000u), u"0000BEEF|ff|4000000000");
  // Both %hs and %S take narrow byte strings in the wide formatter.
  EXPECT_EQ(WFormat(u"%hs and %S", "narrow", "bytes"), u"narrow and bytes");
  EXPECT_EQ(WFormat(u"[%5s][%-3s][%.2s]", u"ab", u"c", u"xyz"), u"[   ab][c  ][xy]");
  EXPECT_EQ(WFormat(u"%c%c %d%%", u'o', u'k', 100), u"ok 100%");
  EXPECT_EQ(WFormat(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(WFormat(u"%-4d|%+d|%5.1f", -1, 2, 3.25), u"-1  |+2|  3.2");
  EXPECT_EQ(WFormat(u"%ld %lld", 7L, -9LL), u"7 -9");
  // A lone % at the end is copied as it is.
  EXPECT_EQ(WFormat(u"end %"), u"end %");
  EXPECT_EQ(StrFormat("%s/%02d.npc", "story", 4), "story/04.npc");
  std::string big(1000, 'x');
  // The output is not capped at a small fixed buffer: 1000 bytes plus '!' gives 1001.
  EXPECT_EQ(StrFormat("%s!", big.c_str()).size(), 1001u);
}

class AppPath : public coretest::TempFolders {};

TEST_F(AppPath, RootedNamesStayAndOthersLandInTheProgramFolder) {
  // A name beginning with either slash counts as rooted and comes back unchanged.
  EXPECT_EQ(MakeAppPath(u"\\crash.txt"), u"\\crash.txt");
  EXPECT_EQ(MakeAppPath(u"/Windows/touch.dll"), u"/Windows/touch.dll");
  std::u16string pf = NarrowToWide(program_.string());
  EXPECT_EQ(MakeAppPath(u"settings.ini"), pf + u"/settings.ini");
  // The optional second argument is a subfolder placed between the program folder and the name.
  EXPECT_EQ(MakeAppPath(u"io.ini", u"savegame"), pf + u"/savegame/io.ini");
}

}  // namespace
