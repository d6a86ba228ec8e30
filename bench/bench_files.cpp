// Reading a pack through our reader beside zlib's own inflate of the same bytes, and
// opening loose files through the case-insensitive folder source beside plain fopen.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/mem.h"
#include "platform/files.h"

namespace {

// Appends v as two bytes, low byte first; each char cast keeps only eight bits, so Put16(s,
// 0x1234) appends 0x34 then 0x12 and anything above 16 bits is dropped.
void Put16(std::string& s, uint32_t v) { s.push_back(static_cast<char>(v)); s.push_back(static_cast<char>(v >> 8)); }
// Low half first, so the whole value lands little-endian, the byte order the pack layout below is
// written in.
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF); Put16(s, v >> 16); }

// One pack member: content holds the bytes a reader must get back, payload the bytes written into
// the pack, and method tells which: 8 for a deflated payload, 0 for a plain copy.
struct Member {
  std::string name, content, payload;
  uint16_t method;
};

// Built once per process through F() and shared by every benchmark here; its directory and
// everything in it is removed on destruction.
struct Fixture {
  std::filesystem::path dir;
  std::vector<Member> members;
  std::vector<std::string> loose_names;      // as the data spells them (other case, backslashes)
  std::vector<std::string> native_names;     // as they lie on disk
  size_t total_bytes = 0;

  Fixture() {
    char tmpl[] = "/tmp/granary_bench_XXXXXX";
    dir = ::mkdtemp(tmpl);
    // About 4 MB of members: text-like and picture-like content, some stored.
    uint32_t x = 7;
    // 64 members of 65536 bytes make total_bytes 4,194,304. Odd members cycle through a sentence.
    // Even members are a ramp that rises every 64 bytes, plus a random 0 to 3 taken from the
    // linear congruential x.
    for (int i = 0; i < 64; ++i) {
      Member m;
      m.name = "gfx/Set" + std::to_string(i % 8) + "/Tile" + std::to_string(i) + ".bmp";
      std::string c(65536, '\0');
      for (size_t j = 0; j < c.size(); ++j) {
        if (i % 2) {
          c[j] = "the quick brown fox jumps over the lazy dog, 0123456789\n"[(j * 7 + i) % 55];
        } else {
          x = x * 1103515245u + 12345u;
          c[j] = static_cast<char>(((j / 64) & 0x3F) + ((x >> 28) & 3));
        }
      }
      m.content = c;
      // Members 15, 31, 47 and 63 stay stored; the other 60 are deflated.
      m.method = i % 16 == 15 ? 0 : 8;
      if (m.method == 8) {
        z_stream z{};
        // Negative window bits give raw deflate with no zlib header or trailer; the inflate
        // benchmark below decodes with the same -15.
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound is the worst-case output size, so the single Z_FINISH call below has room
        // to finish, and total_out is then the exact payload length.
        m.payload.assign(deflateBound(&z, c.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(c.data());
        z.avail_in = static_cast<uInt>(c.size());
        z.next_out = reinterpret_cast<Bytef*>(m.payload.data());
        z.avail_out = static_cast<uInt>(m.payload.size());
        deflate(&z, Z_FINISH);
        m.payload.resize(z.total_out);
        deflateEnd(&z);
      } else {
        m.payload = c;
      }
      total_bytes += c.size();
      members.push_back(std::move(m));
    }
    // s collects the pack front to back: per member a header, the name and the payload. cd
    // collects the matching directory entries, each carrying off, the offset of that member's
    // header, so a reader can seek straight to it.
    std::string s, cd;
    for (const Member& m : members) {
      // The checksum covers the uncompressed content, not the payload.
      uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size()));
      uint32_t off = static_cast<uint32_t>(s.size());
      Put32(s, 0x04034b50); Put16(s, 20); Put16(s, 0); Put16(s, m.method); Put32(s, 0); Put32(s, crc);
      Put32(s, static_cast<uint32_t>(m.payload.size())); Put32(s, static_cast<uint32_t>(m.content.size()));
      Put16(s, static_cast<uint32_t>(m.name.size())); Put16(s, 0);
      s += m.name + m.payload;
      Put32(cd, 0x02014b50); Put16(cd, 20); Put16(cd, 20); Put16(cd, 0); Put16(cd, m.method); Put32(cd, 0);
      Put32(cd, crc); Put32(cd, static_cast<uint32_t>(m.payload.size()));
      Put32(cd, static_cast<uint32_t>(m.content.size())); Put16(cd, static_cast<uint32_t>(m.name.size()));
      Put16(cd, 0); Put16(cd, 0); Put16(cd, 0); Put16(cd, 0); Put32(cd, 0); Put32(cd, off);
      cd += m.name;
    }
    // The directory starts where the last payload ends; the closing record stores this offset, the
    // entry count twice and the directory size.
    uint32_t cd_off = static_cast<uint32_t>(s.size());
    s += cd;
    Put32(s, 0x06054b50); Put32(s, 0);
    Put16(s, static_cast<uint32_t>(members.size())); Put16(s, static_cast<uint32_t>(members.size()));
    Put32(s, static_cast<uint32_t>(cd.size())); Put32(s, cd_off); Put16(s, 0);
    std::ofstream(dir / "data.zip", std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));

