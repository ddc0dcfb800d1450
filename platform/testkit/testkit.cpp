// Test kit: the machine kit as a GoogleTest fixture (see testkit.h).
#include "platform/testkit/testkit.h"

namespace tk {

void MachineTest::SetUp() { MachinePowerUp(); }

void MachineTest::TearDown() {
  EXPECT_TRUE(MachinePowerDown()) << "kernel threads survive kern_Init, or the test left RAM ranges registered";
}

}  // namespace tk
