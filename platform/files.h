// The device's files on the host: every open, create and exists check goes through one
// path mapper.
//
// A device path is UTF-16 (narrowed by the low byte) with "\\" or "/" separators:
// - a relative name lies in the program folder;
// - an absolute name inside the program folder (as MakeAppPath builds them) stays there;
// - any other name rooted at "\\" or "/" ("\\crash.txt", "/Windows/touch.dll") lies in
//   the device-root folder of the virtual device, which is never the program folder.
// Each component is matched against its folder's listing: the exact name first, then
// ignoring ASCII case. Listings are cached and refreshed after our own writes.
// A name holding a ".." component is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The folder of the running executable.
std::string ExecutableFolder();
// The program folder (native absolute path). Default: the executable's folder.
void SetProgramFolder(const std::string& native_dir);
const std::string& ProgramFolder();
// The virtual device's root folder. Default: "<program folder>/.device_root".
void SetDeviceRoot(const std::string& native_dir);
const std::string& DeviceRoot();

enum MapFlags : uint32_t {
  MAP_DEFAULT = 0,
  // The name comes from data: refuse absolute names outside the program folder.
  MAP_DATA = 1,
};

// Maps a device path to an existing native path (case-insensitive per component).
// For a name that does not exist yet, the folders are resolved and the last component
// kept as given. False when the name is refused (".."; outside with MAP_DATA) or a folder
// on the way does not exist.
bool MapPath(std::u16string_view device_path, std::string* native, uint32_t flags = MAP_DEFAULT);
bool MapPathA(std::string_view device_path, std::string* native, uint32_t flags = MAP_DEFAULT);

// fopen through the mapper (modes as fopen). Null when refused or failed. Opening
// for writing refreshes the folder's cached listing.
std::FILE* OpenFile(std::u16string_view device_path, const char* mode, uint32_t flags = MAP_DEFAULT);
std::FILE* OpenFileA(std::string_view device_path, const char* mode, uint32_t flags = MAP_DEFAULT);
bool FileExists(std::u16string_view device_path);
// Creates one folder (its parent must exist). True when created or already there.
bool CreateDirectory(std::u16string_view device_path);
bool DeleteFile(std::u16string_view device_path);

// What a whole-file write achieved.
enum class WriteResult {
  kWritten,      // the new file is in place and the system confirmed it is on disk
  kUnconfirmed,  // the new file is in place, but flushing its folder failed: the system did
                 // not confirm that the new name is on disk, so a power cut could still undo it
  kFailed,       // nothing was replaced: the old file is as it was
};

// The one whole-file write: a temporary file in the same folder, written, flushed and
// renamed over the old one, then the folder flushed so the new name lasts. The temporary
// is named ".<name>.granary-XXXXXX" (a leading dot, the file's own name, the marker
// ".granary-" and six random letters or digits), a name nobody gives a file of their own.
WriteResult WriteFileAtomic(std::u16string_view device_path, const void* data, size_t size);
WriteResult WriteFileAtomicA(std::string_view device_path, const void* data, size_t size);

// For `file`, the name the atomic write gives its temporaries without the random part
// (".save1.dat.granary-"); `name` is a temporary's name when it is that plus six letters
// or digits. `TemporaryTarget` gives the file a temporary was for, or "" when `name` is none.
std::string TemporaryPrefix(std::string_view file);
std::string TemporaryTarget(std::string_view name);

// What an atomic write that was cut off (a kill, a power cut) left behind: removes the plain
// files of a folder whose names are temporaries of the atomic write (above) for a file that
// `ours` accepts. Nothing else is touched, in particular no name of the older form
// "<name>.XXXXXX", which cannot be told from a file someone named so; a missing folder holds
// nothing. The names removed.
std::vector<std::string> RemoveStaleTemporaries(std::u16string_view device_folder,
                                                const std::function<bool(std::string_view)>& ours);

// Test hooks: the next `count` atomic writes fail after writing the temporary file and
// before the rename; the next `count` flushes of a folder after a rename fail (the write then
// gives kUnconfirmed); forget every cached listing (after files were changed behind our back).
// With the environment variable GRANARY_TEST_STOP_IN_WRITE set to a file name, an atomic
// write of a file of that name stops the process (SIGSTOP) when half of its temporary is
// written, so that a test can kill the program in the middle of that write; with
// GRANARY_TEST_FAIL_FOLDER_SYNC set to a file name, every atomic write of a file of that name
// takes the flush of its folder as failed (and gives kUnconfirmed).
void InjectAtomicWriteFailures(int count);
void InjectFolderSyncFailures(int count);
void ForgetPathCache();

}  // namespace plat
