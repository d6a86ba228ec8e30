// The configuration-file dialect: a table of lines and the typed values they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/memsource.h"

namespace {

using namespace std::string_literals;

// Wraps one parse so each case starts from a fresh object. The symbol table is set before
// IniFile_Parse because symbols are resolved while the text is read. V resolves the section first
// and then the value by instance and position; a null section reaches both keys above any header
// and keys under "[]".
struct Parsed {
  Parsed(const std::string& text, const IniSymbol* table = nullptr) {
    IniFile_Init(&ini);
    if (table) IniFile_SetSymbolTable(&ini, table);
    IniFile_Parse(&ini, text);
  }
  ~Parsed() { IniFile_Destroy(&ini); }
  IniValue* V(const char* key, const char* section = nullptr, uint32_t inst = 0, uint32_t pos = 0) {
    return IniSection_GetValue(IniFile_FindSection(&ini, section), inst, key, pos);
  }
  IniFile ini;
};

// A row with a null name ends the table; "flags" and "more" below are read against these values.
const IniSymbol kFlags[] = {
    {"FLIP_HORIZONTAL", 0x100, 0xFFFFFFFFu},
    {"ALPHA_LAYER", 0x2000, 0xFFFFFFFFu},
    {"TRANS_COLOR", 0x4, 0xFFFFFFFFu},
    {nullptr, 0, 0},
};

// The empty name hashes to 0, and a single 0xFF byte hashes to 0xFFFFFFFF because it is read as
// the signed value -1.
TEST(Ini, SymbolHashes) {
  EXPECT_EQ(IniSymbolHash("FLIP_HORIZONTAL"), 0x8EF9E8E8u);
  EXPECT_EQ(IniSymbolHash("ALPHA_LAYER"), 0x533D0F0Eu);
  EXPECT_EQ(IniSymbolHash(""), 0u);
  EXPECT_EQ(IniSymbolHash("\xFF"), 0xFFFFFFFFu);  // bytes count as signed
}

// Each line still parses as INI_INT, even when the text is empty or garbage. Reading stops at the
// first character that does not fit: "1.5" gives 1 and "5-3" gives 5. Only a lowercase "0x" starts
// hex, so "0X1F" gives 0. "#ff00ff" is hex, giving 16711935. A quoted character gives its signed
// byte, so 0xE9 gives -23. Decimal and hex both keep the low 32 bits: 4294967297 gives 1 and
// 0x1FFFFFFFF gives -1.
TEST(Ini, IntegerValues) {
  struct { const char* line; int32_t want; } cases[] = {
      {"v = 42", 42},          {"v=-17", -17},            {"v = 0x1F", 31},
      {"v = 0X1F", 0},         {"v = #ff00ff", 16711935}, {"v = 'A'", 65},
      {"v = '\xE9'", -23},     {"v = 1.5", 1},            {"v = -", 0},
      {"v = --5", 0},          {"v = 5-3", 5},            {"v = 0x", 0},
      {"v = 0x0x10", 16},      {"v = 0xFFFFFFFF", -1},    {"v = 4294967297", 1},
      {"v = 0x1FFFFFFFF", -1}, {"v =", 0},                {"v = @", 0},
      {"v = '", 0},            {"v = 'x", 120},           {"v=\t  7", 7},
      {"v = #", 0},            {"v = 0xzz", 0},
  };
  for (auto& c : cases) {
    Parsed p(c.line);
    IniValue* v = p.V("v");
    ASSERT_NE(v, nullptr) << c.line;
    EXPECT_EQ(v->type, INI_INT) << c.line;
    // 999 can only come back if the type check above failed, so it marks a lookup miss.
    EXPECT_EQ(IniValue_GetInt(v, 999), c.want) << c.line;
  }
}

TEST(Ini, FixedStringAndSymbolValues) {
  Parsed p(
      "f = _1.5\n"
      "g = _-0.25, _3.\n"
      "s = \"a\\nb\\\\c\\\"d\\te\"\n"
      "t = \"unclosed, 5\n"
      "u = \"x\" , 7\n"
      "flags = FLIP_HORIZONTAL | ALPHA_LAYER\n"
      "more = TRANS_COLOR|UNKNOWN_NAME  FLIP_HORIZONTAL\n"
      "dyn = MY_SYM\n",
      kFlags);
  IniValue* f = p.V("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, INI_FIXED);
  EXPECT_DOUBLE_EQ(f->value.d, 1.5);
  EXPECT_EQ(IniValue_GetInt(f, -1), -1);  // no getter returns a fixed-point value
  EXPECT_DOUBLE_EQ(p.V("g", nullptr, 0, 0)->value.d, -0.25);
  EXPECT_DOUBLE_EQ(p.V("g", nullptr, 0, 1)->value.d, 3.0);
  // Backslash-t survives as two characters, while the other three escapes collapse.
  EXPECT_STREQ(IniFile_GetString(&p.ini, "", "s", nullptr, 0, 0), "a\nb\\c\"d\\te");
  // An unclosed quote runs to the end of the line and ends it (the comma is text).
  EXPECT_STREQ(IniFile_GetString(&p.ini, "", "t", nullptr, 0, 0), "unclosed, 5");
  EXPECT_EQ(IniFile_HasValue(&p.ini, "t", nullptr, 0, 1), 0);
  EXPECT_STREQ(IniFile_GetString(&p.ini, "", "u", nullptr, 0, 0), "x");
  // After a closed quote, a comma starts position 1, so "u" holds both a string and the integer 7.
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "u", nullptr, 0, 1), 7);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "flags", nullptr, 0, 0), 0x2100);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "more", nullptr, 0, 0), 0x104);
  EXPECT_EQ(IniFile_GetInt(&p.ini, -1, "dyn", nullptr, 0, 0), 0);  // symbols must come before the text
}

