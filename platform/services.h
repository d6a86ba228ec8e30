// Device services the rest of the program calls: debug output, message boxes, memory
// status, device information, process exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Debugger output: a line of narrow text (the caller supplies any newline). Written to
// stderr when GRANARY_DEBUG is set in the environment; the last 64 KB are kept. Control
// characters other than line feeds and tabs, and bytes that are not UTF-8, are kept as
// \xNN, so that nothing taken from data reaches the terminal raw.
void DebugOutput(const std::string& text);
const std::string& DebugLog();
void ClearDebugLog();

// Message box flags, as the device knows them.
enum : uint32_t {
  MB_OK_ = 0x0,
  MB_ICONHAND_ = 0x10,
  MB_ICONEXCLAMATION_ = 0x30,
  MB_ICONINFORMATION_ = 0x40,
  MB_TOPMOST_ = 0x40000,
  MB_SETFOREGROUND_ = 0x10000,
};
// Shows (SDL) or records (headless) a message box; returns the pressed button (1 = OK).
// Every box is recorded in both back-ends.
int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);
struct RecordedMessageBox {
  std::u16string text;
  std::u16string caption;
  uint32_t flags = 0;
};
const std::vector<RecordedMessageBox>& RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

// Available physical memory in bytes, as the device reports it: a set value if any,
// otherwise the current device preset's memory.
uint64_t AvailablePhysicalMemory();
void SetAvailablePhysicalMemory(uint64_t bytes);
void ClearAvailablePhysicalMemory();

// The device's OEM information text (SystemParametersInfo SPI_GETOEMINFO), truncated to
// `capacity` - 1 characters. A set name wins over the device preset's.
std::u16string GetOemInfo(size_t capacity = 100);
void SetOemName(const std::string& name);
void ClearOemName();

// Restore hooks run by Exit (newest first), e.g. registry values and display orientation.
using ExitHook = void (*)();
void AddExitHook(ExitHook hook);
void RemoveExitHook(ExitHook hook);
// Runs and removes every exit hook (also done by Exit).
void RunExitHooks();

// Ends the process: runs the registered restore hooks, then exits with `code`
// (0 normal end, 1 fatal data or memory error, 2 crash). An end with 1 after a message
// box hands the box's text to the fatal writer first (the program keeps its error file
// there), unless that text was written already.
[[noreturn]] void Exit(int code);

// Where the text of a fatal message box is kept (null = nowhere). Called at most once
// per text.
using FatalWriter = void (*)(const std::u16string& text);
void SetFatalWriter(FatalWriter writer);
// The text that is about to be shown and written: the writer has it already.
void NoteFatalWritten(const std::u16string& text);

// Control characters (C0 other than line feeds, DEL, and C1 U+0080 to U+009F, which
// bytes 0x80 to 0x9F widen to) as \xNN in lowercase hex, so that a name read out of a
// damaged file cannot garble what is shown or written.
std::u16string EscapeControls(std::u16string_view text);

// The longest stretch of a quoted name that a message shows, in characters of the name.
constexpr size_t kQuotedNameKeep = 120;
// A name taken from data as a message quotes it: every control character escaped (line
// feeds and carriage returns too, so a name never starts a line of its own) and a name
// longer than kQuotedNameKeep characters cut there, with a mark that it was cut:
// "<first 120 characters>... (cut, 100103 characters in all)".
std::u16string QuoteName(std::u16string_view name);
// The same for an 8-bit name (its bytes widened as they are), as UTF-8 for a debug line.
std::string QuoteNameA(std::string_view name);
// UTF-8 of wide text, for the terminal and the window system.
std::string Utf8(std::u16string_view text);

}  // namespace plat
