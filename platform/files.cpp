// The device path mapper, case-insensitive resolution over cached folder listings, and
// the atomic whole-file write.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace plat {
namespace {

// A snapshot of one folder: exact names for direct hits, lower-cased names mapped to a single
// on-disk spelling for case-insensitive lookup, and the folder's mtime so ResolveComponent can
// tell whether it changed since.
struct Listing {
  struct timespec mtime {};  // the folder's modification time when it was read
  std::unordered_set<std::string> exact;
  std::unordered_map<std::string, std::string> folded;  // lower case -> the name on disk
};

// All mapper state sits behind one mutex; the Locked helpers, GetListing and ResolveComponent
// expect it to be held already.
struct State {
  std::mutex lock;
  std::string program_folder;
  std::string device_root;
  std::unordered_map<std::string, Listing> listings;  // by native folder path
  // Pending test failures consumed by WriteFileAtomicA: one write fails before its rename per
  // injected_failures, one reports kUnconfirmed after it per injected_sync_failures.
  int injected_failures = 0;
  int injected_sync_failures = 0;
};

// A function-local static, built on first use whatever the order in which other globals are
// initialised.
State& S() {
  static State s;
  return s;
}

// Folds only ASCII A-Z; every other byte, including those above 127, is kept as it is.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// A lone "/" is kept so the root never becomes empty; e.g. "/a//" becomes "/a".
std::string StripSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Settings are kept absolute, so MakeAppPath's names stay recognisable.
std::string Absolute(const std::string& dir) {
  // A relative folder is joined to the working directory after leading "./" pieces are dropped:
  // cwd /home/x with "./data/" gives /home/x/data, and "." gives the cwd itself. If getcwd fails
  // the relative path is kept.
  if (dir.empty() || dir[0] == '/') return StripSlashes(dir);
  char cwd[PATH_MAX + 1];
  if (!::getcwd(cwd, sizeof cwd)) return StripSlashes(dir);
  std::string base = cwd;
  std::string rest = dir;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  return StripSlashes(rest.empty() ? base : (base == "/" ? "" : base) + "/" + rest);
}

}  // namespace

// Reads the /proc/self/exe link and cuts off the file name; gives "." when the link can't be read
// or holds no slash, and "/" for a program in the root.
std::string ExecutableFolder() {
  char buf[PATH_MAX + 1];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : p.substr(0, slash));
}

namespace {

// Filled on first use unless SetProgramFolder ran first.
const std::string& ProgramFolderLocked(State& s) {
  if (s.program_folder.empty()) s.program_folder = ExecutableFolder();
  return s.program_folder;
}

// Defaults to the hidden .device_root folder inside the program folder; the root case avoids a
// double slash.
const std::string& DeviceRootLocked(State& s) {
  if (s.device_root.empty()) {
    const std::string& pf = ProgramFolderLocked(s);
    s.device_root = (pf == "/" ? std::string() : pf) + "/.device_root";
  }
  return s.device_root;
}

// Reads a folder once and keeps it until its entry is erased. A folder that can't be opened is
// cached as empty with a zero mtime, so lookups there miss until it is read again.
const Listing& GetListing(State& s, const std::string& dir) {
  auto it = s.listings.find(dir);
  if (it != s.listings.end()) return it->second;
  Listing l;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) l.mtime = st.st_mtim;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string low = Lower(name);
      auto f = l.folded.find(low);
      // Several spellings of one name: the smallest wins, so the choice is repeatable.
      if (f == l.folded.end() || name < f->second) l.folded[low] = name;
      l.exact.insert(std::move(name));
    }
    closedir(d);
  }
  // emplace hands back the stored element; the reference stays valid until that key is erased or
  // the map is cleared.
  return s.listings.emplace(dir, std::move(l)).first->second;
}

// Drops the cached listing of the folder that holds `native`, so the next lookup there sees a file
// just made or removed; "/x" drops the root's entry "/".
void ForgetFolder(State& s, const std::string& native) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return;
  s.listings.erase(slash == 0 ? std::string("/") : native.substr(0, slash));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// One component of `dir`: the name on disk, or empty when there is none.
