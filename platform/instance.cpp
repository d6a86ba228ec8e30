#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/services.h"

namespace plat {

namespace {
struct Lock {
  bool use_files = false;
  std::string folder;
  bool pre_claimed = false;
  bool held = false;
  std::u16string name;
  int fd = -1;
  int listen_fd = -1;
  std::thread listener;
  std::atomic<InstanceSignalHandler> handler{nullptr};
};
Lock& L() {
  static Lock* l = new Lock;
  return *l;
}

// Letters and digits of the name; anything else becomes '_'.
std::string Sanitise(const std::u16string& name) {
  std::string out;
  for (char16_t c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out.push_back(ok ? static_cast<char>(c) : '_');
  }
  return out.empty() ? std::string("granary") : out;
}

// Abstract socket address (no file) private to this user, name and lock folder: only
// the instance that holds this very lock answers (runs with another lock folder, such as
// tests, keep to themselves).
socklen_t SocketAddress(const Lock& l, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  uint64_t folder = 1469598103934665603ull;  // FNV-1a of the folder's path
  for (unsigned char c : l.folder) folder = (folder ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(folder));
  std::string id = "granary-" + std::to_string(getuid()) + "-" + hex + "-" + Sanitise(l.name);
  if (id.size() > sizeof(addr->sun_path) - 2) id.resize(sizeof(addr->sun_path) - 2);
  std::memcpy(addr->sun_path + 1, id.data(), id.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + id.size());
}

void StartListener(Lock& l) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    DebugOutput(std::string("Instance lock: no wake-up listener (") + std::strerror(errno) + ")\n");
    return;
  }
  sockaddr_un addr;
  socklen_t len = SocketAddress(l, &addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    DebugOutput(std::string("Instance lock: no wake-up listener (") + std::strerror(errno) +
                "); a second start cannot bring this window to the front\n");
    close(fd);
    return;
  }
  l.listen_fd = fd;
  l.listener = std::thread([fd, &l] {
    for (;;) {
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;  // closed by release
      char byte = 0;
      ssize_t n = read(c, &byte, 1);
      close(c);
      if (n == 1 && byte == 'A') {
        if (InstanceSignalHandler h = l.handler.load()) h();
      }
    }
  });
}
}  // namespace

bool InstanceLockAcquire(const std::u16string& name) {
  Lock& l = L();
  if (l.held) return l.name == name;
  if (!l.use_files) {
    if (l.pre_claimed) return false;
    l.held = true;
    l.name = name;
    return true;
  }
  // The lock is the user's own: its name carries the user id (the folder may be shared,
  // like /tmp), it is never followed through a link, and a file that someone else owns
  // is not taken for ours.
  std::string path = l.folder + "/granary-" + std::to_string(getuid()) + "-" + Sanitise(name) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != getuid())) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return true;  // no lock can be kept: run rather than refuse to start
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    l.name = name;  // whom InstanceSignalHolder tells
    return false;
  }
  l.fd = fd;
  l.held = true;
  l.name = name;
  StartListener(l);
  return true;
}

void InstanceLockRelease() {
  Lock& l = L();
  if (!l.held) return;
  l.held = false;
  if (l.listen_fd >= 0) {
    shutdown(l.listen_fd, SHUT_RDWR);
    close(l.listen_fd);
    l.listen_fd = -1;
  }
  if (l.listener.joinable()) l.listener.join();
  if (l.fd >= 0) {
    flock(l.fd, LOCK_UN);
    close(l.fd);
    l.fd = -1;
  }
}

bool InstanceLockHeld() { return L().held; }

void InstanceLockUseFiles(const std::string& folder) {
  L().use_files = true;
  L().folder = folder;
}

void InstanceLockPreClaim(bool claimed) { L().pre_claimed = claimed; }

bool InstanceSignalHolder() {
  Lock& l = L();
  if (!l.use_files) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t len = SocketAddress(l, &addr);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && write(fd, "A", 1) == 1;
  close(fd);
  return ok;
}

void InstanceSetSignalHandler(InstanceSignalHandler handler) { L().handler = handler; }

}  // namespace plat
