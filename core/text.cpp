// Narrow/wide conversions, ASCII case folding, the wide formatter and the program-folder
// path builder.
#include "core/text.h"

#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "platform/files.h"

size_t WcsLen(const char16_t* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::string WideToNarrow(std::u16string_view wide) {
  std::string out(wide.size(), '\0');
  for (size_t i = 0; i < wide.size(); ++i) out[i] = static_cast<char>(wide[i] & 0xFF);
  return out;
}

std::u16string NarrowToWide(std::string_view narrow) {
  std::u16string out(narrow.size(), u'\0');
  // Going through unsigned char makes byte 0xE9 become 0x00E9 rather than 0xFFE9.
  for (size_t i = 0; i < narrow.size(); ++i) out[i] = static_cast<unsigned char>(narrow[i]);
  return out;
}

std::u16string NarrowToWideSigned(std::string_view narrow) {
  std::u16string out(narrow.size(), u'\0');
  // Byte 0xE9 is signed char -23, then int16 -23, then char16_t 0xFFE9.
  for (size_t i = 0; i < narrow.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(narrow[i])));
  return out;
}

char16_t* NarrowToWideDup(const char* narrow) {
  // A null input gives a one-unit buffer holding only the terminator.
  size_t n = narrow ? std::strlen(narrow) : 0;
  auto* out = static_cast<char16_t*>(MemAlloc((n + 1) * sizeof(char16_t)));
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(narrow[i]);
  out[n] = 0;
  return out;
}

int StrICmp(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(AsciiLower(a[i]));
    int cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca - cb;
  }
  // After an equal common prefix the shorter text sorts first, so "ab" against "ABC" gives -1. The
  // length case returns only -1 or 1, not a difference.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int WcsICmp(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Only A-Z are folded and full 16-bit values are compared, so unlike FileNameEq, characters
    // above 0xFF are not reduced to their low byte.
    int ca = a[i], cb = b[i];
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// One fold for both rules: backslash becomes slash, and ASCII upper case becomes lower.
static inline char FoldByte(char c) { return c == '\\' ? '/' : AsciiLower(c); }

// Equal lengths are required first. Then low bytes are compared after folding, so FileNameEq(a, b)
// holds exactly when FoldFileName(a) equals FoldFileName(b).
bool FileNameEq(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldByte(static_cast<char>(a[i] & 0xFF)) != FoldByte(static_cast<char>(b[i] & 0xFF))) return false;
  return true;
}

std::string FoldFileName(std::u16string_view name) {
  std::string out(name.size(), '\0');
  for (size_t i = 0; i < name.size(); ++i) out[i] = FoldByte(static_cast<char>(name[i] & 0xFF));
  return out;
}

std::string FoldFileName(std::string_view name) {
  std::string out(name.size(), '\0');
  for (size_t i = 0; i < name.size(); ++i) out[i] = FoldByte(name[i]);
  return out;
}

// Only ' ' is skipped. A null pointer comes back as null.
const char* SkipBlanks(const char* text) {
  if (!text) return text;
  while (*text == ' ') ++text;
  return text;
}

void TitleCase(char* text) {
  if (!text) return;
  // Starts true so the first character is capitalized, and each space sets it again. "hELLO
  // wORLD" becomes "Hello  World", with both blanks kept.
  bool word_start = true;
  for (; *text; ++text) {
    if (*text == ' ') {
      word_start = true;
    } else if (word_start) {
      *text = AsciiUpper(*text);
      word_start = false;
    } else {
      *text = AsciiLower(*text);
    }
  }
}

void TitleCase(std::string& text) {
  bool word_start = true;
  for (char& c : text) {
    if (c == ' ') {
      word_start = true;
    } else if (word_start) {
      c = AsciiUpper(c);
      word_start = false;
    } else {
      c = AsciiLower(c);
    }
  }
}

std::u16string FormatDuration(uint32_t ms, int style) {
  // For ms 3725000: hours 1, minutes (3725000 - 3600000) / 60000 = 2, seconds (3725000 - 62 *
  // 60000) / 1000 = 5, so style 3 gives "01:02:05". Leftover milliseconds are dropped, and hours
  // over 99 print all their digits.
  uint32_t hours = ms / 3600000u;
  uint32_t minutes = (ms - hours * 3600000u) / 60000u;
  uint32_t seconds = (ms - (hours * 60u + minutes) * 60000u) / 1000u;
  char buf[64];
  if (style == 1)
    std::snprintf(buf, sizeof buf, "%02u", hours);
  else if (style == 2)
    std::snprintf(buf, sizeof buf, "%02u:%02u", hours, minutes);
  else
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hours, minutes, seconds);
  return NarrowToWide(buf);
}

std::string StrFormatV(const char* fmt, va_list args) {
  char small[256];
  va_list copy;
  va_copy(copy, args);
  // The first attempt uses a copy of args, because a va_list consumed by vsnprintf cannot be
  // reused for the second pass.
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // vsnprintf returned the full length without the terminator. A 300-character result therefore
  // needs 301 bytes, and the terminator is trimmed afterwards.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string StrFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = StrFormatV(fmt, args);
  va_end(args);
  return s;
}

namespace {

void AppendPadded(std::u16string& out, std::u16string_view text, bool left, int width) {
  // Pad is the width minus the text length, if positive. "ab" at width 5 gives "   ab", or "ab   "
  // when left-justified.
  int pad = width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
  if (!left) out.append(static_cast<size_t>(pad), u' ');
  out.append(text);
  if (left) out.append(static_cast<size_t>(pad), u' ');
}

}  // namespace

