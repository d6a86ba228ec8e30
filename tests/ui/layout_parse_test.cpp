/*
 * Tests the layout-line parser through three entry points. UiParseLine takes one widened line and
 * returns its tag id, filling a list of name/value attributes. UiSplitLines cuts raw bytes into
 * wide lines. UiWtoi turns decimal text into an int32. Each case runs under SCOPED_TRACE so a
 * failure names the input that caused it.
 */
#include <gtest/gtest.h>

#include "ui/layout_parse.h"

namespace {

// One table row: the raw line, the tag UiParseLine must return, and the attributes it must give in
// order, each value written in the form Describe produces.
struct AttrCase {
  const char* line;
  int32_t tag;
  // name=value pairs, "q" prefix on a value marks it quoted, "-" alone marks no value
  std::vector<std::pair<std::u16string, std::u16string>> attrs;
};

// Folds an attribute's value and flags into one string so the table can compare both at once: "-"
// when there is no value at all, a "q" prefix when the value was quoted. For example, TITLE="a b"
// becomes "qa b" and a bare NOHEIGHT becomes "-".
std::u16string Describe(const UiAttr& a) {
  if (!a.has_value) return u"-";
  return (a.quoted ? u"q" : u"") + a.value;
}

// These rows pin down the parser's rules. Tag names match in any case ("button", "KeyFocus").
// Leading blanks are skipped, and spaces may stand around '='. A missing closing quote takes the
// rest of the line. Text after '>' is dropped. "<PAGE" with nothing after the name, an unknown
// tag, and any line whose first non-blank character is not '<' all give UI_TAG_NONE.
TEST(LayoutParse, TagLinesGiveTagAndAttributes) {
  const AttrCase cases[] = {
      {"<PAGE NAME=\"main\" IMG=\"menus/bg.bmp\">", UI_TAG_PAGE, {{u"NAME", u"qmain"}, {u"IMG", u"qmenus/bg.bmp"}}},
      {"  \t<button TITLE=\"Start game\" PAGE=*START HOTKEY=1>", UI_TAG_BUTTON,
       {{u"TITLE", u"qStart game"}, {u"PAGE", u"*START"}, {u"HOTKEY", u"1"}}},
      {"<TEXT TITLE = \"a b\"  Y = 20 NOHEIGHT>", UI_TAG_TEXT,
       {{u"TITLE", u"qa b"}, {u"Y", u"20"}, {u"NOHEIGHT", u"-"}}},
      {"<CHECK VAR=music>trailing text ignored", UI_TAG_CHECK, {{u"VAR", u"music"}}},
      {"<OPTION TITLE=\"unterminated", UI_TAG_OPTION, {{u"TITLE", u"qunterminated"}}},
      {"<SLIDER X=-20 >", UI_TAG_SLIDER, {{u"X", u"-20"}}},
      {"<CONST a=1 b=\"x\" c>", UI_TAG_CONST, {{u"a", u"1"}, {u"b", u"qx"}, {u"c", u"-"}}},
      {"<KeyFocus>", UI_TAG_KEYFOCUS, {}},
      {"<SelectLine>", UI_TAG_SELECTLINE, {}},
      {"<PAGE>", UI_TAG_PAGE, {}},
      {"<PAGE", UI_TAG_NONE, {}},            // ends right after the name
      {"<UNKNOWN A=1>", UI_TAG_NONE, {}},
      {"; <PAGE NAME=x>", UI_TAG_NONE, {}},  // not starting with '<'
      {"free text", UI_TAG_NONE, {}},
      {"<", UI_TAG_NONE, {}},
  };
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<UiAttr> attrs;
    std::u16string line = UiWiden(c.line);
    EXPECT_EQ(UiParseLine(line, &attrs), c.tag);
    // The attribute list is not checked for UI_TAG_NONE rows, so these rows make no claim about
    // what the parser leaves in it.
    if (c.tag == UI_TAG_NONE) continue;
    ASSERT_EQ(attrs.size(), c.attrs.size());
    for (size_t i = 0; i < attrs.size(); ++i) {
      EXPECT_EQ(attrs[i].name, c.attrs[i].first);
      EXPECT_EQ(Describe(attrs[i]), c.attrs[i].second);
    }
  }
}

// The length 35 is passed explicitly so the embedded NUL stays in the string and can act as a line
// end. The blank line between the two CRLFs yields no entry, which leaves three lines. Index 13 is
// the first character after `<TEXT TITLE="`, and the byte 0xE9 there must widen with sign
// extension to 0xFFE9.
TEST(LayoutParse, LinesEndAtCrLfOrNulAndBytesSignExtend) {
  std::string text("<PAGE>\r\n\r\n<TEXT TITLE=\"\xE9\">\0<BUTTON>", 35);
  auto lines = UiSplitLines(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], u"<PAGE>");
  EXPECT_EQ(lines[1][13], static_cast<char16_t>(0xFFE9));
  EXPECT_EQ(lines[2], u"<BUTTON>");
}

// A 5000-character quoted value must survive both splitting and parsing whole. The attribute after
// it must still be found, which shows the parser keeps its position past the long value.
TEST(LayoutParse, LongLinesAreReadWhole) {
  std::string title(5000, 'x');
  std::string line = "<TEXT TITLE=\"" + title + "\" OBJNAME=end>";
  auto lines = UiSplitLines(line);
  ASSERT_EQ(lines.size(), 1u);
  std::vector<UiAttr> attrs;
  ASSERT_EQ(UiParseLine(lines[0], &attrs), UI_TAG_TEXT);
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0].value.size(), 5000u);
  EXPECT_EQ(attrs[1].value, u"end");
}

// Leading blanks are skipped and one sign is accepted. Conversion stops at the first non-digit
// ("+3x" gives 3). Text with no digits, an empty string and a lone sign all give 0. Values past
// the int32 range clamp to INT32_MAX or INT32_MIN.
TEST(LayoutParse, DecimalConversion) {
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"12", 12},  {u"  -7", -7}, {u"+3x", 3},           {u"abc", 0},
      {u"", 0},     {u"-", 0},     {u"99999999999", INT32_MAX}, {u"-99999999999", INT32_MIN},
  };
  for (auto& [text, want] : cases) EXPECT_EQ(UiWtoi(text), want);
}

}  // namespace
