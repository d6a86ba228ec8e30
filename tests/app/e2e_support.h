#pragma once
// Support the end-to-end tests share: the program run headless on a folder of its own, a
// fresh copy of the demo data, the PNG captures a run writes, and the program folder and
// file system pointed at a run's root so the story and save readers can read what it wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/mem.h"
#include "platform/files.h"

namespace e2e {

namespace fs = std::filesystem;
// Writes `bytes` as `file`, making its folders.
inline void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian fields, as the data files lay them out.
inline void Put16(std::string& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 255));
  b.push_back(static_cast<char>((v >> 8) & 255));
}
inline void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline uint32_t Get16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
inline uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// Changes the CRC-32 the central directory gives for `member`; false when it is not there.
inline bool BreakCrc(std::string* zip, const std::string& member) {
  const size_t end = zip->rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > zip->size()) return false;
  size_t pos = Get32(*zip, end + 16);
  const uint32_t entries = Get16(*zip, end + 10);
  for (uint32_t i = 0; i < entries && pos + 46 <= zip->size(); ++i) {
    const uint32_t n = Get16(*zip, pos + 28), e = Get16(*zip, pos + 30), c = Get16(*zip, pos + 32);
    if (zip->compare(pos + 46, n, member) == 0) {
      (*zip)[pos + 16] = static_cast<char>((*zip)[pos + 16] ^ 0x5A);
      return true;
    }
    pos += 46 + n + e + c;
  }
  return false;
}


// The whole content of a file ("" when it cannot be read).
inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Width, height and RGB bytes of a PNG that the headless capture wrote (8-bit RGB, filter 0
// rows).
inline bool DecodePng(const fs::path& file, uint32_t* w, uint32_t* h, std::vector<uint8_t>* rgb) {
  const std::string s = ReadAll(file);
  const std::vector<uint8_t> png(s.begin(), s.end());
  if (png.size() < 33) return false;
  auto be32 = [&](size_t o) { return uint32_t(png[o]) << 24 | uint32_t(png[o + 1]) << 16 | uint32_t(png[o + 2]) << 8 | png[o + 3]; };
  *w = be32(16);
  *h = be32(20);
  std::vector<uint8_t> z;
  for (size_t off = 8; off + 12 <= png.size();) {
    const uint32_t len = be32(off);
    if (off + 12 + len > png.size()) return false;
    if (std::string(reinterpret_cast<const char*>(&png[off + 4]), 4) == "IDAT")
      z.insert(z.end(), png.begin() + long(off + 8), png.begin() + long(off + 8 + len));
    off += 12 + len;
  }
  std::vector<uint8_t> raw(size_t(*h) * (1 + size_t(*w) * 3));
  uLongf n = raw.size();
  if (uncompress(raw.data(), &n, z.data(), z.size()) != Z_OK || n != raw.size()) return false;
  rgb->clear();
  for (uint32_t y = 0; y < *h; ++y)
    rgb->insert(rgb->end(), raw.begin() + long(y * (1 + *w * 3) + 1), raw.begin() + long((y + 1) * (1 + *w * 3)));
  return true;
}

// RGB bytes of a capture.
inline bool ReadCapture(const fs::path& file, std::vector<uint8_t>* rgb) {
  uint32_t w = 0, h = 0;
  return DecodePng(file, &w, &h, rgb);
}

// The mean of all bytes of a picture (0 for none).
inline double Mean(const std::vector<uint8_t>& rgb) {
  double sum = 0;
  for (uint8_t v : rgb) sum += v;
  return rgb.empty() ? 0 : sum / static_cast<double>(rgb.size());
}

// A folder `name` under the scratch folder holding "cap" for captures and "root", a fresh
// copy of the demo data without its "savegame" folder, so a run starts a new game.
inline fs::path RunFolder(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "cap");
  fs::copy(DEMO_DIR, dir / "root", fs::copy_options::recursive);
  fs::remove_all(dir / "root" / "savegame");
  return dir;
}

// A copy of the demo data in a program folder `name` of its own under the scratch folder,
// without an error file.
inline fs::path DemoCopy(const std::string& name) {
  fs::path root = fs::path(::testing::TempDir()) / name;
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(DEMO_DIR, root, fs::copy_options::recursive);
  fs::remove(root / "granary_error.txt");
  return root;
}

// Runs the program headless on `dir`/root with `script` (written to `dir`/`script_name`),
// capturing into `dir`/cap, its output appended to `dir`/out.txt; `args` come before the
// root. The exit code, or -1 when the program did not exit.
inline int RunHeadless(const fs::path& dir, const std::string& args, const std::string& script_name,
                       const std::string& script) {
  std::ofstream(dir / script_name) << script;
  const std::string cmd = std::string(DUNMAR_EXE) + " --headless" + (args.empty() ? "" : " " + args) + " --root " +
                          (dir / "root").string() + " --script " + (dir / script_name).string() + " --capture " +
                          (dir / "cap").string() + " >>" + (dir / "out.txt").string() + " 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run with --start-walking on the demo's start cell meets the storyteller before anything
// else: the first step there opens his question. Enter turns to the tales, Enter takes the
// first (Arlen's, which changes nothing), Enter ends his words; the talk has faded out by
// about 6.1 s. Every time in `script` (its "at" lines and its "until") comes 1.5 s later.
inline std::string PastTheStoryteller(const std::string& script) {
  constexpr long kShift = 1500;
  std::string out = "at 5000 key down 13\nat 5050 key up 13\nat 5300 key down 13\nat 5350 key up 13\n"
                    "at 5600 key down 13\nat 5650 key up 13\n";
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find('\n', pos);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(pos, end - pos);
    for (const char* word : {"at ", "until "}) {
      const size_t n = std::char_traits<char>::length(word);
      if (line.compare(0, n, word) != 0) continue;
      size_t digits = n;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      if (digits > n) line = word + std::to_string(std::stol(line.substr(n, digits - n)) + kShift) + line.substr(digits);
      break;
    }
    out += line + "\n";
    pos = end + 1;
  }
  return out;
}

// Everything a run writes to stderr, and its exit code; `prefix` goes before the program
// on the command line.
inline std::string RunStderr(const std::string& args, int* code, const std::string& prefix = "") {
  std::string out;
  FILE* p = popen((prefix + std::string(DUNMAR_EXE) + " " + args + " 2>&1 >/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The program folder and the file system on `root` while it lives, the earlier ones back
// afterwards.
class RootFiles {
 public:
  explicit RootFiles(const fs::path& root) : old_folder_(plat::ProgramFolder()) {
    plat::SetProgramFolder(root.string());
    FileSystem_Init(&files_);
    old_fs_ = g_fileSystem;
    g_fileSystem = &files_;
  }
  ~RootFiles() {
    g_fileSystem = old_fs_;
    FileSystem_Destroy(&files_);
    plat::SetProgramFolder(old_folder_);
  }
  RootFiles(const RootFiles&) = delete;
  RootFiles& operator=(const RootFiles&) = delete;

 private:
  std::string old_folder_;
  FileSystem files_;
  FileSystem* old_fs_ = nullptr;
};

// A data file of the program folder `root`, as the program reads it (most are in the pack);
// empty when it cannot be read.
inline std::string DataFile(const fs::path& root, const char* name) {
  const RootFiles on_root(root);
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  std::string data;
  if (FileSystem_ReadWholeFileA(g_fileSystem, name, &bytes, &size) == 0 && bytes != nullptr)
    data.assign(reinterpret_cast<const char*>(bytes), size);
  MemFree(bytes);
  return data;
}

}  // namespace e2e
