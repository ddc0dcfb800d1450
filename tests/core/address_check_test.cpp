// Data and code address tests on the platform memory map.
#include <gtest/gtest.h>

#include <memory>

#include "core/address_check.h"
#include "core/heap.h"
#include "platform/testkit/testkit.h"

namespace {

using AddressCheckTest = tk::MachineTest;

uint32_t g_static_word;

void SomeFunction() {}

TEST_F(AddressCheckTest, DataAndCode) {
  sys_HeapInit();
  void* block = sys_Malloc(8);
  auto host = std::make_unique<uint32_t>(1);
  uint32_t on_driver_stack = 0;
  struct Case {
    const char* what;
    const void* p;
    uint32_t data, code;
  };
  const Case cases[] = {
      {"static data", &g_static_word, 1, 0},
      {"heap block", block, 1, 0},
      {"function", reinterpret_cast<const void*>(&SomeFunction), 0, 1},
      {"null", nullptr, 0, 0},
      {"host allocation", host.get(), 0, 0},
      {"the test driver's stack", &on_driver_stack, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sys_IsDataAddress(c.p), c.data) << c.what;
    EXPECT_EQ(sys_IsCodeAddress(c.p), c.code) << c.what;
  }
  sys_Free(block);
}

}  // namespace
