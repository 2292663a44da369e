// Test entry point shared by every test program: sets up the private run
// folder and environment before any test runs and removes it afterwards.
#include <gtest/gtest.h>

#include "tests/support/TestEnvironment.h"

namespace gfwtest {
void RemoveRunFolder();
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  gfwtest::RunFolder();
  int result = RUN_ALL_TESTS();
  gfwtest::RemoveRunFolder();
  return result;
}
