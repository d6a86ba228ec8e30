// Libraries and their entry points looked up by name, so that a missing entry makes the
// caller take its fallback. Back-ends and subsystems register the entries they offer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

struct Library;
// Null when the library is unknown. "coredll.dll" always loads; others once any entry
// was registered for them.
Library* LoadLibrary(const std::string& name);
void FreeLibrary(Library* lib);
void* GetProcAddress(Library* lib, const std::string& name);
// Shortcut: library and entry in one call.
void* LookupLibrarySymbol(const std::string& lib, const std::string& name);

void RegisterLibrarySymbol(const std::string& lib, const std::string& name, void* entry);
void RemoveLibrarySymbol(const std::string& lib, const std::string& name);
// Every registration and library gone (tests).
void ClearLibrarySymbols();

// "ChangeDisplaySettingsEx" of "coredll.dll" (offered by the headless back-end only).
struct DevMode {
  uint32_t size = 192;
  uint32_t fields = 0;
  uint32_t display_orientation = 0;
};
enum : uint32_t { DM_DISPLAYORIENTATION = 0x800000, CDS_TEST = 0x2, DMDO_0 = 0, DMDO_90 = 1, DMDO_180 = 2, DMDO_270 = 4 };
using ChangeDisplaySettingsExFn = int32_t (*)(const char16_t* device, DevMode* mode, Hwnd hwnd, uint32_t flags,
                                              void* param);

}  // namespace plat
