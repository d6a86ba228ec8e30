// The record archive: the one binary container of the story files, region files and save
// games. The magic byte '#' is followed by typed values (bytes, 16- and 32-bit numbers,
// strings, counts, tags, blobs), little-endian, with no padding and nothing that names a
// field; readers call the same operations in the same order as the writer.
//
// Reading works on the whole file held in memory through one bounded cursor. Any read past
// the end, or a string or blob longer than what is left, sets a sticky error: from then on
// every read gives 0 / null and Failed() stays true. Each caller decides what an error
// means (fatal for "story.rpg" and region files, skip for a side file, reject for a save).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RecordArchive {
 public:
  static constexpr uint8_t kMagic = 0x23;

  RecordArchive() = default;
  ~RecordArchive();
  RecordArchive(const RecordArchive&) = delete;
  RecordArchive& operator=(const RecordArchive&) = delete;

  // --- writing -------------------------------------------------------------------------
  // Starts a file at `path` (relative to the program folder; nothing is written before
  // Close). Appends the magic byte. Result 1.
  int OpenWrite(const char* path);
  // Write mode: hands the whole buffer to the atomic write; true when the file was
  // replaced. Read mode: releases the file. The archive is closed afterwards.
  bool Close();
  void BeginRecord(const char* name, uint8_t field_count);
  void EndRecord(const char* /*name*/) {}
  void WriteString(const char* name, const char* text);
  void WriteU8(const char* name, uint8_t value);
  void WriteU16(const char* name, uint16_t value);
  void WriteU32(const char* name, uint32_t value);
  void WriteCount(const char* name, uint16_t count);
  void WriteTag(const char* name);
  void WriteBlob(const char* name, uint32_t size, const void* data);
  // The bytes written so far (write mode), magic byte included.
  const std::vector<uint8_t>& Buffer() const { return buffer_; }
  // Takes the written bytes without writing a file; the archive is closed afterwards.
  std::vector<uint8_t> TakeBuffer();

  // --- reading -------------------------------------------------------------------------
  // Opens a file through the file system. 1 when it opened and begins with the magic
  // byte; 0 otherwise (nothing stays open, the object can be opened again at once).
  int OpenRead(const char* path);
  // The same over bytes in memory (copied).
  int OpenReadBytes(const uint8_t* data, size_t size);
  int OpenReadBytes(std::vector<uint8_t> bytes);

  uint8_t BeginRecordRead(const char* name);
  void EndRecordRead(const char* /*name*/) {}
  // L = 0 gives null; otherwise a new MemAlloc block (caller frees with MemFree) holding the
  // stored text, always NUL-terminated even when the stored bytes are not.
  char* ReadString(const char* name);
  uint8_t ReadU8(const char* name);
  uint16_t ReadU16(const char* name);
  uint32_t ReadU32(const char* name);
  uint32_t ReadU32Alt(const char* name) { return ReadU32(name); }
  uint16_t ReadCount(const char* name);
  // Skips a tag whatever its text.
  void ReadTag(const char* name);
  // Size 0 gives null data; otherwise a new MemAlloc block owned by the caller.
  uint8_t* ReadBlob(const char* name, uint32_t* size);

  // True once any read ran past the end of the file (sticky until the next open).
  bool Failed() const { return failed_; }
  // Marks the file as malformed (for checks made by record readers); the first reason
  // given is kept.
  void Fail(const char* why = nullptr);
  // Why the file is malformed ("" while it is not).
  const std::string& Error() const { return error_; }
  size_t Remaining() const { return failed_ ? 0 : data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  size_t Position() const { return pos_; }
  bool IsOpen() const { return mode_ != Mode::Closed; }
  const std::string& Path() const { return path_; }

  // The StoryWorld into which record readers register what they read.
  void* context = nullptr;

 private:
  enum class Mode : uint8_t { Closed, Write, Read };
  void Append(const void* bytes, size_t n);
  bool Take(void* out, size_t n);
  void Reset();

  Mode mode_ = Mode::Closed;
  bool failed_ = false;
  std::vector<uint8_t> data_;    // read mode: the whole file
  size_t pos_ = 0;
  std::vector<uint8_t> buffer_;  // write mode
  std::string path_;
  std::string error_;
};
