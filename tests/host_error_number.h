#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "host/error.h"

namespace testing_support {

// The number of the host error that `action` throws; a test failure, and 0,
// when it throws none.
inline int32_t ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const host::Error& error) {
    return error.number();
  }
  ADD_FAILURE() << "no host error";
  return 0;
}

}  // namespace testing_support