// Dynamic symbols may be added before the static table is set, and both are then used during the
// parse.
TEST(Ini, DynamicSymbolsAndStaticFirst) {
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_AddSymbol(&ini, "MY_SYM", 77);
  IniFile_AddSymbol(&ini, "ALPHA_LAYER", 1);  // the static row of the same hash wins
  IniFile_SetSymbolTable(&ini, kFlags);
  IniFile_Parse(&ini, "a = MY_SYM\nb = ALPHA_LAYER\n");
  // MY_SYM has no row in kFlags, so it resolves to the dynamic value 77.
  EXPECT_EQ(IniFile_GetInt(&ini, 0, "a", nullptr, 0, 0), 77);
  EXPECT_EQ(IniFile_GetInt(&ini, 0, "b", nullptr, 0, 0), 0x2000);
  IniFile_Destroy(&ini);
}

// Section and key names match without regard to case. Repeated headers such as [B] and [b] merge
// into one section. Each repeat of a key there becomes its next instance, so x is instance 0 = 1
// and instance 1 = 2, and the same holds for y.
TEST(Ini, SectionsInstancesAndPositions) {
  Parsed p(
      "top = 1\n"
      "[A]\nx = 1\nx = 2\n"
      "[B]\nx = 1\ny = 5\n[b]\nx = 2\ny = 6\n"
      "[Sizes]\nsize = 320, 240\n"
      "[Empty]\n"
      "[]\nnameless = 3\n"
      "[C]\nk = ;note\nk = 4\n"
      "[D]\nk = 5 ; a, b\n"
      "[E]\n indented = 1\nKey = 1\nKEY = 2\n");
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "x", "A", 0, 0), 1);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "x", "a", 1, 0), 2);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "x", "B", 0, 0), 1);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "y", "B", 0, 0), 5);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "x", "B", 1, 0), 2);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "y", "B", 1, 0), 6);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "size", "SIZES", 0, 0), 320);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "size", "SIZES", 0, 1), 240);
  EXPECT_EQ(IniFile_GetSection(&p.ini, "Empty"), nullptr);  // a header alone makes no section
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "top", nullptr, 0, 0), 1);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "nameless", nullptr, 0, 0), 3);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "k", "C", 0, 0), 4);  // the comment left instance 0 free
  EXPECT_EQ(IniFile_HasValue(&p.ini, "k", "C", 1, 0), 0);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "k", "D", 0, 0), 5);
  // The value at position 1 exists and reads as 0 below, not as the default -1.
  EXPECT_EQ(IniFile_HasValue(&p.ini, "k", "D", 0, 1), 1);  // a comma in a comment starts a value
  EXPECT_EQ(IniFile_GetInt(&p.ini, -1, "k", "D", 0, 1), 0);
  // A key name keeps its leading whitespace, so the unspaced name misses.
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, " indented", "E", 0, 0), 1);
  EXPECT_EQ(IniFile_HasValue(&p.ini, "indented", "E", 0, 0), 0);
  // "Key" and "KEY" are one key, counted as instances 0 and 1.
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "key", "E", 0, 0), 1);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "key", "E", 1, 0), 2);
  // Lookups that miss or meet another type give the default.
  EXPECT_EQ(IniFile_GetInt(&p.ini, -7, "size", "Sizes", 0, 2), -7);
  EXPECT_EQ(IniFile_GetInt(&p.ini, -7, "size", "Nope", 0, 0), -7);
  // The value is an integer, so the string getter returns the default.
  EXPECT_STREQ(IniFile_GetString(&p.ini, "def", "size", "Sizes", 0, 0), "def");
  // FindKey takes the section and the instance before the key name, which is the reverse of the
  // order the IniFile_Get calls use.
  IniKey* size = IniFile_FindKey(&p.ini, "sizes", 0, "SIZE");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(IniKey_GetIntAt(size, 0, 1), 240);
  EXPECT_EQ(IniKey_GetIntAt(size, -1, 2), -1);
  EXPECT_EQ(IniKey_FindValue(size, 1)->value.i, 240);
}

