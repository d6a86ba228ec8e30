/*
 * Writes records as a little-endian byte stream and reads them back. In write mode, OpenWrite
 * starts a buffer with the magic byte, the Write calls append to it, and Close stores it through
 * StoryWriteFile, or TakeBuffer hands it over. In read mode, OpenRead or OpenReadBytes checks the
 * magic byte, and every Read consumes from pos_ through bounds checks. The first failure is
 * latched, after which reads return zeros or null. Field names are accepted but never stored.
 */
#include "story/archive.h"

#include <cstring>

#include "core/mem.h"
#include "story/story_io.h"

RecordArchive::~RecordArchive() { Reset(); }

void RecordArchive::Reset() {
  mode_ = Mode::Closed;
  failed_ = false;
  data_.clear();
  // Frees the read data, not just its contents.
  data_.shrink_to_fit();
  pos_ = 0;
  buffer_.clear();
  path_.clear();
  error_.clear();
}

void RecordArchive::Fail(const char* why) {
  // Keeps the first message: later failures only set the flag.
  if (!failed_ || error_.empty()) {
    if (error_.empty()) error_ = why ? why : "malformed data";
  }
  failed_ = true;
}

int RecordArchive::OpenWrite(const char* path) {
  Reset();
  mode_ = Mode::Write;
  path_ = path ? path : "";
  buffer_.reserve(4096);
  WriteU8("magic", kMagic);
  return 1;
}

bool RecordArchive::Close() {
  bool ok = true;
  // Only write mode touches the file; closing a reader or a closed archive returns true.
  if (mode_ == Mode::Write) ok = StoryWriteFile(path_, buffer_.data(), buffer_.size()) == plat::WriteResult::kWritten;
  Reset();
  return ok;
}

std::vector<uint8_t> RecordArchive::TakeBuffer() {
  // Reset afterwards leaves the archive closed, so a later Close writes nothing.
  std::vector<uint8_t> out = std::move(buffer_);
  Reset();
  return out;
}

void RecordArchive::Append(const void* bytes, size_t n) {
  // Write calls on a reader or a closed archive are silently ignored.
  if (mode_ != Mode::Write || n == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  buffer_.insert(buffer_.end(), p, p + n);
}

void RecordArchive::BeginRecord(const char*, uint8_t field_count) { WriteU8(nullptr, field_count); }

void RecordArchive::WriteString(const char*, const char* text) {
  if (!text) {
    WriteU16(nullptr, 0);
    return;
  }
  // The length counts the terminator: "abc" is written as 04 00 'a' 'b' 'c' 00. A null text is
  // written as length 0, which ReadString turns back into null.
  size_t len = std::strlen(text) + 1;
  if (len > 0xFFFF) len = 0xFFFF;  // the length field is 16 bits; longer texts are cut
  WriteU16(nullptr, static_cast<uint16_t>(len));
  Append(text, len - 1);
  WriteU8(nullptr, 0);
}

void RecordArchive::WriteU8(const char*, uint8_t value) { Append(&value, 1); }

void RecordArchive::WriteU16(const char*, uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Append(b, 2);
}

void RecordArchive::WriteU32(const char*, uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Append(b, 4);
}

void RecordArchive::WriteCount(const char* name, uint16_t count) { WriteU16(name, count); }

void RecordArchive::WriteTag(const char* name) { WriteString(nullptr, name ? name : ""); }

void RecordArchive::WriteBlob(const char*, uint32_t size, const void* data) {
  WriteU32(nullptr, size);
  if (size && data) Append(data, size);
}

int RecordArchive::OpenRead(const char* path) {
  Reset();
  std::vector<uint8_t> bytes;
  if (!path || !StoryReadFile(path, bytes)) return 0;
  if (!OpenReadBytes(std::move(bytes))) return 0;
  path_ = path;
  return 1;
}

int RecordArchive::OpenReadBytes(const uint8_t* data, size_t size) {
  return OpenReadBytes(std::vector<uint8_t>(data, data + size));
}

int RecordArchive::OpenReadBytes(std::vector<uint8_t> bytes) {
  Reset();
  // An empty input or a wrong first byte leaves the archive closed.
  if (bytes.empty() || bytes[0] != kMagic) return 0;
  data_ = std::move(bytes);
  pos_ = 1;
  mode_ = Mode::Read;
  return 1;
}

bool RecordArchive::Take(void* out, size_t n) {
  // Compares the bytes left instead of pos_ + n, so the test cannot overflow. On failure the
  // output is zeroed; a ReadU32 with 3 bytes left returns 0.
  if (failed_ || mode_ != Mode::Read || data_.size() - pos_ < n) {
    Fail("the file ends early");
    std::memset(out, 0, n);
    return false;
  }
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

uint8_t RecordArchive::BeginRecordRead(const char* name) { return ReadU8(name); }

uint8_t RecordArchive::ReadU8(const char*) {
  uint8_t v;
  Take(&v, 1);
  return v;
}

uint16_t RecordArchive::ReadU16(const char*) {
  uint8_t b[2];
  Take(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t RecordArchive::ReadU32(const char*) {
  uint8_t b[4];
  Take(b, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t RecordArchive::ReadCount(const char* name) { return ReadU16(name); }

char* RecordArchive::ReadString(const char* name) {
  uint16_t len = ReadU16(name);
  if (len == 0 || failed_) return nullptr;
  if (data_.size() - pos_ < len) {
    Fail("a string runs past the end of the file");
    return nullptr;
  }
  // Copies len bytes, which include the written terminator, and adds one more zero. The caller
  // owns the MemAlloc block.
  char* text = static_cast<char*>(MemAlloc(static_cast<size_t>(len) + 1));
  std::memcpy(text, data_.data() + pos_, len);
  text[len] = 0;
  pos_ += len;
  return text;
}

void RecordArchive::ReadTag(const char* name) {
  uint16_t len = ReadU16(name);
  if (failed_) return;
  if (data_.size() - pos_ < len) {
    Fail("a tag runs past the end of the file");
    return;
  }
  pos_ += len;
}

uint8_t* RecordArchive::ReadBlob(const char* name, uint32_t* size) {
  uint32_t n = ReadU32(name);
  // The size stays 0 for an empty or failed blob.
  if (size) *size = 0;
  if (n == 0 || failed_) return nullptr;
  if (data_.size() - pos_ < n) {
    Fail("a blob runs past the end of the file");
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(n));
  std::memcpy(block, data_.data() + pos_, n);
  pos_ += n;
  if (size) *size = n;
  return block;
}
