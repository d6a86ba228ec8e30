// The configuration-file parser and its lookups.
#include "core/ini.h"

#include <cstring>

#include "core/filesystem.h"
#include "core/fixed.h"
#include "core/text.h"

namespace {

// These tests match ASCII ranges only, so a byte above 127 belongs to none of the classes.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsIdent(char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }
// Expects IsHex(c) to hold already. Any other character falls through to the last line and gives a
// meaningless value.
inline uint32_t HexDigit(char c) {
  if (IsDigit(c)) return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  return static_cast<uint32_t>(c - 'A' + 10);
}

// Copies the view into a MemAlloc block and adds a NUL, so text that is not NUL-terminated becomes
// a C string. An empty view gives a one-byte block holding only the NUL. The caller owns the block
// and releases it with MemFree.
char* DupText(std::string_view s) {
  auto* p = static_cast<char*>(MemAlloc(s.size() + 1));
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

// Only an INI_STRING value owns value.s. For other types the union holds a number, which must
// never reach MemFree. The wide copy is freed without a check because MemFree ignores null.
void FreeValue(IniValue& v) {
  if (v.type == INI_STRING) MemFree(v.value.s);
  MemFree(v.wide);
  v.wide = nullptr;
}

// Hexadecimal digits as "%x" reads them (an optional 0x first); the value wraps at 32 bits.
int32_t ScanHex(std::string_view run) {
  size_t i = 0;
  // The prefix is skipped only when a hex digit follows it. "0x" alone reads the 0, stops at 'x'
  // and gives 0.
  if (run.size() >= 3 && run[0] == '0' && (run[1] == 'x' || run[1] == 'X') && IsHex(run[2])) i = 2;
  uint32_t v = 0;
  // Each digit shifts in four bits, so a ninth digit pushes the first one out: "123456789" gives
  // 0x23456789.
  for (; i < run.size() && IsHex(run[i]); ++i) v = (v << 4) | HexDigit(run[i]);
  return static_cast<int32_t>(v);
}

// A decimal integer as "%d" reads it: an optional '-', then digits; none gives 0.
int32_t ScanDec(std::string_view run) {
  size_t i = 0;
  bool neg = false;
  if (i < run.size() && run[i] == '-') {
    neg = true;
    ++i;
  }
  uint32_t v = 0;
  // The value is built in unsigned arithmetic so that overflow wraps: "4294967295" reads as -1. A
  // lone "-" or a run with no digits gives 0.
  for (; i < run.size() && IsDigit(run[i]); ++i) v = v * 10u + static_cast<uint32_t>(run[i] - '0');
  // Negating in unsigned arithmetic lets "-2147483648" give INT32_MIN without signed overflow.
  if (neg) v = 0u - v;
  return static_cast<int32_t>(v);
}

// Each case-folded spelling is pooled once. The first spelling seen is kept, and any later
// spelling that differs only in ASCII case returns the same pointer, so "Volume" and then "VOLUME"
// both give the "Volume" block. next_instance is keyed by these pointers, so equal names must
// intern to one pointer. The pooled blocks live until IniFile_Clear, and sections and keys point
// into them without owning them.
const char* Intern(IniFile* ini, std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = AsciiLower(c);
  auto it = ini->pool_index.find(folded);
  if (it != ini->pool_index.end()) return it->second;
  char* p = DupText(name);
  ini->name_pool.Append(p);
  ini->pool_index.emplace(std::move(folded), p);
  return p;
}

// Two pooled names are usually the same pointer, so that test catches most cases. A null name
// matches only a null name. Two distinct strings are compared ignoring ASCII case.
inline bool SameName(const char* pooled, const char* name) {
  if (pooled == name) return true;
  if (!pooled || !name) return false;
  return StrIEq(pooled, name);
}

// A repeated [Name] header, in any case, finds the existing section and adds to it. A new section
// is appended, so lookups walk sections in creation order.
IniSection* FindOrAddSection(IniFile* ini, const char* name) {
  IniSection* s = IniFile_FindSection(ini, name);
  if (s) return s;
  s = new IniSection;
  s->name = name;
  ini->sections.Append(s);
  return s;
}

// KeyLine asks for instance n only after instances 0..n-1 already hold the key at position 0.
// Appending therefore puts instance n in slot n, which is what the shortcut in
// IniSection_FindInstance depends on.
IniInstance* FindOrAddInstance(IniSection* s, uint32_t index) {
  IniInstance* in = IniSection_FindInstance(s, index);
  if (in) return in;
  in = new IniInstance;
  in->index = index;
  s->instances.Append(in);
  return in;
}

IniKey* FindKeyIn(IniInstance* in, const char* name) {
  for (IniKey* k : in->keys)
    if (SameName(k->name, name)) return k;
  return nullptr;
}

// A new key starts with no values. This is how a line whose first value is a ';' comment leaves
// the key present but with no value.
IniKey* FindOrAddKey(IniInstance* in, const char* name) {
  IniKey* k = FindKeyIn(in, name);
  if (k) return k;
  k = new IniKey;
  k->name = name;
  in->keys.Append(k);
  return k;
}

// Symbols match by hash only, never by name, so two names with the same IniSymbolHash cannot be
// told apart. The static rows are searched before the added symbols. An unknown name gives 0,
// which adds nothing to the OR in KeyLine.
int32_t LookUpSymbol(IniFile* ini, uint32_t hash) {
  for (const IniSymbol& row : ini->static_rows)
    if (row.hash == hash) return row.value;
  for (const IniSymbol* sym : ini->symbols)
    if (sym->hash == hash) return sym->value;
  return 0;
}

// Holds one parse pass over `text`. `section` is the pooled name of the latest [header]. It stays
// null before any header, so keys that come first go to the nameless section.
struct Parser {
  IniFile* ini;
  std::string_view text;
  size_t next = 0;  // start of the next line
  const char* section = nullptr;

  // The next line [begin, end); false at the end of the text.
  bool NextLine(size_t* begin, size_t* end) {
    if (next >= text.size() || text[next] == '\0') return false;
    size_t b = next, e = next;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n' && text[e] != '\0') ++e;
    // All following CR and LF characters are skipped together. CRLF line ends and blank lines
    // therefore give no extra lines, and `next` lands on the first character of the next line that
    // has text.
    next = e;
    while (next < text.size() && (text[next] == '\r' || text[next] == '\n')) ++next;
    *begin = b;
    *end = e;
    return true;
  }

  // Store takes ownership of v's string. It either appends v by value to the key's list or frees
  // it, so callers never free the string themselves.
  void Store(uint32_t instance, const char* key, uint8_t position, const IniValue& v) {
    IniSection* s = FindOrAddSection(ini, section);
    IniKey* k = FindOrAddKey(FindOrAddInstance(s, instance), key);
    if (IniKey_FindValue(k, position)) {
      IniValue dropped = v;  // a value already stored at this position stays
      FreeValue(dropped);
      return;
    }
    k->values.Append(v);
  }

  void StoreInt(uint32_t instance, const char* key, uint8_t position, int32_t i) {
    IniValue v{};
    v.position = position;
    v.type = INI_INT;
    v.value.i = i;
    Store(instance, key, position, v);
  }

  void StoreString(uint32_t instance, const char* key, uint8_t position, std::string_view s) {
    IniValue v{};
    v.position = position;
    v.type = INI_STRING;
    // The copy lives in the key's value list until the IniKey destructor frees it.
    v.value.s = DupText(s);
    Store(instance, key, position, v);
  }

  // Parses one `key = v0, v1, ...` line. Only the blanks just before '=' are trimmed from the key
  // name. Each value's first character picks its branch, and each value goes to the next position
  // byte.
  void KeyLine(size_t b, size_t e, size_t eq) {
    size_t key_end = eq;
    while (key_end > b && IsBlank(text[key_end - 1])) --key_end;
    const char* key = Intern(ini, text.substr(b, key_end - b));
    // The smallest instance without a value at position 0 of this key.
    uint32_t& hint = ini->next_instance[{section, key}];
    // Starting from the stored hint, the loop steps past every instance that already has a value
    // at position 0 for this key. The hint is a reference into the map, so it keeps its place
    // between lines. Three `Item =` lines in one section therefore go to instances 0, 1 and 2.
    IniSection* sec = IniFile_FindSection(ini, section);
    while (sec && IniSection_GetValue(sec, hint, key, 0)) ++hint;
    uint32_t instance = hint;

    size_t p = eq + 1;
    uint8_t position = 0;
    for (;;) {
      while (p < e && IsBlank(text[p])) ++p;
      // Reading past the line end yields '\0', which only the final else accepts. A line that ends
      // right after '=', or after a trailing comma, stores 0 at that position.
      char c = p < e ? text[p] : '\0';
      char c1 = p + 1 < e ? text[p + 1] : '\0';
      // Only a lowercase 'x' takes this branch. "0x1F" gives 31, but "0X1F" goes to the decimal
      // branch and gives 0.
      if (c == '0' && c1 == 'x') {
        size_t q = p;
        while (q < e && (IsHex(text[q]) || text[q] == 'x')) ++q;
        StoreInt(instance, key, position, ScanHex(text.substr(p + 2, q - p - 2)));
        p = q;
      } else if (c == ';') {
        // The rest of the line is a comment; the key exists without a value here.
        FindOrAddKey(FindOrAddInstance(FindOrAddSection(ini, section), instance), key);
        return;
      } else if (c == '#') {
        // A '#' run is read as hex, so "#FF8000" gives 16744448.
        size_t q = p;
        while (q < e && (IsHex(text[q]) || text[q] == '#')) ++q;
        StoreInt(instance, key, position, ScanHex(text.substr(p + 1, q - p - 1)));
        p = q;
      } else if (IsDigit(c) || c == '-') {
        // The run may contain later '-' characters, but ScanDec stops at the first non-digit after
        // the sign. "12-3" gives 12, and the rest is skipped up to the next comma.
        size_t q = p;
        while (q < e && (IsDigit(text[q]) || text[q] == '-')) ++q;
        StoreInt(instance, key, position, ScanDec(text.substr(p, q - p)));
        p = q;
      } else if (c == '\'') {
        // 'A' gives 65. The byte is sign-extended, so a byte above 127 gives a negative number. p
        // simply moves three characters on without checking for the closing quote.
        StoreInt(instance, key, position, static_cast<signed char>(c1));
        p = p + 3 < e ? p + 3 : e;  // never past the end of the line
      } else if (c == '_') {
        // ParseFixed16 gets the characters after '_' and ignores any '_' among them. value.d keeps
        // only 16.16 precision: "_0.1" becomes 6553 and so 6553/65536, about 0.09999.
        size_t q = p + 1;
        while (q < e && (IsDigit(text[q]) || text[q] == '-' || text[q] == '.' || text[q] == '_')) ++q;
        IniValue v{};
        v.position = position;
        v.type = INI_FIXED;
        v.value.d = ParseFixed16(text.substr(p + 1, q - p - 1)) / 65536.0;
        Store(instance, key, position, v);
        p = q;
      } else if (c == '{') {
        // A '{' starts a multi-line string. The following lines are read up to one that begins
        // with '}'. From each line that begins with '"', the text up to the next quote is appended
        // with no separator and no escape handling. Any other line is skipped. Two lines "a b" and
        // "c" give "a bc".
        std::string joined;
        size_t lb, le;
        bool closed = false;
        while (NextLine(&lb, &le)) {
          if (text[lb] == '}') {
            closed = true;
            break;
          }
          if (text[lb] == '"') {
            size_t q = lb + 1;
            while (q < le && text[q] != '"') ++q;
            joined.append(text.substr(lb + 1, q - lb - 1));
          }
        }
        if (!closed) return;  // an unclosed block stores nothing
        StoreString(instance, key, position, joined);
        // Parsing goes on after the "}" of the closing line.
        b = lb;
        // From here e bounds the closing line. A closing line "}, 5" therefore stores 5 at the
        // next position of the same key.
        e = le;
        p = lb + 1;
      } else if (c == '"') {
        std::string s;
        size_t q = p + 1;
        bool closed = false;
        while (q < e) {
          char ch = text[q];
          if (ch == '"') {
            closed = true;
            ++q;
            break;
          }
          if (ch == '\\' && q + 1 < e) {
            char n = text[q + 1];
            if (n == 'n') { s.push_back('\n'); q += 2; continue; }
            if (n == '\\') { s.push_back('\\'); q += 2; continue; }
            if (n == '"') { s.push_back('"'); q += 2; continue; }
          }
          s.push_back(ch);
          ++q;
        }
        StoreString(instance, key, position, s);
        // An unclosed string still stores what was read up to the line end. The line then ends,
        // and nothing after the string is parsed.
        if (!closed) return;
        p = q;
      } else if (IsAlpha(c)) {
        // Identifiers separated by '|' or blanks are each hashed, looked up and ORed together.
        // With FLAG_A = 1 and FLAG_B = 4, "FLAG_A | FLAG_B" gives 5.
        int32_t value = 0;
        size_t q = p;
        while (q < e && IsIdent(text[q])) {
          size_t r = q;
          while (r < e && IsIdent(text[r])) ++r;
          value |= LookUpSymbol(ini, IniSymbolHash(text.substr(q, r - q)));
          q = r;
          while (q < e && (IsBlank(text[q]) || text[q] == '|')) ++q;
        }
        StoreInt(instance, key, position, value);
        p = q;
      } else {
        // Any other first character stores 0 without moving p. The comma search below then skips
        // the text it could not read.
        StoreInt(instance, key, position, 0);
      }
      // The next value begins after the next comma of the rest of the line.
      size_t comma = text.substr(0, e).find(',', p);
      if (comma == std::string_view::npos) return;
      p = comma + 1;
      // position is a byte, so a 257th value wraps to position 0. Store then drops it there,
      // because position 0 of this key is already taken.
      position = static_cast<uint8_t>(position + 1);
    }
  }

  // Lines that start with ';' are comments, and a '[' line sets the current section. Any other
  // line that contains '=' is a key line, and a line without '=' is ignored.
  void Run() {
    size_t b, e;
    while (NextLine(&b, &e)) {
      if (b == e) continue;
      char c = text[b];
      if (c == ';') continue;
      if (c == '[') {
        size_t q = b + 1;
        while (q < e && text[q] != ']') ++q;
        // The name runs to ']' or to the line end. "[]" or a lone "[" selects the nameless
        // section.
        section = q > b + 1 ? Intern(ini, text.substr(b + 1, q - b - 1)) : nullptr;
        continue;
      }
      std::string_view line = text.substr(b, e - b);
      size_t eq = line.find('=');
      if (eq != std::string_view::npos) KeyLine(b, e, b + eq);
    }
  }
};

}  // namespace

// For example "ab" gives 97, then 97 * 13 + 98 = 1359. Static tables must hold hashes made this
// way, or 0xFFFFFFFF so that IniFile_SetSymbolTable computes them.
uint32_t IniSymbolHash(std::string_view name) {
  uint32_t h = 0;
  for (char c : name) h = h * 13u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h;
}

IniKey::~IniKey() {
  for (IniValue& v : values) FreeValue(v);
}

IniFile* IniFile_Init(IniFile* ini) {
  IniFile_Clear(ini);
  return ini;
}

// Symbol names come from MemAlloc in IniFile_AddSymbol and are freed here, before DeleteAll
// releases their records. The caller's static table is only forgotten, never freed. Clearing
// pool_index and next_instance resets the parse state, so a later parse starts again at instance
// 0.
void IniFile_Clear(IniFile* ini) {
  ini->file_name.clear();
  ini->sections.DeleteAll();
  for (IniSymbol* s : ini->symbols) MemFree(const_cast<char*>(s->name));
  ini->symbols.DeleteAll();
  ini->static_table = nullptr;
  ini->static_rows.Free();
  ini->name_pool.DeleteAll();
  ini->pool_index.clear();
  ini->next_instance.clear();
}

void IniFile_Destroy(IniFile* ini) { IniFile_Clear(ini); }

IniFile::~IniFile() { IniFile_Clear(this); }

// file_name is set even when the read fails. The buffer is freed right after parsing because every
// name and string kept from it has been copied.
int IniFile_Load(IniFile* ini, std::u16string_view name) {
  ini->file_name = name;
  uint8_t* buf = nullptr;
  uint32_t size = 0;
  if (FileSystem_ReadWholeFile(g_fileSystem, name, &buf, &size) != 0) return 0;
  IniFile_Parse(ini, std::string_view(reinterpret_cast<const char*>(buf), size));
  MemFree(buf);
  return 1;
}

// Cutting the view at the first NUL means no text after an embedded NUL is ever parsed.
void IniFile_Parse(IniFile* ini, std::string_view text) {
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  Parser p{ini, text};
  p.Run();
}

// A null name is stored as an empty string. A later symbol with the same hash is appended behind
// the earlier one, and LookUpSymbol returns the first match. Static rows win over both. Names are
// turned into values while lines are parsed, so the symbol must be added before the text that uses
// it.
void IniFile_AddSymbol(IniFile* ini, const char* name, int32_t value) {
  auto* s = static_cast<IniSymbol*>(MemAlloc(sizeof(IniSymbol)));
  s->name = DupText(name ? name : "");
  s->value = value;
  s->hash = IniSymbolHash(s->name);
  ini->symbols.Append(s);
}

// The rows are copied so their hashes can be filled in without writing to the caller's table. The
// copies keep the table's name pointers, so the table must outlive the object. A null table leaves
// no rows.
void IniFile_SetSymbolTable(IniFile* ini, const IniSymbol* table) {
  ini->static_table = table;
  ini->static_rows.Free();
  for (const IniSymbol* row = table; row && row->name; ++row) {
    IniSymbol r = *row;
    if (r.hash == 0xFFFFFFFFu) r.hash = IniSymbolHash(r.name);
    ini->static_rows.Append(r);
  }
}

// A null name matches only the nameless section. A non-null name never matches it, because
// SameName treats a null name as different from any string.
IniSection* IniFile_FindSection(IniFile* ini, const char* name) {
  for (IniSection* s : ini->sections) {
    if (!name) {
      if (!s->name) return s;
    } else if (SameName(s->name, name)) {
      return s;
    }
  }
  return nullptr;
}

IniInstance* IniSection_FindInstance(IniSection* section, uint32_t instance) {
  if (!section) return nullptr;
  // Instances are created in number order, so n is normally at n.
  if (instance < static_cast<uint32_t>(section->instances.count) &&
      section->instances[static_cast<int32_t>(instance)]->index == instance)
    return section->instances[static_cast<int32_t>(instance)];
  // When the shortcut slot holds another index, the lookup falls back to a linear scan.
  for (IniInstance* in : section->instances)
    if (in->index == instance) return in;
  return nullptr;
}

IniKey* IniSection_FindKey(IniSection* section, uint32_t instance, const char* key) {
  IniInstance* in = IniSection_FindInstance(section, instance);
  return in ? FindKeyIn(in, key) : nullptr;
}

IniKey* IniFile_FindKey(IniFile* ini, const char* section, uint32_t instance, const char* key) {
  return IniSection_FindKey(IniFile_FindSection(ini, section), instance, key);
}

// Matches the stored position byte, not the place in the list. A position above 255 never matches,
// because position is stored in a byte.
IniValue* IniKey_FindValue(IniKey* key, uint32_t position) {
  if (!key) return nullptr;
  for (IniValue& v : key->values)
    if (v.position == position) return &v;
  return nullptr;
}

IniValue* IniSection_GetValue(IniSection* section, uint32_t instance, const char* key, uint32_t position) {
  return IniKey_FindValue(IniSection_FindKey(section, instance, key), position);
}

// INI_STRING and INI_FIXED values give def; there is no conversion.
int32_t IniValue_GetInt(const IniValue* v, int32_t def) {
  return v && (v->type == INI_INT || v->type == INI_INT_ALT) ? v->value.i : def;
}

const char* IniValue_GetString(const IniValue* v, const char* def) {
  return v && v->type == INI_STRING ? v->value.s : def;
}

const char16_t* IniValue_GetWString(const IniValue* v, const char16_t* def) {
  if (!v || v->type != INI_STRING) return def;
  // The field is mutable, so the cached copy can be written through a const pointer.
  if (!v->wide) v->wide = WcsDup(NarrowToWideSigned(v->value.s).c_str());
  return v->wide;
}

// The getters take the key before the section, while IniSection_GetValue takes the section first;
// this helper swaps them.
static IniValue* ValueOf(IniFile* ini, const char* key, const char* section, uint32_t instance, uint32_t position) {
  return IniSection_GetValue(IniFile_FindSection(ini, section), instance, key, position);
}

int32_t IniFile_GetInt(IniFile* ini, int32_t def, const char* key, const char* section,
                       uint32_t instance, uint32_t position) {
  return IniValue_GetInt(ValueOf(ini, key, section, instance, position), def);
}

const char* IniFile_GetString(IniFile* ini, const char* def, const char* key, const char* section,
                              uint32_t instance, uint32_t position) {
  return IniValue_GetString(ValueOf(ini, key, section, instance, position), def);
}

const char16_t* IniFile_GetWString(IniFile* ini, const char16_t* def, const char* key,
                                   const char* section, uint32_t instance, uint32_t position) {
  return IniValue_GetWString(ValueOf(ini, key, section, instance, position), def);
}

int IniFile_HasValue(IniFile* ini, const char* key, const char* section, uint32_t instance,
                     uint32_t position) {
  return ValueOf(ini, key, section, instance, position) ? 1 : 0;
}

// A negative or out-of-range index gives null, which each getter turns into its default.
static IniValue* ValueAt(IniKey* key, int32_t index) {
  if (!key || index < 0 || index >= key->values.count) return nullptr;
  return &key->values[index];
}

int32_t IniKey_GetIntAt(IniKey* key, int32_t def, int32_t index) { return IniValue_GetInt(ValueAt(key, index), def); }
const char* IniKey_GetStringAt(IniKey* key, const char* def, int32_t index) {
  return IniValue_GetString(ValueAt(key, index), def);
}
const char16_t* IniKey_GetWStringAt(IniKey* key, const char16_t* def, int32_t index) {
  return IniValue_GetWString(ValueAt(key, index), def);
}
