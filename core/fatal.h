// The fatal stop for a missing required data file.
#pragma once

#include <string_view>

// Writes "Failed to open file:\n<name>\nexiting application." to "granary_error.txt" in
// the program folder, runs the fatal-error hook (the shell sets its suspended flag
// there), shows the text in a message box and ends the program with exit code 1.
[[noreturn]] void FatalFileError(std::u16string_view name);

// Called by FatalFileError before its message box (null = none).
void SetFatalErrorHook(void (*hook)());
