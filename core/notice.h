// Notices about data files the program goes on without, or takes with a stand-in (an
// empty file, a picture it cannot read): said once per file and run, on stderr and in
// the debug output, so that a damaged file never goes unnoticed and a file met again and
// again (a page entered many times) does not flood the output.
#pragma once

#include <string>
#include <string_view>

// Writes "dunmar: <line>" to stderr and "<line>" to the debug output, each followed by
// a newline, unless a notice about `file` was given before in this run (names compared
// ignoring case and the slash direction). True when the notice was given now. The
// caller quotes any name it puts into `line` (plat::QuoteName).
bool NoticeDataFileOnce(std::u16string_view file, const std::string& line);
bool NoticeDataFileOnce(std::string_view file, const std::string& line);

struct IniFile;
// For a configuration file that was read but holds no value at all (an emptied file, or
// one of comments only): the notice "<file> is empty (no values in it): <consequence>".
// True when the file holds no value (whether or not the notice was given before).
bool NoticeIfEmptyIni(const IniFile* ini, std::u16string_view file, const std::string& consequence);

// Forgets every file noticed so far (tests run many programs' worth of loads in one).
void ForgetDataFileNotices();