    // 1,000 unrelated files beside 200 the game opens, in mixed-case folders.
    std::filesystem::create_directories(dir / "Screens");
    std::filesystem::create_directories(dir / "Story" / "Maps");
    // Only the 200 below are opened; these 1,000 make the folder larger for the case-insensitive
    // source to search.
    for (int i = 0; i < 1000; ++i) std::ofstream(dir / ("other" + std::to_string(i) + ".dat")) << i;
    for (int i = 0; i < 200; ++i) {
      // Odd i go under Screens, even i under Story/Maps, always with the mixed-case ".Bmp".
      std::string native = (i % 2 ? "Screens/End" : "Story/Maps/Region") + std::to_string(i) + ".Bmp";
      std::ofstream(dir / native) << "x";
      native_names.push_back((dir / native).string());
      std::string data = native;
      // Example: i = 3 gives native "Screens/End3.Bmp". Lowering makes "screens/end3.bmp", but 3
      // is a multiple of 3, so the native spelling is restored, and odd i turns slashes into
      // backslashes: "Screens\End3.Bmp". i = 2 ends as "story/maps/region2.bmp".
      for (char& ch : data) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (i % 3 == 0) data = native;  // some spelled exactly
      for (char& ch : data)
        if (ch == '/' && i % 2) ch = '\\';
      loose_names.push_back(data);
    }
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Function-local static: the fixture is built on the first call, outside any timed loop, and torn
// down at exit.
Fixture& F() {
  static Fixture f;
  return f;
}

void BM_PackReadEveryMember(benchmark::State& state) {
  Fixture& f = F();
  // The program folder is pointed at the fixture directory before the source is mounted.
  plat::SetProgramFolder(f.dir.string());
  ZipPackSource pack;
  pack.Mount(0);
  std::vector<std::u16string> names;
  // Widened byte by byte to UTF-16, which holds because every name is ASCII.
  for (const Member& m : f.members) names.emplace_back(m.name.begin(), m.name.end());
  for (auto _ : state) {
    for (const auto& n : names) {
      uint8_t* buf = nullptr;
      uint32_t size = 0;
      // A nonzero return counts as a failure. Each loaded buffer is released with MemFree, so
      // memory stays flat across iterations.
      if (pack.LoadFile(n, &buf, &size) != 0) state.SkipWithError("member did not load");
      benchmark::DoNotOptimize(buf);
      MemFree(buf);
    }
  }
  // Counted in uncompressed bytes, as the inflate benchmark counts them, so the two rates compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.total_bytes));
}
BENCHMARK(BM_PackReadEveryMember)->Unit(benchmark::kMillisecond);

// The physical limit: zlib's raw inflate of the same compressed bytes, already in memory.
void BM_ZlibInflateSameBytes(benchmark::State& state) {
  Fixture& f = F();
  std::vector<uint8_t> out(65536 + 2);
  for (auto _ : state) {
    for (const Member& m : f.members) {
      // Stored members cost only a copy.
      if (m.method == 0) {
        std::memcpy(out.data(), m.payload.data(), m.payload.size());
        continue;
      }
      // A fresh stream per member, with the raw -15 window matching how the payloads were
      // deflated.
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.payload.data()));
      z.avail_in = static_cast<uInt>(m.payload.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      inflate(&z, Z_SYNC_FLUSH);
      inflateEnd(&z);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.total_bytes));
}
BENCHMARK(BM_ZlibInflateSameBytes)->Unit(benchmark::kMillisecond);

void BM_FolderSourceOpen(benchmark::State& state) {
  Fixture& f = F();
  plat::SetProgramFolder(f.dir.string());
  FolderSource folder;
  std::vector<std::u16string> names;
  // The data spellings, lower-cased or with backslashes, so each open has to resolve case and
  // separators to the name on disk.
  for (const auto& n : f.loose_names) names.emplace_back(n.begin(), n.end());
  for (auto _ : state) {
    for (const auto& n : names) {
      FileHandle* h = nullptr;
      if (folder.OpenStream(n, &h) != 0) state.SkipWithError("loose file did not open");
      folder.Close(h);
    }
  }
  // Items are opens: 200 per iteration.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_FolderSourceOpen)->Unit(benchmark::kMicrosecond);

void BM_PlainFopen(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    // Exact native paths, so the C library does no name matching; this gives the floor for the
    // folder source's opens.
    for (const auto& n : f.native_names) {
      std::FILE* fp = std::fopen(n.c_str(), "rb");
      if (!fp) state.SkipWithError("fopen failed");
      // The same size query the folder source makes.
      std::fseek(fp, 0, SEEK_END);
      benchmark::DoNotOptimize(std::ftell(fp));
      std::fseek(fp, 0, SEEK_SET);
      std::fclose(fp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.native_names.size()));
}
BENCHMARK(BM_PlainFopen)->Unit(benchmark::kMicrosecond);

// A miss (the folder is asked first for every pack file) costs no directory scan.
void BM_FolderSourceMiss(benchmark::State& state) {
  Fixture& f = F();
  plat::SetProgramFolder(f.dir.string());
  FolderSource folder;
  std::vector<std::u16string> names;
  // These names exist only inside data.zip, not as loose files, so every OpenStream here misses.
  for (const Member& m : f.members) names.emplace_back(m.name.begin(), m.name.end());
  for (auto _ : state) {
    for (const auto& n : names) {
      FileHandle* h = nullptr;
      benchmark::DoNotOptimize(folder.OpenStream(n, &h));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_FolderSourceMiss)->Unit(benchmark::kMicrosecond);

}  // namespace
