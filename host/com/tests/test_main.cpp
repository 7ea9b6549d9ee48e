#include <gtest/gtest.h>

#include "host/com/attach.h"

// The tests run in a single-threaded apartment, as the program does.
int main(int argc, char** argv) {
  const host::com::Apartment apartment;
  if (FAILED(apartment.result())) return 2;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
