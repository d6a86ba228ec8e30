// The localisation table: file choice and the line syntax.
#include <gtest/gtest.h>

#include <string>

#include "core/local.h"
#include "core/memsource.h"

namespace {

// Id and narrow text expected for one parsed entry, in file order.
struct Want {
  int32_t id;
  const char* text;  // null: an entry without texts
};

// The count must match exactly before entries are compared. The wide text must equal the narrow
// one with each byte zero-extended.
void Expect(const LocalisationTable& t, std::initializer_list<Want> want) {
  ASSERT_EQ(t.count, int32_t(want.size()));
  int i = 0;
  for (const Want& w : want) {
    const LocalisationEntry& e = t.entries[i++];
    EXPECT_EQ(e.id, w.id) << "entry " << i - 1;
    if (!w.text) {
      EXPECT_EQ(e.wide, nullptr);
      EXPECT_EQ(e.narrow, nullptr);
      continue;
    }
    ASSERT_NE(e.narrow, nullptr);
    EXPECT_EQ(std::string(e.narrow), w.text) << "entry " << i - 1;
    std::u16string wide;
    // Going through unsigned char keeps bytes of 0x80 and above from sign-extending.
    for (const char* p = w.text; *p; ++p) wide.push_back(char16_t(static_cast<unsigned char>(*p)));
    EXPECT_EQ(std::u16string(e.wide), wide) << "entry " << i - 1;
  }
}

// An entry line is '#', an id, ':' and a quoted text. Lines with no '#' or no colon are dropped. A
// non-numeric id such as "#x" still makes an entry, with id 0. With no quote the entry has no
// texts. An unknown escape such as \q keeps its letter, and text after the closing quote is
// ignored. An unclosed quote runs to the end of the line. Ids may be negative, and one too large
// for 32 bits clamps to 0x7FFFFFFF.
TEST(LocalisationTable, LineSyntaxAndEscapes) {
  LocalisationTable t;
  LocalisationTable_Parse(&t,
                          "#12: \"two\\twords\"\r\n"
                          "\r\n"
                          "#x: \"not a number\"\n"
                          "no hash: \"ignored\"\n"
                          "#7 no colon \"ignored\"\n"
                          "#3: no quote\n"
                          "#4:\"esc \\n\\r\\b\\\"\\'\\\\ \\q\" after\n"
                          "#5: \"runs to the end of the line\n"
                          "#-2:\"\xE9t\xE9\"\n"
                          "#99999999999: \"big\"");
  Expect(t, {{12, "two\twords"},
             {0, "not a number"},
             {3, nullptr},
             {4, "esc \n\r\b\"'\\ q"},
             {5, "runs to the end of the line"},
             {-2, "\xE9t\xE9"},
             {0x7FFFFFFF, "big"}});
  // Zero extension: 0xE9 widens to U+00E9.
  EXPECT_EQ(t.entries[5].wide[0], char16_t(0xE9));
  // Clear empties the table.
  LocalisationTable_Clear(&t);
  EXPECT_EQ(t.count, 0);
}

// Init reads the files added to mfs. When both files exist, only "local_en.txt" is read, so entry
// 2 from the plain file is absent. The plain name matches without regard to case. With neither
// file, the table is empty.
TEST(LocalisationTable, LanguageFileFirstThenPlainThenEmpty) {
  {
    MemoryFileSystem mfs;
    mfs.Add(u"local_en.txt", "#1: \"english\"\n");
    mfs.Add(u"local.txt", "#1: \"plain\"\n#2: \"x\"\n");
    LocalisationTable t;
    LocalisationTable_Init(&t);
    Expect(t, {{1, "english"}});
  }
  {
    MemoryFileSystem mfs;
    mfs.Add(u"LOCAL.TXT", "#1: \"plain\"\n");
    LocalisationTable t;
    LocalisationTable_Init(&t);
    Expect(t, {{1, "plain"}});
  }
  {
    MemoryFileSystem mfs;
    LocalisationTable t;
    LocalisationTable_Init(&t);
    EXPECT_EQ(t.count, 0);
  }
}

// 20000 entries keep their file order, so index i holds id i and text "t" followed by i.
TEST(LocalisationTable, ALargeFileKeepsEveryEntryAndGrowsTheTableGeometrically) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    text.append("#").append(n).append(": \"t").append(n).append("\"\n");
  }
  MemoryFileSystem mfs;
  mfs.Add(u"local.txt", text);
  LocalisationTable t;
  LocalisationTable_Init(&t);
  ASSERT_EQ(t.count, 20000);
  for (int i : {0, 1, 4095, 4096, 19999}) {
    EXPECT_EQ(t.entries[i].id, i);
    EXPECT_EQ(std::string(t.entries[i].narrow), std::string("t").append(std::to_string(i)));
  }
  // Room for at most twice what is held: growth by doubling, not one entry at a time.
  EXPECT_GE(t.capacity, t.count);
  EXPECT_LT(t.capacity, 2 * t.count);
  LocalisationTable_Clear(&t);
  // Clear also releases the storage, not just the count.
  EXPECT_EQ(t.capacity, 0);
}

}  // namespace
