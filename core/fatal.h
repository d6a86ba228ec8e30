// The fatal stop for a missing required data file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writes "Failed to open file:\n<name>\nexiting application." to "granary_error.txt" in
// the program folder, runs the fatal-error hook (the shell sets its suspended flag
// there), shows the text in a message box and ends the program with exit code 1.
// A file that was there but could not be used, and was noted so by the reader that
// found out (NoteFileFault), is told as what it is instead, under its name:
//   "Unsupported bitmap file:\n<name>\n<detail>\nexiting application."
//   "Damaged file in the data pack:\n<name>\nexiting application."
// Under the name come the lines of the origins alive (FatalFileOrigin) and, for a file
// that was not found, why the data pack could not be read (NoteDataPackProblem). The
// name is quoted as plat::QuoteName quotes it.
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

// While one lives, a fatal stop for a file also says where its name came from. Origins
// nest: a page layout names a sprite definition, which names its bitmap. The stop tells
// the innermost first, then the ones around it, three lines at most:
//   "named in menus/main/played1.spr"
//   "which is named in menus/main/menu.def, line 130"
// An origin for the very file that stopped is left out (the file is not its own origin),
// and so is one whose file is not known (empty).
class FatalFileOrigin {
 public:
  enum Kind {
    kNamedIn,  // the name was read out of `file` ("named in ..." / "which is named in ...")
    kReading,  // the name belongs to what `file` describes ("while reading ...")
  };
  // `line` 0 is no line number.
  explicit FatalFileOrigin(std::u16string_view file, int32_t line = 0, Kind kind = kNamedIn);
  ~FatalFileOrigin();
  FatalFileOrigin(const FatalFileOrigin&) = delete;
  FatalFileOrigin& operator=(const FatalFileOrigin&) = delete;
  const std::u16string& file() const { return file_; }
  int32_t line() const { return line_; }
  Kind kind() const { return kind_; }
  const FatalFileOrigin* outer() const { return outer_; }

 private:
  std::u16string file_;
  int32_t line_;
  Kind kind_;
  FatalFileOrigin* outer_;
};

// The lines a fatal stop for `name` gives under it for the origins alive now ("" when
// none), each ending with a line feed.
std::u16string FatalOriginLines(std::u16string_view name);

// Why the data pack could not be mounted, as a line of its own (e.g. "the data pack
// data.zip could not be read: it is empty"): a later stop for a missing file says it,
// since the file may well have been in the pack. Empty = no problem to tell.
void NoteDataPackProblem(std::u16string_view text);
void ClearDataPackProblem();
const std::u16string& DataPackProblem();

// Called by FatalFileError before its message box (null = none).
void SetFatalErrorHook(void (*hook)());

// Writes a fatal message to "granary_error.txt" in the program folder (control bytes
// escaped).
void WriteFatalErrorFile(const std::u16string& text);
// Every fatal stop that ends with 1 after a message box leaves its text in
// "granary_error.txt" too, whoever showed the box.
void InstallFatalErrorFile();