// A ';' in the first column makes the whole line a comment. Blank CRLF lines are skipped, and a
// lone '\r' also ends a line. Inside a { } block only lines that start with a quote are kept, and
// their texts are concatenated. An unclosed quote there runs to the end of its line. A comma after
// "}" continues the same key at position 1. The s suffix keeps the NUL inside the std::string, so
// it is the parser that stops at that NUL.
TEST(Ini, LinesCommentsAndBlocks) {
  Parsed p(
      "; k = 1\n"
      "\r\n\r\n  ; c = 2\n"  // an indented ';' is no comment: the key is "  ; c"
      "blk = {\n"
      "\"first \"\n"
      "ignored line\n"
      "  \"indented quote ignored\"\n"
      "\"second\n"
      "} , 9\n"
      "after = 1\r"
      "x = 1\0y = 2"s);
  EXPECT_EQ(IniFile_HasValue(&p.ini, "k", nullptr, 0, 0), 0);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "  ; c", nullptr, 0, 0), 2);
  EXPECT_STREQ(IniFile_GetString(&p.ini, "", "blk", nullptr, 0, 0), "first second");
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "blk", nullptr, 0, 1), 9);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "after", nullptr, 0, 0), 1);
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "x", nullptr, 0, 0), 1);
  EXPECT_EQ(IniFile_HasValue(&p.ini, "y", nullptr, 0, 0), 0);  // the text ends at its first NUL

  // A block that never closes takes in the rest of the text, dropping both blk and the following
  // key b; keys before the block survive.
  Parsed open("a = 1\nblk = {\n\"never closed\"\nb = 2\n");
  EXPECT_EQ(IniFile_HasValue(&open.ini, "blk", nullptr, 0, 0), 0);
  EXPECT_EQ(IniFile_HasValue(&open.ini, "b", nullptr, 0, 0), 0);
  EXPECT_EQ(IniFile_GetInt(&open.ini, 0, "a", nullptr, 0, 0), 1);
}

TEST(Ini, ManyValuesWrapThePosition) {
  std::string line = "v = 0";
  // Builds "v = 0, 1, ..., 299", which is 300 values where position i holds i.
  for (int i = 1; i < 300; ++i) line += ", " + std::to_string(i);
  Parsed p(line);
  IniKey* k = IniFile_FindKey(&p.ini, nullptr, 0, "v");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->values.count, 256);  // positions 256 and on meet stored ones and are dropped
  // Position 255 is the last one stored, and it holds 255.
  EXPECT_EQ(IniFile_GetInt(&p.ini, 0, "v", nullptr, 0, 255), 255);
}

