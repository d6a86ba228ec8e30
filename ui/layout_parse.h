// The tagged-line syntax of menu layout files (".def"): lines, tag names, attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One parsed attribute: NAME, NAME=value or NAME="quoted value".
struct UiAttr {
  std::u16string name;
  std::u16string value;
  bool has_value = false;
  bool quoted = false;
};

// Tag codes of the layout lines.
enum UiTag : int32_t {
  UI_TAG_NONE = 0,
  UI_TAG_PAGE = 1,
  UI_TAG_EMPTY = 2,
  UI_TAG_BUTTON = 3,
  UI_TAG_CHECK = 4,
  UI_TAG_RULER = 5,
  UI_TAG_TEXT = 6,
  UI_TAG_SELECTLINE = 7,
  UI_TAG_SELECTION = 8,
  UI_TAG_OPTION = 9,
  UI_TAG_BITMAP = 10,
  UI_TAG_CONST = 11,
  UI_TAG_SLIDER = 12,
  UI_TAG_KEYFOCUS = 13,
};

// Splits 8-bit layout text into lines (ending at CR, LF or NUL; empty lines dropped) and
// widens every byte by sign extension. Lines have no length limit.
std::vector<std::u16string> UiSplitLines(std::string_view text);
// The same lines with the number of the line each stands on, counted at each LF from 1
// (for messages that name where a value came from).
struct UiLine {
  std::u16string text;
  int32_t number;
};
std::vector<UiLine> UiSplitNumberedLines(std::string_view text);

// Parses one widened line. Returns the tag code (UI_TAG_NONE for a line that is not a tag
// line, a tag name with nothing after it, or an unknown tag) and fills `attrs`.
int32_t UiParseLine(std::u16string_view line, std::vector<UiAttr>* attrs, std::u16string* tag_name = nullptr);

// The tag code of a tag name (ignoring case), UI_TAG_NONE when unknown.
int32_t UiTagCode(std::u16string_view name);

// Standard decimal conversion of wide text: leading blanks, a sign, digits; no digits
// give 0; out-of-range values saturate.
int32_t UiWtoi(std::u16string_view text);

// ASCII case-insensitive comparison of wide text.
bool UiEqualsNoCase(std::u16string_view a, std::u16string_view b);

// Narrow (8-bit, each char widened by sign extension) to wide, and wide to narrow (low byte).
std::u16string UiWiden(std::string_view text);
std::string UiNarrow(std::u16string_view text);
