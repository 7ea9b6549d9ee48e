#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include "host/com/unique_any.h"

namespace app {

// The name every Gliederwerk.exe of the user's session locks. Local\: each
// logon session drives its own CATIA, so runs of other users do not count.
inline constexpr wchar_t kRunLockName[] =
    L"Local\\Gliederwerk.Run.{9EB9EDF4-F9DC-433A-A27D-6497A8833A5D}";

// One run at a time: two runs against the same CATIA would share the part
// document's one selection, and one run's Clear or Add between the other's
// Add and Copy would paste the wrong open body. The lock is a named mutex,
// taken by the constructor without waiting and released by the destructor.
//
// A mutex abandoned by a run that ended without releasing it (a crash) counts
// as free and is taken. When no mutex can be made or waited for at all, the
// run goes ahead unguarded: a broken lock must not keep the user from working.
//
// The mutex belongs to the constructing thread: destroy the lock on it.
class RunLock {
 public:
  explicit RunLock(const wchar_t* name = kRunLockName);
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // True when another run holds the lock: this one must not drive CATIA.
  bool heldByAnotherRun() const { return held_elsewhere_; }

 private:
  host::com::UniqueHandle mutex_;
  bool owned_ = false;
  bool held_elsewhere_ = false;
};

}  // namespace app