// Literal characters are copied as they are. At each '%' the flags, width and precision are
// rebuilt into a narrow printf spec. Numeric and floating conversions go through snprintf and are
// widened. %c, %p and %s are padded by AppendPadded, because their text is already wide or needs
// only width applied.
std::u16string WFormatV(const char16_t* fmt, va_list args) {
  std::u16string out;
  if (!fmt) return out;
  for (const char16_t* p = fmt; *p;) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    const char16_t* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    // Flags, width, precision (a '*' takes an int argument).
    std::string spec = "%";
    bool left = false;
    // Flags go into spec for snprintf; '-' is also remembered for AppendPadded.
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (*p == u'-') left = true;
      spec.push_back(static_cast<char>(*p++));
    }
    int width = 0;
    if (*p == u'*') {
      width = va_arg(args, int);
      // A negative '*' width means left-justify, as in printf: -5 appends "-5" to spec and sets
      // left with width 5.
      if (width < 0) { left = true; width = -width; spec.push_back('-'); }
      spec += std::to_string(width);
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') { width = width * 10 + (*p - u'0'); spec.push_back(static_cast<char>(*p++)); }
    }
    int precision = -1;
    if (*p == u'.') {
      spec.push_back('.');
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(args, int);
        spec += std::to_string(precision < 0 ? 0 : precision);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') { precision = precision * 10 + (*p - u'0'); spec.push_back(static_cast<char>(*p++)); }
      }
    }
    int longs = 0;
    bool shorts = false;
    // Each 'l' counts one, 'z' forces the long long form, 'h' matters only to s and S, and 'I' is
    // skipped.
    while (*p == u'l' || *p == u'h' || *p == u'I' || *p == u'z') {
      if (*p == u'l') ++longs;
      if (*p == u'h') shorts = true;
      if (*p == u'z') longs = 2;
      ++p;
    }
    char16_t conv = *p;
    if (!conv) {  // a lone '%' at the end is copied
      out.append(start, p);
      break;
    }
    ++p;
    char buf[128];
    switch (conv) {
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': {
        // Only "ll" is written into the spec. An l argument is read as long and passed as int or
        // unsigned, so "%08lx" formats with spec "%08x".
        std::string s = spec + (longs >= 2 ? "ll" : "");
        s.push_back(static_cast<char>(conv));
        if (longs >= 2) {
          if (conv == u'd' || conv == u'i') std::snprintf(buf, sizeof buf, s.c_str(), va_arg(args, long long));
          else std::snprintf(buf, sizeof buf, s.c_str(), va_arg(args, unsigned long long));
        } else if (longs == 1) {  // the device's long is 32 bits
          if (conv == u'd' || conv == u'i') std::snprintf(buf, sizeof buf, s.c_str(), static_cast<int>(va_arg(args, long)));
          else std::snprintf(buf, sizeof buf, s.c_str(), static_cast<unsigned>(va_arg(args, unsigned long)));
        } else {
          if (conv == u'd' || conv == u'i') std::snprintf(buf, sizeof buf, s.c_str(), va_arg(args, int));
          else std::snprintf(buf, sizeof buf, s.c_str(), va_arg(args, unsigned));
        }
        out.append(NarrowToWide(buf));
        break;
      }
      case u'c': case u'C': {
        // The int argument is cut to one UTF-16 unit. Only width and '-' apply.
        char16_t ch = static_cast<char16_t>(va_arg(args, int));
        AppendPadded(out, std::u16string_view(&ch, 1), left, width);
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': {
        std::string s = spec;
        s.push_back(static_cast<char>(conv));
        std::snprintf(buf, sizeof buf, s.c_str(), va_arg(args, double));
        out.append(NarrowToWide(buf));
        break;
      }
      case u'p': {
        // Flags and precision are not passed to snprintf here; only width and '-' are applied
        // afterwards.
        std::snprintf(buf, sizeof buf, "%p", va_arg(args, void*));
        AppendPadded(out, NarrowToWide(buf), left, width);
        break;
      }
      case u's': case u'S': {
        // %s is wide unless 'h' is given, and %S is narrow unless 'l' is given. So %hs and %S are
        // narrow, and %ls and %lS are wide.
        bool narrow = (conv == u'S') ? !longs : shorts;
        std::u16string text;
        if (narrow) {
          const char* s = va_arg(args, const char*);
          text = s ? NarrowToWide(s) : u"(null)";
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          text = s ? std::u16string(s) : u"(null)";
        }
        // Precision cuts in UTF-16 units: "%.3s" of "abcdef" gives "abc".
        if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
        AppendPadded(out, text, left, width);
        break;
      }
      // For a conversion such as "%q", the whole sequence from '%' is copied and the conversion
      // itself takes no argument.
      default:  // unknown conversion: copied as written
        out.append(start, p);
        break;
    }
  }
  return out;
}

std::u16string WFormat(const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::u16string s = WFormatV(fmt, args);
  va_end(args);
  return s;
}

std::u16string MakeAppPath(std::u16string_view name, const char16_t* subfolder) {
  // A leading slash or backslash makes the name count as a device path, which is returned
  // unchanged.
  if (!name.empty() && (name[0] == u'/' || name[0] == u'\\')) return std::u16string(name);
  std::u16string out = NarrowToWide(plat::ProgramFolder());
  // A '/' is added only when the folder is empty or does not already end in one. Folder
  // "/apps/game", subfolder u"data" and name u"x.ini" give "/apps/game/data/x.ini".
  if (out.empty() || out.back() != u'/') out.push_back(u'/');
  if (subfolder) {
    out.append(subfolder);
    out.push_back(u'/');
  }
  out.append(name);
  return out;
}
