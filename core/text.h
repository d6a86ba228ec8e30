// Text helpers shared by the whole system. Narrow text is 8-bit bytes (never
// transcoded); wide text is UTF-16 (char16_t). Widening is zero- or sign-extension of
// each byte, narrowing keeps the low byte, as each caller needs.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Length of a NUL-terminated wide text (0 for null).
size_t WcsLen(const char16_t* text);

// Each character's low byte.
std::string WideToNarrow(std::u16string_view wide);
// Each byte zero-extended.
std::u16string NarrowToWide(std::string_view narrow);
// Each byte sign-extended (bytes 0x80..0xFF become 0xFF80..0xFFFF).
std::u16string NarrowToWideSigned(std::string_view narrow);
// A new zero-extended wide copy from MemAlloc (NUL included); free with MemFree.
char16_t* NarrowToWideDup(const char* narrow);

// ASCII case-insensitive comparison (<0, 0, >0), bytes >= 0x80 compared as they are.
int StrICmp(std::string_view a, std::string_view b);
int WcsICmp(std::u16string_view a, std::u16string_view b);
inline bool StrIEq(std::string_view a, std::string_view b) { return a.size() == b.size() && StrICmp(a, b) == 0; }
inline bool WcsIEq(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && WcsICmp(a, b) == 0; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// File names compare by their narrowed bytes, ASCII case ignored, "\\" equal to "/".
bool FileNameEq(std::u16string_view a, std::u16string_view b);
// The folded form used for name lookups: low bytes, ASCII lower case, "\\" as "/".
std::string FoldFileName(std::u16string_view name);
std::string FoldFileName(std::string_view name);

// Pointer past the leading ' ' characters (tabs are not blanks here).
const char* SkipBlanks(const char* text);
// Upper-cases the first letter of each word, lower-cases the rest (ASCII; blanks stay).
void TitleCase(char* text);
void TitleCase(std::string& text);

// Play time: style 1 "%02d" hours; 2 "%02d:%02d"; 3 and any other "%02d:%02d:%02d".
std::u16string FormatDuration(uint32_t ms, int style);

// printf-style formatting into narrow text.
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* fmt, va_list args);
// The wide formatter: the printf conversions d i u x X o c p f e g with flags, width,
// precision and the h l ll length modifiers; %s takes a wide const char16_t* (as the
// device's wide formatter does), %hs and %S a narrow const char*, %ls a wide one; %%.
// A null string prints "(null)".
std::u16string WFormat(const char16_t* fmt, ...);
std::u16string WFormatV(const char16_t* fmt, va_list args);

// A full path in the program folder: a name beginning with "/" or "\\" is returned as
// it is; otherwise the program folder, then the subfolder and "/" when given, then the
// name. The result is a device path for the file layer (platform/files.h).
std::u16string MakeAppPath(std::u16string_view name, const char16_t* subfolder = nullptr);
