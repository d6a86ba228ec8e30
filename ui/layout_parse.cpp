/*
 * Helpers for reading a layout text. Byte text is split into numbered UTF-16 lines. A line of the
 * form <NAME attr=value attr="value" flag> becomes a code from the fixed tag table plus its
 * attribute list. Name comparisons fold only ASCII letters.
 */
#include "ui/layout_parse.h"

#include <climits>
#include <utility>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

struct TagName {
  const char16_t* name;
  int32_t code;
};
constexpr TagName kTags[] = {
    {u"PAGE", UI_TAG_PAGE},       {u"EMPTY", UI_TAG_EMPTY},   {u"BUTTON", UI_TAG_BUTTON},
    {u"CHECK", UI_TAG_CHECK},     {u"RULER", UI_TAG_RULER},   {u"TEXT", UI_TAG_TEXT},
    {u"SELECTLINE", UI_TAG_SELECTLINE}, {u"SELECTION", UI_TAG_SELECTION},
    {u"OPTION", UI_TAG_OPTION},   {u"BITMAP", UI_TAG_BITMAP}, {u"CONST", UI_TAG_CONST},
    {u"SLIDER", UI_TAG_SLIDER},   {u"KEYFOCUS", UI_TAG_KEYFOCUS},
};

}  // namespace

bool UiEqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::u16string UiWiden(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text)
    out.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(c))));
  return out;
}

std::string UiNarrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

std::vector<UiLine> UiSplitNumberedLines(std::string_view text) {
  std::vector<UiLine> lines;
  size_t start = 0;
  int32_t number = 1;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n' || text[i] == '\0') {
      if (i > start) lines.push_back(UiLine{UiWiden(text.substr(start, i - start)), number});
      if (i < text.size() && text[i] == '\n') ++number;
      start = i + 1;
    }
  }
  return lines;
}

std::vector<std::u16string> UiSplitLines(std::string_view text) {
  std::vector<std::u16string> lines;
  for (UiLine& l : UiSplitNumberedLines(text)) lines.push_back(std::move(l.text));
  return lines;
}

int32_t UiTagCode(std::u16string_view name) {
  for (const TagName& t : kTags)
    if (UiEqualsNoCase(name, t.name)) return t.code;
  return UI_TAG_NONE;
}

// Skips leading whitespace, takes one sign and stops at the first non-digit; with no digits the
// result is 0.
int32_t UiWtoi(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    neg = text[i] == u'-';
    ++i;
  }
  int64_t v = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i] - u'0');
    // Capping the accumulator at INT_MAX + 1 lets "-2147483648" yield INT_MIN exactly, while
    // larger positive numbers saturate to INT_MAX.
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
    ++i;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int32_t>(v);
}

// Returns UI_TAG_NONE when the line doesn't begin with '<' after blanks, ends right after the
// name, or names an unknown tag; tag_name is still set in those last two cases. A closing '>' is
// not required.
int32_t UiParseLine(std::u16string_view line, std::vector<UiAttr>* attrs, std::u16string* tag_name) {
  attrs->clear();
  size_t n = line.size();
  size_t i = 0;
  while (i < n && IsBlank(line[i])) ++i;
  if (i >= n || line[i] != u'<') return UI_TAG_NONE;
  ++i;
  size_t name_start = i;
  while (i < n && !IsBlank(line[i]) && line[i] != u'>') ++i;
  std::u16string_view name = line.substr(name_start, i - name_start);
  if (tag_name) tag_name->assign(name);
  if (i >= n) return UI_TAG_NONE;  // the line ends right after the name
  int32_t code = UiTagCode(name);
  if (code == UI_TAG_NONE) return UI_TAG_NONE;

  while (i < n) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n || line[i] == u'>') break;
    UiAttr attr;
    size_t s = i;
    while (i < n && !IsBlank(line[i]) && line[i] != u'=' && line[i] != u'>') ++i;
    attr.name.assign(line.substr(s, i - s));
    size_t after_name = i;
    while (i < n && IsBlank(line[i])) ++i;
    if (i < n && line[i] == u'=') {
      ++i;
      while (i < n && IsBlank(line[i])) ++i;
      attr.has_value = true;
      // A quoted value runs to the next quote with no escapes, or to the end of the line if the
      // quote is never closed.
      if (i < n && line[i] == u'"') {
        ++i;
        size_t vs = i;
        while (i < n && line[i] != u'"') ++i;
        attr.value.assign(line.substr(vs, i - vs));
        attr.quoted = true;
        if (i < n) ++i;  // the closing quote
      } else {
        size_t vs = i;
        while (i < n && !IsBlank(line[i]) && line[i] != u'>') ++i;
        attr.value.assign(line.substr(vs, i - vs));
      }
    } else {
      // An attribute without '=' is a bare flag with has_value false; scanning resumes right after
      // its name.
      i = after_name;
    }
    attrs->push_back(std::move(attr));
  }
  return code;
}
