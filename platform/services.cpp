/*
 * Keeps the process-wide platform services: a bounded debug log with control characters escaped,
 * message boxes that are recorded and echoed to stderr before the backend shows them, overrides
 * for memory size and OEM name that fall back to the current device, and exit hooks. All state
 * lives in one Services object reached through V(). Exit may first write the last recorded box
 * through the fatal writer, then runs the hooks newest first, flushes every stream and ends the
 * process without running global destructors. Only the debug writer and the log clearer take the
 * mutex.
 */
#include "platform/services.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/device.h"

namespace plat {

namespace {
// Once the log grows past 64 KiB it is cut back to its newest 32 KiB, so trimming happens now and
// then rather than after every line.
constexpr size_t kDebugKeep = 64 * 1024;

struct Services {
  std::mutex mu;  // debug output may come from the power thread
  std::string debug;
  std::vector<RecordedMessageBox> boxes;
  std::optional<uint64_t> memory;
  std::optional<std::string> oem;
  std::vector<ExitHook> hooks;
  FatalWriter fatal_writer = nullptr;
  std::u16string fatal_written;
  bool has_fatal_written = false;
};

// Allocated once and never freed, so no destructor runs while threads that are still running may
// use it.
Services& V() {
  static Services* v = new Services;
  return *v;
}
}  // namespace

// Each UTF-16 unit is encoded on its own into one to three bytes, and surrogate halves are not
// paired; for example u'é' (0xE9) becomes 0xC3 0xA9.
std::string Utf8(std::u16string_view w) {
  std::string out;
  for (char16_t c : w) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

namespace {
// Covers C0 controls, DEL and C1 controls; callers decide separately whether line feeds and tabs
// pass.
bool IsControl(uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

template <class Out>
void PutEscape(Out& out, uint32_t c) {
  // Writes the low byte as two lowercase hex digits, so 0x1B becomes \x1b.
  static const char hex[] = "0123456789abcdef";
  out.push_back('\\');
  out.push_back('x');
  out.push_back(hex[(c >> 4) & 0xF]);
  out.push_back(hex[c & 0xF]);
}

// The length of the well-formed UTF-8 sequence at `s[at]` and its code point; 0 when the
// bytes there are not one.
size_t Utf8Sequence(const std::string& s, size_t at, uint32_t* cp) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = b(at);
  size_t n = 0;
  uint32_t c = 0, least = 0;
  // Lead bytes C0, C1 and F5 to FF are rejected here; `least` later catches overlong forms, such
  // as E0 80 80 decoding to 0, which is below 0x800.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, c = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, c = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, c = lead & 0x07, least = 0x10000;
  else return 0;
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    c = c << 6 | (b(at + i) & 0x3F);
  }
  // Also rejects code points beyond U+10FFFF and UTF-16 surrogates written as UTF-8.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return n;
}

// A debug line as the terminal may see it: control characters other than line feeds and
// tabs, and bytes that are not UTF-8, as \xNN.
std::string SafeDebugText(const std::string& text) {
  // Fast path: text made only of printable ASCII, line feeds and tabs is returned unchanged.
  bool plain = true;
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) plain = false;
  }
  if (plain) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      if (c == '\n' || c == '\t' || !IsControl(c)) out.push_back(static_cast<char>(c));
      else PutEscape(out, c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    // A well-formed sequence is kept whole unless it encodes a C1 control, which is escaped by its
    // code point. A bad byte is escaped alone, and the scan resumes at the next byte.
    const size_t n = Utf8Sequence(text, i, &cp);
    if (n == 0) {
      PutEscape(out, c);
      ++i;
    } else {
      if (IsControl(cp)) PutEscape(out, cp);
      else out.append(text, i, n);
      i += n;
    }
  }
  return out;
}
}  // namespace

void DebugOutput(const std::string& raw) {
  // The environment is read once, on the first call.
  static const bool to_stderr = std::getenv("GRANARY_DEBUG") != nullptr;
  const std::string text = SafeDebugText(raw);
  if (to_stderr) std::fputs(text.c_str(), stderr);
  Services& v = V();
  std::lock_guard<std::mutex> lock(v.mu);
  v.debug += text;
  if (v.debug.size() > kDebugKeep) v.debug.erase(0, v.debug.size() - kDebugKeep / 2);
}

const std::string& DebugLog() { return V().debug; }
void ClearDebugLog() {
  std::lock_guard<std::mutex> lock(V().mu);
  V().debug.clear();
}

std::u16string EscapeControls(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c != u'\n' && IsControl(c)) PutEscape(out, c);
    else out.push_back(c);
  }
  return out;
}

