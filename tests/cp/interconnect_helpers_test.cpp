// The interconnect helpers: dial digit characters, the empty call-back and
// stored-function runner, and the adapters that carry trunking call-backs
// from another task to the interconnect's handlers on the PERS task.
#include <gtest/gtest.h>

#include "core/task.h"
#include "cp/netscan/interconnect_helpers.h"
#include "pers/pers_phone_standins.h"
#include "tests/core/boot_fixture.h"

namespace {

TEST(InterconnectHelpersTest, DialDigitCharacters) {
  const char want[] = "0123456789*#  P";  // 0..14
  for (uint32_t d = 0; d <= 14; ++d) EXPECT_EQ(pers_DialDigitChar(d), want[d]) << d;
  EXPECT_EQ(pers_DialDigitChar(15), '\0');
  EXPECT_EQ(pers_DialDigitChar(16), ' ');
  EXPECT_EQ(pers_DialDigitChar(255), ' ');
}

int g_runs;

TEST(InterconnectHelpersTest, NoOpAndStoredFunction) {
  EXPECT_EQ(pers_NoOp(0xDEADBEEF), 0xDEADBEEFu);
  PersStoredFn cell = [] { g_runs++; };
  EXPECT_EQ(pers_RunStored(&cell), &cell);
  EXPECT_EQ(g_runs, 1);
  cell = nullptr;
  EXPECT_EQ(pers_RunStored(&cell), &cell) << "an empty cell runs nothing";
  EXPECT_EQ(g_runs, 1);
}

class InterconnectPostTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    pers_PhoneFake()->calls.clear();
  }
};

TEST_F(InterconnectPostTest, AdaptersDeliverTheirBytesOnceOnPers) {
  TrkEvent ev;
  for (uint32_t i = 0; i < TRK_EVENT_BYTES; ++i) ev.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::vector<uint8_t> ev_bytes(ev.bytes, ev.bytes + TRK_EVENT_BYTES);
  const uint8_t result[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* handler;
    std::function<void()> post;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"pers_PhoneServiceResult", [&] { pers_InterconnectResultPost(result); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"pers_PhoneWord", [] { pers_InterconnectWordPost(0x11223344); }, {0x11, 0x22, 0x33, 0x44}},
      {"pers_PhoneEventA", [&] { pers_InterconnectEventPostA(&ev); }, ev_bytes},
      {"pers_PhoneEventB", [&] { pers_InterconnectEventPostB(&ev); }, ev_bytes},
      {"pers_PhoneEventC", [&] { pers_InterconnectEventPostC(&ev); }, ev_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    pers_PhoneFake()->calls.clear();
    RunOnTask(TASK_CP, [&] {
      c.post();
      EXPECT_TRUE(pers_PhoneFake()->calls.empty()) << "delivered later, on the PERS task";
    });
    tk::RunFor(20);
    ASSERT_EQ(pers_PhoneFake()->calls.size(), 1u);
    const PersPhoneCall& call = pers_PhoneFake()->calls[0];
    EXPECT_EQ(call.name, c.handler);
    EXPECT_EQ(call.bytes, c.bytes);
    EXPECT_EQ(call.context, uint32_t{TASK_PERS});
  }
}

}  // namespace
