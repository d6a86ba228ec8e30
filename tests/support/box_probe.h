// Message boxes inside death tests. The child process records its boxes where the
// parent cannot see them, so this back-end prints each box to stderr as one line:
//
//   box[<caption>][0x<style>] <text> log[<debugger output so far>]
//
// with every line feed of the text and the log shown as '#'. BoxLine gives the pattern
// that matches such a line literally, for EXPECT_EXIT / EXPECT_DEATH.
#pragma once

#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/services.h"

namespace testsupport {

inline std::string FlatText(const std::u16string& w) {
  std::string out;
  for (char16_t c : w) out.push_back(c == u'\n' ? '#' : (c < 0x80 ? static_cast<char>(c) : '?'));
  return out;
}

inline std::string FlatText(const std::string& s) {
  std::string out;
  for (char c : s) out.push_back(c == '\n' ? '#' : c);
  return out;
}

class BoxToStderr : public plat::HeadlessBackend {
 public:
  int32_t ShowMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) override {
    std::fprintf(stderr, "box[%s][0x%x] %s log[%s]\n", FlatText(caption).c_str(), flags, FlatText(text).c_str(),
                 FlatText(plat::DebugLog()).c_str());
    std::fflush(stderr);
    return 1;
  }
};

// Installs a BoxToStderr for the life of the object (the previous back-end comes back).
class ScopedBoxProbe {
 public:
  ScopedBoxProbe() : previous_(plat::GetBackend()) { plat::SetBackend(&probe_); }
  ~ScopedBoxProbe() { plat::SetBackend(previous_); }
  ScopedBoxProbe(const ScopedBoxProbe&) = delete;
  ScopedBoxProbe& operator=(const ScopedBoxProbe&) = delete;

 private:
  BoxToStderr probe_;
  plat::Backend* previous_;
};

// An extended regular expression matching `text` character for character.
inline std::string RegexLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Pattern of the line printed for a box with this caption, style and text; the text
// uses '\n' for its line feeds. `logTail`, when given, must end the debugger output.
inline std::string BoxLine(const std::string& caption, uint32_t style, const std::string& text,
                           const std::string* logTail = nullptr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", style);
  std::string line = "box[" + caption + "][" + hex + "] " + FlatText(text) + " log[";
  std::string pattern = RegexLiteral(line);
  if (logTail) pattern += ".*" + RegexLiteral(FlatText(*logTail) + "]");
  return pattern;
}

}  // namespace testsupport
