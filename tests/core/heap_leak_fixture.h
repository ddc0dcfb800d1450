// A test that must end with as many heap blocks alive as it began with. The
// count is taken at the end of the base fixture's set-up; a fixture whose own
// set-up allocates or frees more takes it again with HeapMark at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/heap.h"
#include "platform/testkit/testkit.h"

template <class Base = tk::MachineTest>
class HeapLeakTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    HeapMark();
  }
  void TearDown() override {
    EXPECT_EQ(sys_HeapLiveBlocks(), live_) << "heap blocks alive at the end of the test differ from its start";
    Base::TearDown();
  }
  void HeapMark() { live_ = sys_HeapLiveBlocks(); }

 private:
  uint32_t live_ = 0;
};
