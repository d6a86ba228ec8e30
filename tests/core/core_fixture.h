// Shared helpers of the core tests: a temporary program folder and device root, and
// little-endian byte builders for fixtures written from the file layouts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"

namespace coretest {

inline void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

inline void WriteNative(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadNative(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh program folder and device root under the test program's scratch folder.
class TempFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "granary_core_XXXXXX";
    char* d = ::mkdtemp(tmpl.data());
    ASSERT_NE(d, nullptr);
    base_ = d;
    program_ = base_ / "prog";
    device_ = base_ / "device";
    std::filesystem::create_directories(program_);
    std::filesystem::create_directories(device_);
    plat::SetProgramFolder(program_.string());
    plat::SetDeviceRoot(device_.string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(base_, ec);
    plat::ForgetPathCache();
  }
  std::filesystem::path base_, program_, device_;
};

}  // namespace coretest
