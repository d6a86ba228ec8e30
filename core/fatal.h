// The fatal stop for a missing required data file.
#pragma once

#include <string>
#include <string_view>

// Writes "Failed to open file:\n<name>\nexiting application." to "granary_error.txt" in
// the program folder, runs the fatal-error hook (the shell sets its suspended flag
// there), shows the text in a message box and ends the program with exit code 1.
[[noreturn]] void FatalFileError(std::u16string_view name);

// Called by FatalFileError before its message box (null = none).
void SetFatalErrorHook(void (*hook)());

// Writes a fatal message to "granary_error.txt" in the program folder (control bytes
// escaped).
void WriteFatalErrorFile(const std::u16string& text);
// Every fatal stop that ends with 1 after a message box leaves its text in
// "granary_error.txt" too, whoever showed the box.
void InstallFatalErrorFile();
