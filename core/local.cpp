/*
 * Loads numbered texts for one language into a growable array of entries, each holding a narrow
 * copy and a UTF-16 copy of its text. LocalisationTable_Init clears the table, copies the
 * two-character language code and calls LocalisationTable_Load. Load clears again, reads
 * local_<code>.txt, or local.txt if that fails, whole through the global FileSystem, and passes
 * the text to LocalisationTable_Parse. Parse splits the text into lines, and ParseLine appends one
 * entry for each line of the form #id: "text", in file order. LocalisationTable_Clear frees every
 * string and the array, and the destructor calls it.
 */
#include "core/local.h"

#include <algorithm>
#include <string>

#include "core/filesystem.h"
#include "core/mem.h"

const char16_t* const g_languageCode = u"en";

LocalisationTable::~LocalisationTable() { LocalisationTable_Clear(this); }

LocalisationTable* LocalisationTable_Init(LocalisationTable* table) {
  LocalisationTable_Clear(table);
  table->language[0] = g_languageCode[0];
  table->language[1] = g_languageCode[1];
  table->language[2] = 0;
  LocalisationTable_Load(table);
  return table;
}

void LocalisationTable_Clear(LocalisationTable* table) {
  // MemFree ignores null, so entries without texts and an empty table need no special case.
  for (int32_t i = 0; i < table->count; ++i) {
    MemFree(table->entries[i].wide);
    MemFree(table->entries[i].narrow);
  }
  MemFree(table->entries);
  table->entries = nullptr;
  table->count = 0;
  table->capacity = 0;
}

namespace {

// The table grows geometrically: a file of n entries costs O(n) copies, not O(n^2).
void Append(LocalisationTable* table, const LocalisationEntry& e) {
  if (table->count >= table->capacity) {
    // Capacity goes 16, 32, 64 and so on. MemRealloc of a null array acts as a first allocation.
    // The entry is copied by value, so the table takes over its string pointers.
    const int32_t grown = table->capacity < 16 ? 16 : table->capacity * 2;
    table->entries =
        static_cast<LocalisationEntry*>(MemRealloc(table->entries, sizeof(LocalisationEntry) * size_t(grown)));
    table->capacity = grown;
  }
  table->entries[table->count++] = e;
}

// The decimal number at the start of `s` (sign allowed, no number gives 0, saturating).
int32_t ParseId(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int64_t v = 0;
  // Each step is clamped to 2^31 so a long digit run cannot overflow. The final clamp then gives
  // 2147483647 for "99999999999" and -2147483648 for "-2147483648".
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), 0x80000000LL);
  if (neg) v = -v;
  return int32_t(std::max<int64_t>(std::min<int64_t>(v, 0x7FFFFFFF), -0x7FFFFFFF - 1));
}

void ParseLine(LocalisationTable* table, std::string_view line) {
  // Only a line that starts with '#' and contains ':' is an entry, and its id is the number
  // between them: #12: "Hello" gives id 12. If no quote follows the colon, an entry with null
  // texts is still added. Duplicate ids are all kept, in file order.
  if (line.empty() || line[0] != '#') return;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  LocalisationEntry e{ParseId(line.substr(1, colon - 1)), nullptr, nullptr};
  const size_t quote = line.find('"', colon + 1);
  if (quote != std::string_view::npos) {
    std::string text;
    // The text ends at the next unescaped quote, or at the line end when there is none.
    for (size_t i = quote + 1; i < line.size() && line[i] != '"'; ++i) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        char n = line[++i];
        switch (n) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'b': c = '\b'; break;
          default: c = n; break;  // \" \' \\ and any other character stand for themselves
        }
      }
      text.push_back(c);
    }
    e.narrow = static_cast<char*>(MemAlloc(text.size() + 1));
    e.wide = static_cast<char16_t*>(MemAlloc((text.size() + 1) * sizeof(char16_t)));
    for (size_t i = 0; i < text.size(); ++i) {
      e.wide[i] = char16_t(static_cast<unsigned char>(text[i]));  // zero-extended
      e.narrow[i] = char(e.wide[i] & 0xFF);
    }
    e.narrow[text.size()] = 0;
    e.wide[text.size()] = 0;
  }
  Append(table, e);
}

}  // namespace

void LocalisationTable_Parse(LocalisationTable* table, std::string_view text) {
  size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  size_t pos = 0;
  while (pos < text.size()) {
    // CR and LF each end a line, and empty lines are skipped, so CRLF files parse the same as LF
    // files.
    size_t next = text.find_first_of("\r\n", pos);
    if (next == std::string_view::npos) next = text.size();
    if (next > pos) ParseLine(table, text.substr(pos, next - pos));
    pos = next + 1;
  }
}

void LocalisationTable_Load(LocalisationTable* table) {
  LocalisationTable_Clear(table);  // read afresh, never added to
  if (!g_fileSystem) return;
  std::u16string name = u"local_";
  name += table->language;
  name += u".txt";
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  // local.txt is tried only when the language file cannot be read.
  if (FileSystem_ReadWholeFile(g_fileSystem, name, &buffer, &size) != 0 &&
      FileSystem_ReadWholeFile(g_fileSystem, u"local.txt", &buffer, &size) != 0)
    return;
  LocalisationTable_Parse(table, std::string_view(reinterpret_cast<const char*>(buffer), size));
  MemFree(buffer);
}
