// The fatal stop for a missing required data file.
#include "core/fatal.h"

#include <string>
#include <vector>

#include "core/text.h"
#include "platform/files.h"
#include "platform/services.h"

namespace {
void (*g_fatal_hook)() = nullptr;

// The latest file noted as present but unusable.
struct NotedFault {
  bool set = false;
  std::string folded;  // the name, folded for comparison
  FileFault fault = FileFault::kDamagedMember;
  std::u16string detail;
};
NotedFault g_noted;
FatalFileOrigin* g_origin = nullptr;
// Why the data pack could not be mounted ("" when it was, or was not there to mount).
std::u16string g_pack_problem;

// The wide text as UTF-8 for the error file (unpaired surrogates become '?').
std::string ToUtf8(std::u16string_view w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}
}  // namespace

void SetFatalErrorHook(void (*hook)()) { g_fatal_hook = hook; }

FatalFileOrigin::FatalFileOrigin(std::u16string_view file, int32_t line, Kind kind)
    : file_(file), line_(line), kind_(kind), outer_(g_origin) {
  g_origin = this;
}
FatalFileOrigin::~FatalFileOrigin() { g_origin = outer_; }

std::u16string FatalOriginLines(std::u16string_view name) {
  // The origins that say something: not an unknown file, not the stopped file itself, not
  // one file twice in a row (a reader and its caller may both name it).
  const std::string stopped = FoldFileName(name);
  std::vector<const FatalFileOrigin*> chain;
  for (const FatalFileOrigin* o = g_origin; o != nullptr; o = o->outer()) {
    const std::string folded = FoldFileName(o->file());
    if (o->file().empty() || folded == stopped) continue;
    if (!chain.empty() && FoldFileName(chain.back()->file()) == folded && chain.back()->kind() == o->kind()) {
      if (chain.back()->line() == 0) chain.back() = o;  // the one with a line number says more
      continue;
    }
    chain.push_back(o);
  }
  // Three lines at most: the innermost two and the outermost, which started the reading.
  constexpr size_t kMaxLines = 3;
  const bool skipped = chain.size() > kMaxLines;
  if (skipped) chain.erase(chain.begin() + (kMaxLines - 1), chain.end() - 1);
  std::u16string out;
  for (size_t i = 0; i < chain.size(); ++i) {
    const FatalFileOrigin* o = chain[i];
    if (o->kind() == FatalFileOrigin::kReading) out += u"while reading ";
    else if (i == 0) out += u"named in ";
    else if (skipped && i + 1 == chain.size()) out += u"which goes back to ";
    else out += u"which is named in ";
    out += plat::QuoteName(o->file());
    if (o->line() > 0) {
      const std::string number = std::to_string(o->line());
      out += u", line ";
      out.append(number.begin(), number.end());
    }
    out.push_back(u'\n');
  }
  return out;
}

void NoteDataPackProblem(std::u16string_view text) { g_pack_problem.assign(text); }
void ClearDataPackProblem() { g_pack_problem.clear(); }
const std::u16string& DataPackProblem() { return g_pack_problem; }

bool FileFaultNoted(std::u16string_view name) { return g_noted.set && g_noted.folded == FoldFileName(name); }

void WriteFatalErrorFile(const std::u16string& text) {
  std::string bytes = ToUtf8(plat::EscapeControls(text));
  // Nothing is written if the file cannot be made; the stop goes on.
  plat::WriteFileAtomic(MakeAppPath(u"granary_error.txt"), bytes.data(), bytes.size());
}

void InstallFatalErrorFile() { plat::SetFatalWriter(WriteFatalErrorFile); }

void NoteFileFault(std::u16string_view name, FileFault fault, std::string_view detail) {
  g_noted.set = true;
  g_noted.folded = FoldFileName(name);
  g_noted.fault = fault;
  g_noted.detail = NarrowToWide(detail);
}

void FatalFileError(std::u16string_view name) {
  const bool noted = g_noted.set && g_noted.folded == FoldFileName(name);
  std::u16string text;
  if (!noted) {
    text = u"Failed to open file:\n";
  } else if (g_noted.fault == FileFault::kUnsupportedBitmap) {
    text = u"Unsupported bitmap file:\n";
  } else {
    text = u"Damaged file in the data pack:\n";
  }
  // A name read out of a damaged file may hold anything: control bytes are escaped, a
  // very long one is cut, and an empty one is said to be empty rather than left as a
  // blank line.
  text.append(name.empty() ? std::u16string(u"(an empty name)") : plat::QuoteName(name));
  text.push_back(u'\n');
  if (noted && g_noted.fault == FileFault::kUnsupportedBitmap && !g_noted.detail.empty()) {
    text.append(plat::QuoteName(g_noted.detail));
    text.push_back(u'\n');
  }
  text.append(FatalOriginLines(name));
  // A file the pack should have held is missing because the pack itself could not be read.
  if (!noted && !g_pack_problem.empty()) {
    text.append(g_pack_problem);
    text.push_back(u'\n');
  }
  text.append(u"exiting application.");
  WriteFatalErrorFile(text);
  plat::NoteFatalWritten(text);
  if (g_fatal_hook) g_fatal_hook();
  plat::MessageBox(text, u"Dunmar 'Iron Meadow'", plat::MB_ICONEXCLAMATION_);
  plat::Exit(1);
}
