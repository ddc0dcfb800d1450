// User sets: first-arrival and last-departure call-backs, capacity limits.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/user_set.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"

namespace {

int g_first;
int g_empty;
uint32_t g_level_in_hook;

void OnFirst() {
  ++g_first;
  g_level_in_hook = kern_InterruptLevel();
}
void OnEmpty() {
  ++g_empty;
}

class UserSetTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    g_first = g_empty = 0;
    g_level_in_hook = 0;
  }
};

TEST_F(UserSetTest, FirstArrivalAndLastDeparture) {
  UserSet s;
  EXPECT_EQ(sys_UserSetInit(&s, 2, OnFirst, OnEmpty), 2u);
  EXPECT_EQ(g_empty, 1);  // the resource starts off
  EXPECT_EQ(sys_UserSetAcquire(&s), 0);
  EXPECT_EQ(g_first, 1);
  EXPECT_EQ(g_level_in_hook, 15u);  // call-backs run with interrupts masked
  EXPECT_EQ(sys_UserSetAcquire(&s), 1);
  EXPECT_EQ(sys_UserSetAcquire(&s), -1);
  EXPECT_EQ(g_first, 1);
  sys_UserSetRelease(&s, 0);
  EXPECT_EQ(g_empty, 1);
  EXPECT_EQ(sys_UserSetAcquire(&s), 0);  // lowest free number
  EXPECT_EQ(g_first, 1);
  sys_UserSetRelease(&s, 0);
  sys_UserSetRelease(&s, 1);
  EXPECT_EQ(g_empty, 2);
}

TEST_F(UserSetTest, ReleaseOfAbsentOrInvalidNumbers) {
  UserSet s;
  sys_UserSetInit(&s, 4, OnFirst, OnEmpty);
  ASSERT_EQ(sys_UserSetAcquire(&s), 0);
  for (int user : {1, -1, 4, 32, 100}) {
    sys_UserSetRelease(&s, user);
  }
  EXPECT_EQ(s.bitmap, 1u);
  EXPECT_EQ(g_empty, 1);
  sys_UserSetRelease(&s, 0);
  EXPECT_EQ(g_empty, 2);
  sys_UserSetRelease(&s, 3);  // any valid number on an empty set
  EXPECT_EQ(g_empty, 3);
  sys_UserSetRelease(&s, 4);  // beyond the capacity
  EXPECT_EQ(g_empty, 3);
}

TEST_F(UserSetTest, CapacityIsCutAtThirtyTwoAndCloseRefusesAll) {
  UserSet s;
  EXPECT_EQ(sys_UserSetInit(&s, 40, nullptr, nullptr), 32u);
  EXPECT_EQ(tk::LogCount(USER_SET_LOG_CAPACITY), 1u);
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(sys_UserSetAcquire(&s), i);
  }
  EXPECT_EQ(sys_UserSetAcquire(&s), -1);
  EXPECT_EQ(s.bitmap, 0xFFFFFFFFu);
  sys_UserSetRelease(&s, 31);
  sys_UserSetClose(&s);
  EXPECT_EQ(sys_UserSetAcquire(&s), -1);
}

}  // namespace
