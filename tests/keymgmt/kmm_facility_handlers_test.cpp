// The received facility messages through the real engine: a negative
// acknowledgement moving the radio's sent message number, 23, 36 and 38
// ending quietly, and 253 storing the facility's RSI and the number period.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keymgmt/kmm_engine.h"
#include "keymgmt/kmm_facility_messages.h"
#include "keymgmt/kmm_rsi.h"
#include "tests/keymgmt/kmm_key_load_fixture.h"

namespace {

using namespace kmm_load;
using KmmFacilityHandlersTest = KmmKeyLoadMessagesTest;

constexpr uint32_t kOwnRsi = 7654321;

TEST_F(KmmFacilityHandlersTest, NakWithStatus7SetsTheLastNumberSent) {
  // The received header: message 22 to this radio, two-byte message numbers
  // (with a MAC), on the local endpoint (no MAC checked).
  kmm_TransportTestSet(KMM_TRANSPORT_LOCAL, 0);
  RunOnTask(TASK_PERS, [] {
    const KmmBytes header = {22, 0x00, 0x0D, 0x2C, 0x74, 0xCB, 0xB1, 0x98, 0x96, 0x7F, 0x00, 0x01, 0, 0, 0, 0};
    ByteStream* s = sys_StreamNewReader(header.data(), static_cast<uint32_t>(header.size()), 1);
    ASSERT_TRUE(kmm_ParseHeader(s));
    sys_StreamFree(s);
  });
  struct Row {
    KmmBytes body;
    uint32_t last_sent;
  };
  // Refused id, number 500 in the header's width, status.
  for (const Row& row : {Row{{0x0D, 0x01, 0xF4, 0x02}, 0}, Row{{0x0D, 0x01, 0xF4, 0x07}, 500}}) {
    const KmmRun run = Run(kmm_HandleNak, row.body, 0);
    EXPECT_TRUE(run.result.done);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(kmm_MnGet(kOwnRsi, 1), row.last_sent);
  }
}

TEST_F(KmmFacilityHandlersTest, OneWayMessagesAndTheFacilityAddress) {
  for (const uint8_t id : {23, 36, 38}) {
    SCOPED_TRACE(int(id));
    Receive(LoadCat({{id, 0x00, 0x08, 0x00, 0x74, 0xCB, 0xB1, 0x98, 0x96, 0x7F}, {0x00}}));
    EXPECT_TRUE(Answers().empty());
    EXPECT_FALSE(kmm_IsBusy());
  }
  Receive(ToRadio(253, {0x12, 0x34, 0x56, 0x01, 0x02}));
  EXPECT_EQ(Answers(), std::vector<std::string>{FromRadio(252, {0x12, 0x34, 0x56, 0x01, 0x02, 0x00})});
  EXPECT_EQ(kmm_RsiGet(3), 0x123456u);
  EXPECT_EQ(kmm_MnPeriodGet(), 258);
}

}  // namespace