std::string ResolveComponent(State& s, const std::string& dir, const std::string& comp) {
  const Listing& l = GetListing(s, dir);
  // An exact match comes first, so a name present in its own spelling keeps it even when a smaller
  // spelling exists.
  if (l.exact.count(comp)) return comp;
  auto f = l.folded.find(Lower(comp));
  if (f != l.folded.end()) return f->second;
  // Not in the cached listing: the folder may have changed behind our back. A file of
  // exactly that name, or a changed modification time, has the folder read again.
  std::string exact = (dir == "/" ? std::string() : dir) + "/" + comp;
  // Found on disk but not in the listing: the stale listing is discarded, so the next lookup in
  // this folder reads it again.
  if (Exists(exact)) {
    s.listings.erase(dir);
    return comp;
  }
  struct stat st;
  // A folder that vanished resolves to nothing; an unchanged mtime keeps the cached miss without
  // reading the folder again.
  if (::stat(dir.c_str(), &st) != 0) return std::string();
  if (st.st_mtim.tv_sec == l.mtime.tv_sec && st.st_mtim.tv_nsec == l.mtime.tv_nsec) return std::string();
  s.listings.erase(dir);
  const Listing& fresh = GetListing(s, dir);
  if (fresh.exact.count(comp)) return comp;
  auto g = fresh.folded.find(Lower(comp));
  return g != fresh.folded.end() ? g->second : std::string();
}

// Turns a device path into a native one: backslashes become slashes, an embedded NUL fails the
// mapping, and each component is matched case-insensitively against the real folders.
bool MapLocked(State& s, std::string_view path, std::string* native, uint32_t flags) {
  std::string name(path);
  for (char& c : name) {
    if (c == '\\') c = '/';
    if (c == '\0') return false;
  }
  const std::string& pf = ProgramFolderLocked(s);
  std::string base;
  std::string_view rest;
  // Absolute paths inside the program folder stay there; other absolute paths go under the device
  // root, or fail with MAP_DATA; relative paths start at the program folder. E.g. program folder
  // /opt/g with "\Windows\x.ini" gives /opt/g/.device_root/Windows/x.ini, using the casing found
  // on disk.
  if (!name.empty() && name[0] == '/') {
    std::string prefix = pf == "/" ? std::string("/") : pf + "/";
    if (name.compare(0, prefix.size(), prefix) == 0 || name == pf) {
      base = pf;
      // When name equals the program folder nothing follows the prefix, so rest is empty and the
      // result is that folder itself.
      rest = std::string_view(name).substr(name.size() >= prefix.size() ? prefix.size() : name.size());
    } else if (flags & MAP_DATA) {
      return false;
    } else {
      base = DeviceRootLocked(s);
      rest = name;
    }
  } else {
    base = pf;
    rest = name;
  }
  // Split into components; "." and empty ones are skipped, ".." is refused.
  std::string cur = StripSlashes(base);
  size_t i = 0;
  // The loop runs up to i == rest.size(), so a final component with no trailing slash is still
  // visited.
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    std::string comp(rest.substr(i, j - i));
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    // Refusing ".." keeps every mapping inside its base folder.
    if (comp == "..") return false;
    // Only slashes after this component make it the last, so in "a/b/" b still counts as last.
    bool last = rest.find_first_not_of('/', j) == std::string_view::npos;
    std::string found = ResolveComponent(s, cur, comp);
    if (found.empty()) {
      // Only the last component may be missing; a missing folder earlier in the path fails the
      // whole mapping.
      if (!last) return false;
      found = comp;  // a file to be created keeps the name it was given
    }
    cur = (cur == "/" ? std::string() : cur) + "/" + found;
  }
  *native = cur;
  return true;
}

