// The single-instance lock (the device's named mutex). The SDL back-end uses a lock
// file; the headless back-end an in-process flag that a test can pre-claim.
#pragma once

#include <string>

namespace plat {

// True when this process holds (or already held) the lock of `name`.
bool InstanceLockAcquire(const std::u16string& name);
void InstanceLockRelease();
bool InstanceLockHeld();

// Lock files instead of the in-process flag (the SDL back-end); `folder` holds them.
void InstanceLockUseFiles(const std::string& folder);
// Headless and tests: pretend another instance holds the lock.
void InstanceLockPreClaim(bool claimed);

// Tells the instance that holds the lock to come to the front (it posts itself 3499).
// False when there is none to tell.
bool InstanceSignalHolder();
// Called in the holder (from a listener thread) when another instance signalled it.
using InstanceSignalHandler = void (*)();
void InstanceSetSignalHandler(InstanceSignalHandler handler);

}  // namespace plat
