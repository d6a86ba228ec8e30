/*
 * Turns SIGSEGV, SIGBUS, SIGFPE and SIGILL into a logged exit. Crash_InstallHandlers resolves both
 * crash-file paths into static buffers and installs OnFault on a static alternate stack. OnFault
 * maps the signal to a fixed code, prefers the context's program counter as the address, and hands
 * both to Crash_HandleFault. That function logs a line, adds a report block when the fault came
 * inside the window procedure, shows a message box and exits with 2. Files are appended with raw
 * open and write, and a path that did not resolve stays empty and is skipped.
 */
#include "frame/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/text.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

char g_logPath[4096];
char g_reportPath[4096];

void AppendText(const char* path, const char* text) {
  if (!path[0]) return;
  // Each call opens, appends and closes, so nothing stays open between writes. A partial write is
  // continued, and an error stops it.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return;  // a file that cannot be opened is skipped
  size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = ::write(fd, text, n);
    if (w <= 0) break;
    text += w;
    n -= size_t(w);
  }
  ::close(fd);
}

void Resolve(std::u16string_view device_path, char* out, size_t size) {
  std::string native;
  out[0] = 0;
  // The native path is copied only if it fits with its terminator; otherwise out stays empty and
  // AppendText skips it.
  if (plat::MapPath(device_path, &native) && native.size() < size) std::memcpy(out, native.c_str(), native.size() + 1);
}

[[maybe_unused]] uint32_t CodeFor(int sig, const siginfo_t* info) {
  switch (sig) {
    case SIGFPE: return info && info->si_code == FPE_INTDIV ? 0xC0000094u : 0xC0000090u;
    case SIGILL: return 0xC000001Du;
    case SIGSEGV:
    case SIGBUS: return 0xC0000005u;
    default: return uint32_t(sig);
  }
}

[[maybe_unused]] void OnFault(int sig, siginfo_t* info, void* context) {
  // A second fault while this one is handled exits at once with 2 instead of re-entering.
  static volatile sig_atomic_t busy = 0;
  if (busy) _exit(2);  // a fault while handling one
  busy = 1;
  // si_addr is the faulting data address. Where the context's program counter is known, it
  // replaces it.
  uintptr_t address = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
#if defined(__x86_64__)
  if (context) address = uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (context) address = uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
  Crash_HandleFault(CodeFor(sig, info), address, context);
}

}  // namespace

int32_t LogException(uint32_t code, uintptr_t address, const void* context) {
  // Paths are resolved here if the handlers were never installed.
  if (!g_logPath[0]) Crash_PreparePaths();
  char line[96];
  std::snprintf(line, sizeof line, "At 0x%08llx: Exception 0x%08x\n", static_cast<unsigned long long>(address),
                code);
  AppendText(g_logPath, line);
  return 1;
}

void FormatCrashReport(char* out, uint32_t size, const char* build_date, const int32_t t[6]) {
  char dashes[55];
  std::memset(dashes, '-', 54);
  dashes[54] = 0;
  // The %d fields are unpadded, so hour 9, minute 7, second 2 print as 9:7:2; snprintf cuts the
  // block to size.
  std::snprintf(out, size,
                "\nBuild '%s' crashed at: %d.%d.%d. %d:%d:%d\n\nProfile stack:\n"
                "-- Unavailable --\n"
                "\ncall addresses\n"
                "-- Unavailable --\n"
                "\n%s\n",
                build_date, t[0], t[1], t[2], t[3], t[4], t[5], dashes);
}

void WriteCrashReport() {
  if (!g_reportPath[0]) Crash_PreparePaths();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const int32_t t[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  char block[512];
  FormatCrashReport(block, sizeof block, __DATE__, t);
  AppendText(g_reportPath, block);
}

void Crash_PreparePaths() {
  // The device root may not exist yet on a fresh host.
  ::mkdir(plat::DeviceRoot().c_str(), 0755);
  Resolve(u"\\crash.txt", g_logPath, sizeof g_logPath);
  Resolve(MakeAppPath(u"crash.txt"), g_reportPath, sizeof g_reportPath);
}

void Crash_HandleFault(uint32_t code, uintptr_t address, const void* context) {
  // Read before logging, this decides whether the report block is written; both branches then exit
  // with 2.
  const bool in_window_procedure = plat::InWindowProcedure();
  LogException(code, address, context);
  if (in_window_procedure) {
    WriteCrashReport();
    plat::MessageBox(u"Exception occured\nCallstack dumped to \\crash.txt", u"Dunmar 'Iron Meadow'",
                     plat::MB_ICONEXCLAMATION_);
  } else {
    plat::MessageBox(u"Exception occured.\nCallstack dumped to \\crash.txt", u"Dunmar 'Iron Meadow'",
                     plat::MB_ICONEXCLAMATION_);
  }
  plat::Exit(2);
}

bool Crash_InstallHandlers() {
#if defined(GRANARY_SANITIZE)
  return false;
#else
  Crash_PreparePaths();
  static char alt_stack[64 * 1024];  // so a stack overflow is reported too
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = &OnFault;
  // SA_SIGINFO gives OnFault the siginfo and context it reads, and SA_ONSTACK switches it to
  // alt_stack.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
  return true;
#endif
}