// Keeps at most kQuotedNameKeep units and escapes controls. A cut name ends with its full length
// in units. When the last kept unit is a high surrogate it is dropped, so a pair is never split.
std::u16string QuoteName(std::u16string_view name) {
  size_t keep = name.size();
  const bool cut = keep > kQuotedNameKeep;
  if (cut) {
    keep = kQuotedNameKeep;
    // A surrogate pair stays whole or goes whole.
    if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;
  }
  std::u16string out;
  out.reserve(keep + 40);
  for (size_t i = 0; i < keep; ++i) {
    if (IsControl(name[i])) PutEscape(out, name[i]);
    else out.push_back(name[i]);
  }
  if (cut) {
    const std::string total = std::to_string(name.size());
    out += u"... (cut, ";
    out.append(total.begin(), total.end());
    out += u" characters in all)";
  }
  return out;
}

std::string QuoteNameA(std::string_view name) {
  std::u16string wide(name.size(), u'\0');
  // Each byte becomes one unit, read as Latin-1, so multibyte UTF-8 in the name is quoted byte by
  // byte.
  for (size_t i = 0; i < name.size(); ++i) wide[i] = static_cast<unsigned char>(name[i]);
  return Utf8(QuoteName(wide));
}

int MessageBox(const std::u16string& raw_text, const std::u16string& raw_caption, uint32_t flags) {
  // The box shows what the terminal and the error file show: no control character raw.
  const std::u16string text = EscapeControls(raw_text);
  const std::u16string caption = EscapeControls(raw_caption);
  V().boxes.push_back(RecordedMessageBox{text, caption, flags});
  // Every box also reaches the terminal: a run without a window has no other place to
  // show it, and a box in the window may be closed unread.
  std::string line = Utf8(text);
  // Indents continuation lines by two spaces. The search resumes three past each match to step
  // over the inserted "\n  ".
  for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 3)) line.replace(at, 1, "\n  ");
  std::fprintf(stderr, "dunmar: [%s] %s\n", Utf8(caption).c_str(), line.c_str());
  std::fflush(stderr);
  return GetBackend()->ShowMessageBox(text, caption, flags);
}

void SetFatalWriter(FatalWriter writer) { V().fatal_writer = writer; }
void NoteFatalWritten(const std::u16string& text) {
  V().fatal_written = text;
  V().has_fatal_written = true;
}

const std::vector<RecordedMessageBox>& RecordedMessageBoxes() { return V().boxes; }
void ClearRecordedMessageBoxes() { V().boxes.clear(); }

uint64_t AvailablePhysicalMemory() {
  if (V().memory) return *V().memory;
  return CurrentDevice().ram_bytes;
}
void SetAvailablePhysicalMemory(uint64_t bytes) { V().memory = bytes; }
void ClearAvailablePhysicalMemory() { V().memory.reset(); }

std::u16string GetOemInfo(size_t capacity) {
  const std::string& name = V().oem ? *V().oem : CurrentDevice().oem_name;
  std::u16string out;
  // Copies each byte as one unit, at most capacity minus one of them; capacity 4 keeps "ABC" of
  // "ABCDE", and a capacity of 0 or 1 gives an empty result.
  for (size_t i = 0; i < name.size() && i + 1 < capacity; ++i) out.push_back(static_cast<unsigned char>(name[i]));
  return out;
}
void SetOemName(const std::string& name) { V().oem = name; }
void ClearOemName() { V().oem.reset(); }

void AddExitHook(ExitHook hook) {
  // Adding a hook that is already registered has no effect.
  for (ExitHook h : V().hooks)
    if (h == hook) return;
  V().hooks.push_back(hook);
}
void RemoveExitHook(ExitHook hook) {
  auto& hooks = V().hooks;
  for (size_t i = 0; i < hooks.size(); ++i)
    if (hooks[i] == hook) {
      hooks.erase(hooks.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Runs the newest hook first. Each hook is popped before it runs, so a hook that adds or removes
// hooks changes only what is still left to run.
void RunExitHooks() {
  auto& hooks = V().hooks;
  while (!hooks.empty()) {
    ExitHook h = hooks.back();
    hooks.pop_back();
    h();
  }
}

void Exit(int code) {
  Services& v = V();
  // Writes only for code 1, with a writer set and at least one box recorded. Text already noted as
  // written is skipped, so repeated exits do not write the same message twice.
  if (code == 1 && v.fatal_writer != nullptr && !v.boxes.empty()) {
    const std::u16string& last = v.boxes.back().text;
    if (!v.has_fatal_written || v.fatal_written != last) {
      NoteFatalWritten(last);
      v.fatal_writer(last);
    }
  }
  RunExitHooks();
  // Threads (power notifications, audio output) may still run: no global destructor
  // runs under them. Everything the program writes is closed or flushed by now.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace plat