// Widening sign-extends each byte: 0xE9 is -23 and becomes 0xFFE9.
TEST(Ini, WideReadsSignExtendAndStayValid) {
  Parsed p("name = \"Caf\xE9\"\n");
  const char16_t* w1 = IniFile_GetWString(&p.ini, u"", "name", nullptr, 0, 0);
  ASSERT_NE(w1, nullptr);
  EXPECT_EQ(std::u16string(w1), (std::u16string{u'C', u'a', u'f', 0xFFE9}));
  const char16_t* w2 = IniFile_GetWString(&p.ini, u"", "name", nullptr, 0, 0);
  EXPECT_EQ(w1, w2);  // a second read keeps the first pointer valid
  EXPECT_EQ(std::u16string(w1), std::u16string(w2));
  // A missing key returns the default wide string.
  EXPECT_STREQ(reinterpret_cast<const char*>(IniFile_GetWString(&p.ini, u"d", "none", nullptr, 0, 0)),
               reinterpret_cast<const char*>(u"d"));
}

// The files added to mfs are what IniFile_Load opens, and file names match without regard to case.
// A second load merges into the data already held: b.ini's [s] adds instance 1 of x and y to [S].
TEST(Ini, LoadsMergeAndMissingFilesKeepTheObject) {
  MemoryFileSystem mfs;
  mfs.Add(u"a.ini", "[S]\nx = 1\ny = \"one\"\n");
  mfs.Add(u"b.ini", "[s]\nx = 2\ny = \"two\"\n[T]\nz = 3\n");
  IniFile ini;
  IniFile_Init(&ini);
  EXPECT_EQ(IniFile_Load(&ini, u"A.INI"), 1);
  EXPECT_EQ(IniFile_Load(&ini, u"b.ini"), 1);
  EXPECT_EQ(IniFile_Load(&ini, u"missing.ini"), 0);
  // A failed load returns 0 and records the name it tried, but it keeps everything loaded before
  // it.
  EXPECT_EQ(ini.file_name, u"missing.ini");
  EXPECT_EQ(IniFile_GetInt(&ini, 0, "x", "S", 0, 0), 1);
  EXPECT_EQ(IniFile_GetInt(&ini, 0, "x", "S", 1, 0), 2);
  EXPECT_STREQ(IniFile_GetString(&ini, "", "y", "S", 1, 0), "two");
  EXPECT_EQ(IniFile_GetInt(&ini, 0, "z", "t", 0, 0), 3);
  // Clear drops every value, but the object still accepts further loads without a new Init.
  IniFile_Clear(&ini);
  EXPECT_EQ(IniFile_GetInt(&ini, -1, "x", "S", 0, 0), -1);
  EXPECT_EQ(IniFile_Load(&ini, u"a.ini"), 1);  // still usable after a clear
  EXPECT_EQ(IniFile_GetInt(&ini, 0, "x", "S", 0, 0), 1);
  IniFile_Destroy(&ini);
}

// A 500-character section name and a 20000-character value are both kept whole.
TEST(Ini, LongLinesAndNamesAreKeptWhole) {
  std::string name(500, 'n');
  std::string value(20000, 'v');
  Parsed p("[" + name + "]\nkey = \"" + value + "\"\n");
  EXPECT_EQ(std::string(IniFile_GetString(&p.ini, "", "key", name.c_str(), 0, 0)), value);
}

// Each of the 5000 lines adds one instance of Param in one section, and samples every 499
// instances check both positions.
TEST(Ini, ManyInstancesOfOneKey) {
  std::string text = "[TILES]\n";
  for (int i = 0; i < 5000; ++i) text += "Param = " + std::to_string(i) + ", " + std::to_string(i * 2) + "\n";
  Parsed p(text);
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(IniFile_GetInt(&p.ini, -1, "param", "tiles", static_cast<uint32_t>(i), 0), i);
    EXPECT_EQ(IniFile_GetInt(&p.ini, -1, "param", "tiles", static_cast<uint32_t>(i), 1), i * 2);
  }
  EXPECT_EQ(IniFile_HasValue(&p.ini, "param", "tiles", 5000, 0), 0);
}

}  // namespace
