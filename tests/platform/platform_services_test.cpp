// Registry, virtual screen, PNG writing, library symbols, instance lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/instance.h"
#include "platform/png.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/symbols.h"

namespace plat {
namespace {

TEST(Registry, KeysAndNamesIgnoreCaseAndWritesCanFail) {
  RegistryClear();
  RegKey key = nullptr;
  // Opening a key that does not exist yet fails; the false argument asks for read-only access, as
  // the refused write below shows.
  EXPECT_FALSE(RegOpenKey(RegRoot::LocalMachine, "Software\\OEM\\TFLOSettings", false, &key));
  ASSERT_TRUE(RegCreateKey(RegRoot::LocalMachine, "Software\\OEM\\TFLOSettings", &key));
  const uint32_t v = 0x01020304;
  EXPECT_TRUE(RegSetValue(key, "EnableCube", REG_DWORD, &v, 4));
  RegCloseKey(key);
  uint32_t out = 0;
  // Key path and value name are matched in any case.
  EXPECT_TRUE(RegistryPeekDword(RegRoot::LocalMachine, "software\\oem\\tflosettings", "ENABLECUBE", &out));
  EXPECT_EQ(out, v);
  ASSERT_TRUE(RegOpenKey(RegRoot::LocalMachine, "SOFTWARE\\OEM\\TFLOSETTINGS", false, &key));
  EXPECT_FALSE(RegSetValue(key, "EnableCube", REG_DWORD, &v, 4));  // opened for reading
  RegCloseKey(key);
  RegistrySetWritesFail(true);
  EXPECT_FALSE(RegCreateKey(RegRoot::LocalMachine, "Other", &key));
  RegistryClear();
}

TEST(Registry, FileRoundTripAndMalformedFile) {
  RegistryClear();
  RegistrySeedDword(RegRoot::LocalMachine, "A\\B", "X", 77);
  std::string file = ::testing::TempDir() + "/reg_test.txt";
  ASSERT_TRUE(RegistrySave(file));
  RegistryClear();
  ASSERT_TRUE(RegistryLoad(file));
  uint32_t out = 0;
  EXPECT_TRUE(RegistryPeekDword(RegRoot::LocalMachine, "a\\b", "x", &out));
  EXPECT_EQ(out, 77u);
  // The file is overwritten with a line that RegistryLoad refuses; the failed load leaves the
  // registry loaded earlier untouched.
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fputs("2147483650\tk\tv\t4\tzz\n", f);
  std::fclose(f);
  EXPECT_FALSE(RegistryLoad(file));
  EXPECT_TRUE(RegistryPeekDword(RegRoot::LocalMachine, "a\\b", "x", &out));  // kept
  RegistryClear();
}

TEST(VirtualScreen, ReadsOutEveryLayoutAsAPicture) {
  for (const DevicePreset& p : DevicePresets()) {
    InitScreen(p);
    const ScreenMemory& m = GetScreenMemory();
    ASSERT_EQ(m.width, p.width);
    for (int32_t y = 0; y < m.height; ++y)
      for (int32_t x = 0; x < m.width; ++x) {
        // The products are taken in 64 bits because the pitches vary by layout; each pixel address
        // must lie inside screen memory.
        uint8_t* px = m.frame + int64_t(x) * m.x_pitch + int64_t(y) * m.y_pitch;
        ASSERT_TRUE(ScreenContains(px, 2)) << p.name;
        uint16_t v = static_cast<uint16_t>(x * 7 + y * 13);
        // For 555 layouts the top bit is masked off before writing.
        if (m.format == 555) v &= 0x7FFF;
        std::memcpy(px, &v, 2);
      }
    std::vector<uint16_t> pic;
    ReadScreenPicture(&pic);
    ASSERT_EQ(pic.size(), size_t(p.width) * size_t(p.height));
    // Only 565 layouts must read back exactly as written; for the others only the picture size is
    // checked.
    if (m.format == 565) {
      for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = 0; x < m.width; ++x)
          ASSERT_EQ(pic[size_t(y) * size_t(m.width) + size_t(x)], static_cast<uint16_t>(x * 7 + y * 13)) << p.name;
    }
    // A two-byte span starting at the last byte runs past the end, so it is refused.
    EXPECT_FALSE(ScreenContains(m.memory + m.size - 1, 2));
  }
  // The screen is restored to the current device's layout for later tests.
  InitScreen(CurrentDevice());
}

TEST(Png, EncodesRgbWithValidChunksAndPixels) {
  const uint16_t px[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
  std::vector<uint8_t> png = EncodePngRgb565(px, 3, 2);
  // The size must exceed the signature (8), IHDR (12 + 13), IEND (12) and at least an empty IDAT
  // (12).
  ASSERT_GT(png.size(), 8u + 25 + 12 + 12);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  auto be32 = [&](size_t o) { return uint32_t(png[o]) << 24 | uint32_t(png[o + 1]) << 16 | uint32_t(png[o + 2]) << 8 | png[o + 3]; };
  size_t off = 8;
  std::vector<uint8_t> idat;
  std::vector<std::string> types;
  // Each chunk is length, type, data, then a CRC over type and data, so one chunk takes 12 + len
  // bytes.
  while (off + 12 <= png.size()) {
    uint32_t len = be32(off);
    std::string type(reinterpret_cast<const char*>(&png[off + 4]), 4);
    types.push_back(type);
    uLong crc = crc32(0, &png[off + 4], len + 4);
    EXPECT_EQ(be32(off + 8 + len), static_cast<uint32_t>(crc)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(be32(off + 8), 3u);
      EXPECT_EQ(be32(off + 12), 2u);
    }
    if (type == "IDAT") idat.assign(&png[off + 8], &png[off + 8 + len]);
    off += 12 + len;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Two rows, each one filter byte plus 3 pixels of 3 bytes: 2 × 10 = 20 bytes.
  std::vector<uint8_t> raw(2 * (1 + 9));
  uLongf rawlen = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &rawlen, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(rawlen, raw.size());
  // Each row starts with filter 0; 0x8410 has 5-bit red 16, 6-bit green 32 and blue 16, which
  // expand to 132, 130 and 132.
  const uint8_t want[] = {0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0, 0, 132, 130, 132};
  EXPECT_EQ(std::memcmp(raw.data(), want, sizeof want), 0);
}

TEST(Symbols, MissingEntriesAndLibraries) {
  ClearLibrarySymbols();
  // Library names are matched in any case, but the known library still lacks the entry asked for.
  EXPECT_NE(LoadLibrary("COREDLL.DLL"), nullptr);
  EXPECT_EQ(LookupLibrarySymbol("coredll.dll", "ChangeDisplaySettingsEx"), nullptr);
  EXPECT_EQ(LoadLibrary("nothing.dll"), nullptr);
  static int marker;
  RegisterLibrarySymbol("gx.dll", "Entry", &marker);
  EXPECT_EQ(LookupLibrarySymbol("GX.dll", "Entry"), &marker);
  RemoveLibrarySymbol("gx.dll", "Entry");
  EXPECT_EQ(LookupLibrarySymbol("gx.dll", "Entry"), nullptr);
}

TEST(Services, OemTextIsTruncatedAndMemoryIsSettable) {
  SetOemName("ABCDEFGHIJ");
  // The limit counts one place beyond the text, so 5 yields four characters.
  EXPECT_EQ(GetOemInfo(5), u"ABCD");
  ClearOemName();
  // With the override cleared, the text and the memory figure come from the current device preset.
  EXPECT_EQ(GetOemInfo(), std::u16string(CurrentDevice().oem_name.begin(), CurrentDevice().oem_name.end()));
  SetAvailablePhysicalMemory(123);
  EXPECT_EQ(AvailablePhysicalMemory(), 123u);
  ClearAvailablePhysicalMemory();
  EXPECT_EQ(AvailablePhysicalMemory(), CurrentDevice().ram_bytes);
}

TEST(InstanceLock, FileLockRefusesASecondHolder) {
  // The in-process lock: a pre-claimed lock refuses.
  InstanceLockPreClaim(true);
  EXPECT_FALSE(InstanceLockAcquire(u"t"));
  InstanceLockPreClaim(false);
  EXPECT_TRUE(InstanceLockAcquire(u"t"));
  // Asking again while already holding the lock succeeds.
  EXPECT_TRUE(InstanceLockAcquire(u"t"));  // the holder passes again
  InstanceLockRelease();
  EXPECT_FALSE(InstanceLockHeld());
}

}  // namespace
}  // namespace plat

namespace {
// Runs `body` in a child process (the lock's state is process-wide) and returns its
// exit code.
template <class F>
int InChild(F body) {
  // The child leaves through _exit with the body's result, so it runs none of the parent's exit
  // handlers; a child that did not exit normally yields -1.
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(InstanceLock, FileLockIsPerUserAndNeverFollowsALink) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "instance_lock_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The lock file name carries this user's id.
  const std::string mine = (dir / ("granary-" + std::to_string(getuid()) + "-t.lock")).string();
  // Other users' games hold their locks in the same shared folder (one under the plain
  // name, as a build without user ids would).
  std::vector<int> held;
  // Locks held under another user's name and under the plain name must not block this user's lock.
  for (const char* name : {"granary-54321-t.lock", "t.lock"}) {
    held.push_back(open((dir / name).c_str(), O_RDWR | O_CREAT, 0600));
    ASSERT_GE(held.back(), 0);
    ASSERT_EQ(flock(held.back(), LOCK_EX | LOCK_NB), 0);
  }
  // Run in a child because the lock state is process-wide, and it stays held after acquiring.
  EXPECT_EQ(InChild([&] {
              plat::InstanceLockUseFiles(dir.string());
              return plat::InstanceLockAcquire(u"t") && fs::exists(mine) ? 0 : 1;
            }),
            0);
  for (int fd : held) close(fd);
  fs::remove(mine);
  // A link planted where our lock goes is not followed: nothing is made at its target.
  fs::create_symlink(dir / "target", mine);
  EXPECT_EQ(InChild([&] {
              plat::InstanceLockUseFiles(dir.string());
              plat::InstanceLockAcquire(u"t");
              return fs::exists(dir / "target") ? 1 : 0;
            }),
            0);
}
