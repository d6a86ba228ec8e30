// Device services the rest of the program calls: debug output, message boxes,
// memory status, process exit. (The device layer grows this set.)
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Debugger output: a line of narrow text (the caller supplies any newline).
void DebugOutput(const std::string& text);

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
int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);

// Available physical memory in bytes, as the device reports it.
uint64_t AvailablePhysicalMemory();

// Ends the process: runs the registered restore hooks, then exits with `code`
// (0 normal end, 1 fatal data or memory error, 2 crash).
[[noreturn]] void Exit(int code);

}  // namespace plat
