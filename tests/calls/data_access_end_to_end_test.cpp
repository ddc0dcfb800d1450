// A cancel service request and a data channel request on a whole radio
// registered at the P25 site model's factory site: the requests leave
// through the inbound queue, the link and the DSP model, the model answers
// as scripted, and the answers come back through the decoders and the event
// bus. In the first scenarios the packet data channel service is held by its
// test tap and its offer accepted by the test.
#include <gtest/gtest.h>

#include <vector>

#include "calls/data_channel_access.h"
#include "calls/data_bearer.h"
#include "calls/service_cancel.h"
#include "tests/trunking/registered_radio_fixture.h"

namespace data_access_end_to_end_test {

std::vector<uint32_t>& Results() {
  static std::vector<uint32_t> v;
  return v;
}
void Completion(const uint32_t* r) { Results().push_back(*r); }

// The packet data channel service's reports, held.
std::vector<std::string>& Reports() {
  static std::vector<std::string> v;
  return v;
}
DataConfirmAnswerFn g_answer;
int HoldReports(const std::string& call, DataConfirmAnswerFn answer) {
  if (call == "pd_DataEnabled") return 1;
  if (answer != nullptr) g_answer = answer;
  Reports().push_back(call);
  return 1;
}

class DataAccessEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    Results().clear();
    Reports().clear();
    g_answer = nullptr;
    Registered();
    board_P25SiteLogClear();
    board_P25SiteInboundClear();
  }
  void TearDown() override {
    RunOnTask(TASK_PERS, [] { pd_DataAccessTestReset(); });
    RunOnTask(TASK_CP, [] { call_ServiceCancelTestReset(); });
    pd_DataBearerTestTap(nullptr);
    RegisteredRadioTest::TearDown();
  }
  static std::vector<P25SiteInbound> Inbound(uint8_t opcode) {
    std::vector<P25SiteInbound> out;
    for (const P25SiteInbound& in : board_P25SiteInbound())
      if (in.opcode == opcode) out.push_back(in);
    return out;
  }
  static void PostCancel() {
    const ServiceCancelRequest r = {SCR_SERVICE_DATA_CHANNEL, 0, {}, SCR_SEND_OPTION_SET, Completion};
    call_ServiceCancelPost(&r);
    ASSERT_EQ(tk::RunUntil([] { return !Results().empty(); }, 10'000), KERN_RUN_CONDITION);
  }
};

TEST_F(DataAccessEndToEnd, CancelServiceRequestIsAnsweredByTheSite) {
  PostCancel();
  EXPECT_EQ(Results(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
  std::vector<P25SiteInbound> sent = Inbound(0x23);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].octets[2], 18);  // service type 18, no additional information
  EXPECT_EQ(sent[0].octets[9], kRegUnit);
  // Denied by the site.
  P25SiteDataAnswers answers;
  answers.cancel = P25SiteCancelReply::kDeny;
  board_P25SiteDataAnswers(answers);
  Results().clear();
  PostCancel();
  EXPECT_EQ(Results(), (std::vector<uint32_t>{CANCEL_DENIED}));
}

// A data channel request granted on channel {1, 300}: the offer accepted,
// the receiver moves to the data channel and the packet data service hears
// that it was reached.
TEST_F(DataAccessEndToEnd, DataChannelRequestGrantedAndReached) {
  pd_DataBearerTestTap(HoldReports);
  RunOnTask(TASK_PERS, [] {
    pd_DataChannelRegister();
    pd_DataAccessControlSet(0x0001);
  });
  uint8_t started = 0;
  RunOnTask(TASK_PERS, [&started] {
    const DataChannelAccessRequest r = {DCA_REQUEST_DATA, 1, 0x05, {}};
    started = pd_DataChannelStart(&r);
  });
  EXPECT_EQ(started, 1u);
  ASSERT_EQ(tk::RunUntil([] { return g_answer != nullptr; }, 10'000), KERN_RUN_CONDITION);
  std::vector<P25SiteInbound> sent = Inbound(0x12);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].octets[2], 0x15);
  EXPECT_EQ(sent[0].octets[4], 0x01);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"pd_DataConfirmOffer 21"}));
  const DataConfirmAnswerFn answer = g_answer;
  RunOnTask(TASK_PERS, [answer] { answer(0); });
  ASSERT_EQ(tk::RunUntil([] { return Reports().size() > 1; }, 10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Reports().back(), "pd_DataChannelReached");
  EXPECT_NEAR(board_RfFpgaRxFrequency(), board_P25SiteRxHz({1, 300}), 50);
  // The release's withdrawal (service type 18, the option flag clear): the
  // cancellation asks the trunking side back to the control channel first,
  // then sends and is acknowledged there.
  const ServiceCancelRequest r = {SCR_SERVICE_DATA_CHANNEL, 0, {}, SCR_SEND_OPTION_CLEAR, Completion};
  call_ServiceCancelPost(&r);
  ASSERT_EQ(tk::RunUntil([] { return !Results().empty(); }, 10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Results(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
  EXPECT_EQ(Inbound(0x23).size(), 1u);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
  EXPECT_EQ(trk_GetHuntState(), 2u);
}

}  // namespace data_access_end_to_end_test