// Flushes the folder that holds `native` (its entries, so a rename in it survives a power
// cut). A file system that cannot sync folders (EINVAL) is taken as done.
bool SyncFolderOf(const std::string& native) {
  size_t slash = native.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : native.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int r;
  // fsync is retried while a signal interrupts it.
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  const bool ok = r == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// The atomic write's temporaries: ".<name>" + kTemporaryMarker + six random letters or
// digits (what mkstemp puts in place of "XXXXXX").
constexpr std::string_view kTemporaryMarker = ".granary-";
constexpr size_t kRandomChars = 6;

bool IsRandomChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Test hooks from the environment: a file name, in lower case ("" when not set).
std::string HookedName(const char* variable) {
  const char* v = std::getenv(variable);
  return v != nullptr ? Lower(v) : std::string();
}
// The file whose atomic write stops the process halfway.
const std::string& StopInWriteOf() {
  // Read once per process; later changes to the environment are not seen.
  static const std::string name = HookedName("GRANARY_TEST_STOP_IN_WRITE");
  return name;
}
// The file whose folder flush after the rename is taken as failed.
const std::string& FailFolderSyncOf() {
  static const std::string name = HookedName("GRANARY_TEST_FAIL_FOLDER_SYNC");
  return name;
}

// Loops over partial writes and retries on EINTR; a zero-byte write or any other error gives
// false.
bool WriteAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Any mode that can create or change a file ('w', 'a' or '+') counts, so that file's folder
// listing is dropped after opening.
bool WritesTo(const char* mode) {
  return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
}

}  // namespace

// A new base empties every cached listing, since resolved names may now lie elsewhere.
void SetProgramFolder(const std::string& native_dir) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.program_folder = Absolute(native_dir);
  s.listings.clear();
}

// The reference points into the shared state, so it shows later SetProgramFolder calls.
const std::string& ProgramFolder() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return ProgramFolderLocked(s);
}

void SetDeviceRoot(const std::string& native_dir) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.device_root = Absolute(native_dir);
  s.listings.clear();
}

const std::string& DeviceRoot() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return DeviceRootLocked(s);
}

bool MapPathA(std::string_view device_path, std::string* native, uint32_t flags) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  return MapLocked(s, device_path, native, flags);
}

// Keeps only the low byte of each UTF-16 unit; e.g. U+0141 becomes byte 0x41.
static std::string LowBytes(std::u16string_view w) {
  std::string out(w.size(), '\0');
  for (size_t i = 0; i < w.size(); ++i) out[i] = static_cast<char>(w[i] & 0xFF);
  return out;
}

bool MapPath(std::u16string_view device_path, std::string* native, uint32_t flags) {
  return MapPathA(LowBytes(device_path), native, flags);
}

std::FILE* OpenFileA(std::string_view device_path, const char* mode, uint32_t flags) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  std::string native;
  if (!MapLocked(s, device_path, &native, flags)) return nullptr;
  std::FILE* f = std::fopen(native.c_str(), mode);
  // The folder listing is dropped only when the open succeeded in a writing mode.
  if (f && WritesTo(mode)) ForgetFolder(s, native);
  return f;
}

std::FILE* OpenFile(std::u16string_view device_path, const char* mode, uint32_t flags) {
  return OpenFileA(LowBytes(device_path), mode, flags);
}

bool FileExists(std::u16string_view device_path) {
  std::string native;
  return MapPath(device_path, &native) && Exists(native);
}

bool CreateDirectory(std::u16string_view device_path) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  std::string native;
  if (!MapLocked(s, LowBytes(device_path), &native, MAP_DEFAULT)) return false;
  // An existing directory at that path counts as success; an existing file there fails.
  if (::mkdir(native.c_str(), 0777) == 0) {
    ForgetFolder(s, native);
    return true;
  }
  struct stat st;
  return errno == EEXIST && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::u16string_view device_path) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  std::string native;
  if (!MapLocked(s, LowBytes(device_path), &native, MAP_DEFAULT)) return false;
  bool ok = ::unlink(native.c_str()) == 0;
  // The listing is dropped even when unlink fails.
  ForgetFolder(s, native);
  return ok;
}

// E.g. "save.dat" gives ".save.dat.granary-", to which the six random characters are added.
std::string TemporaryPrefix(std::string_view file) {
  std::string prefix;
  prefix.reserve(1 + file.size() + kTemporaryMarker.size());
  prefix.push_back('.');
  prefix.append(file);
  prefix.append(kTemporaryMarker);
  return prefix;
}

// The inverse of TemporaryPrefix: ".save.dat.granary-Ab3xYz" gives "save.dat". A name lacking the
// leading dot, the marker or six letters or digits gives empty, and the length check demands at
// least one character of target name.
std::string TemporaryTarget(std::string_view name) {
  const size_t tail = kTemporaryMarker.size() + kRandomChars;
  if (name.size() < 2 + tail || name[0] != '.') return std::string();
  if (name.substr(name.size() - tail, kTemporaryMarker.size()) != kTemporaryMarker) return std::string();
  for (char c : name.substr(name.size() - kRandomChars))
    if (!IsRandomChar(c)) return std::string();
  return std::string(name.substr(1, name.size() - 1 - tail));
}

