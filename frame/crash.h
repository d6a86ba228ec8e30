// Crash reports: a fault inside the window procedure or the message loop appends a line
// to the device-root crash log "\\crash.txt", a fault in the window procedure also a
// report to the program folder's "crash.txt"; then the message box and exit code 2.
#pragma once

#include <cstdint>

// Appends "At 0x%08x: Exception 0x%08x" (address, code) to "\\crash.txt"; returns 1.
int32_t LogException(uint32_t code, uintptr_t address, const void* context);
// Appends the crash report block to the program folder's "crash.txt".
void WriteCrashReport();
// The report block for a build date and a local time (year, month, day, hour, minute, second).
void FormatCrashReport(char* out, uint32_t size, const char* build_date, const int32_t time[6]);

// Resolves both crash file paths now (the handler opens them without allocating).
void Crash_PreparePaths();
// Installs the fault handlers (not under the sanitizers, whose reports they would hide).
// Returns false when none were installed.
bool Crash_InstallHandlers();
// The fault handler's work for a signal: log, report (inside the window procedure),
// message box, exit code 2.
[[noreturn]] void Crash_HandleFault(uint32_t code, uintptr_t address, const void* context);
