// The fatal stop for a missing required data file.
#pragma once

#include <string>
#include <string_view>

// Writes "Failed to open file:\n<name>\nexiting application." to "granary_error.txt" in
// the program folder, runs the fatal-error hook (the shell sets its suspended flag
// there), shows the text in a message box and ends the program with exit code 1.
// A file that was there but could not be used, and was noted so by the reader that
// found out (NoteFileFault), is told as what it is instead, under its name:
//   "Unsupported bitmap file:\n<name>\n<detail>\nexiting application."
//   "Damaged file in the data pack:\n<name>\nexiting application."
[[noreturn]] void FatalFileError(std::u16string_view name);

// Why a file that exists could not be used.
enum class FileFault {
  kUnsupportedBitmap,  // a bitmap kind the reader does not decode (detail says which)
  kDamagedMember,      // a data pack member whose data or CRC-32 is wrong
};
// Notes the latest such fault with the file's name (compared ignoring case and the slash
// direction); a later FatalFileError for that name tells it. `detail` may be empty.
void NoteFileFault(std::u16string_view name, FileFault fault, std::string_view detail = {});

// Whether the latest noted fault is for `name` (compared as NoteFileFault compares): a
// read that failed for it met a file that is there but damaged.
bool FileFaultNoted(std::u16string_view name);

// While one lives, a fatal stop for a file also says where its name came from (the
// innermost one): `where` is its own line under the name, e.g. "named in
// menus\\walk.def, line 12".
class FatalFileOrigin {
 public:
  explicit FatalFileOrigin(std::u16string where);
  ~FatalFileOrigin();
  FatalFileOrigin(const FatalFileOrigin&) = delete;
  FatalFileOrigin& operator=(const FatalFileOrigin&) = delete;
  const std::u16string& where() const { return where_; }

 private:
  std::u16string where_;
  FatalFileOrigin* outer_;
};

// Called by FatalFileError before its message box (null = none).
void SetFatalErrorHook(void (*hook)());

// Writes a fatal message to "granary_error.txt" in the program folder (control bytes
// escaped).
void WriteFatalErrorFile(const std::u16string& text);
// Every fatal stop that ends with 1 after a message box leaves its text in
// "granary_error.txt" too, whoever showed the box.
void InstallFatalErrorFile();
