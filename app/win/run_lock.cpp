#include "app/win/run_lock.h"

namespace app {

RunLock::RunLock(const wchar_t* name) : mutex_(CreateMutexW(nullptr, FALSE, name)) {
  if (!mutex_) return;
  switch (WaitForSingleObject(mutex_.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      owned_ = true;
      break;
    case WAIT_TIMEOUT:
      held_elsewhere_ = true;
      break;
    default:
      break;
  }
}

RunLock::~RunLock() {
  // Released before mutex_ closes its handle.
  if (owned_) ReleaseMutex(mutex_.get());
}

}  // namespace app