// Writes a fresh temporary beside the target, flushes it, then renames it over the target, so
// readers see either the old file or all of the new one. kFailed leaves the target as it was and
// removes the temporary; kUnconfirmed means the rename took place but the folder flush was not
// confirmed.
WriteResult WriteFileAtomicA(std::string_view device_path, const void* data, size_t size) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  std::string native;
  if (!MapLocked(s, device_path, &native, MAP_DEFAULT)) return WriteResult::kFailed;
  const size_t slash = native.rfind('/');
  const std::string file = native.substr(slash + 1);
  std::string tmpl = native.substr(0, slash + 1) + TemporaryPrefix(file) + "XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return WriteResult::kFailed;
  // The listing is out of date as soon as mkstemp has created the temporary.
  ForgetFolder(s, native);
  const char* p = static_cast<const char*>(data);
  bool ok;
  // Test hook: writes half, flushes it, then stops the process with SIGSTOP so a test can look at
  // or kill it mid-write.
  if (!StopInWriteOf().empty() && Lower(file) == StopInWriteOf()) {
    ok = WriteAll(fd, p, size / 2) && ::fsync(fd) == 0;
    ::raise(SIGSTOP);
    ok = ok && WriteAll(fd, p + size / 2, size - size / 2);
  } else {
    ok = WriteAll(fd, p, size);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  // mkstemp creates the file readable by its owner only; it gets 0644 before being renamed into
  // place.
  if (ok) ::fchmod(fd, 0644);
  if (::close(fd) != 0) ok = false;
  // An injected failure strikes after a complete, closed write, so the temporary exists and is
  // removed as on any other failure.
  if (ok && s.injected_failures > 0) {
    --s.injected_failures;
    ok = false;
  }
  if (ok && ::rename(tmpl.c_str(), native.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return WriteResult::kFailed;
  }
  // The new name is durable only once the folder itself is on disk: a power cut right after
  // the rename could otherwise bring back the old file, or neither.
  if (s.injected_sync_failures > 0) {
    --s.injected_sync_failures;
    return WriteResult::kUnconfirmed;
  }
  // The environment hook compares the file name case-insensitively, as the stop hook does.
  if (!FailFolderSyncOf().empty() && Lower(file) == FailFolderSyncOf()) return WriteResult::kUnconfirmed;
  return SyncFolderOf(native) ? WriteResult::kWritten : WriteResult::kUnconfirmed;
}

WriteResult WriteFileAtomic(std::u16string_view device_path, const void* data, size_t size) {
  return WriteFileAtomicA(LowBytes(device_path), data, size);
}

// Removes leftovers of interrupted atomic writes from one folder: only names TemporaryTarget
// recognises and whose target `ours` accepts. The names are gathered first and unlinked only after
// the listing is closed; the removed names are returned.
std::vector<std::string> RemoveStaleTemporaries(std::u16string_view device_folder,
                                                const std::function<bool(std::string_view)>& ours) {
  std::vector<std::string> removed;
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  std::string dir;
  if (!MapLocked(s, LowBytes(device_folder), &dir, MAP_DEFAULT)) return removed;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return removed;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const std::string target = TemporaryTarget(name);
    if (target.empty() || !ours(target)) continue;
    names.push_back(name);
  }
  closedir(d);
  for (const std::string& name : names) {
    const std::string path = (dir == "/" ? std::string() : dir) + "/" + name;
    struct stat st;
    // Only plain files, never what a link points to.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back(name);
  }
  // The cached listing is dropped only when something was removed.
  if (!removed.empty()) s.listings.erase(dir);
  return removed;
}

// Sets the pending count rather than adding to it; each write that reaches the check consumes one.
void InjectAtomicWriteFailures(int count) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.injected_failures = count;
}

void InjectFolderSyncFailures(int count) {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.injected_sync_failures = count;
}

// Empties every cached listing, so the next lookups read their folders from disk again.
void ForgetPathCache() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.lock);
  s.listings.clear();
}

}  // namespace plat
