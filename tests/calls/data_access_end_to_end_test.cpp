// A cancel service request and a data channel request on a whole radio
// registered at the P25 site model's factory site: the requests leave
// through the inbound queue, the link and the DSP model, the model answers
// as scripted, and the answers come back through the decoders and the event
// bus. In the first scenarios the packet data channel service is held by its
// test tap and its offer accepted by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/data_channel_access.h"
#include "calls/data_bearer.h"
#include "calls/service_cancel.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/network/data_service.h"
#include "tests/doubles/calls/data_bearer_tap.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "trunking/site_events.h"
#include "tests/trunking/registered_radio_fixture.h"

namespace data_access_end_to_end_test {

std::vector<uint32_t>& AccessResults() {
  static std::vector<uint32_t> v;
  return v;
}
void Completion(const uint32_t* r) { AccessResults().push_back(*r); }

// The packet data channel service's reports, held.
std::vector<std::string>& HeldReports() {
  static std::vector<std::string> v;
  return v;
}
DataConfirmAnswerFn g_answer;
int HoldReports(const std::string& call, DataConfirmAnswerFn answer) {
  if (call == "pd_DataEnabled") return 1;
  if (answer != nullptr) g_answer = answer;
  HeldReports().push_back(call);
  return 1;
}

class DataAccessEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    AccessResults().clear();
    HeldReports().clear();
    g_answer = nullptr;
    // The kit's start skips the mode-2 start, which starts the site events
    // (the packet data bearer asks them whether the radio is on a control
    // channel).
    RunOnTask(TASK_PERS, [] { trk_SiteEventsInit(); });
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
    ASSERT_EQ(tk::RunUntil([] { return !AccessResults().empty(); }, 10'000), KERN_RUN_CONDITION);
  }
};

TEST_F(DataAccessEndToEnd, CancelServiceRequestIsAnsweredByTheSite) {
  PostCancel();
  EXPECT_EQ(AccessResults(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
  std::vector<P25SiteInbound> sent = Inbound(0x23);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].octets[2], 18);  // service type 18, no additional information
  EXPECT_EQ(sent[0].octets[9], kRegUnit);
  // Denied by the site.
  P25SiteDataAnswers answers;
  answers.cancel = P25SiteCancelReply::kDeny;
  board_P25SiteDataAnswers(answers);
  AccessResults().clear();
  PostCancel();
  EXPECT_EQ(AccessResults(), (std::vector<uint32_t>{CANCEL_DENIED}));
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
  EXPECT_EQ(HeldReports(), (std::vector<std::string>{"pd_DataConfirmOffer 21"}));
  const DataConfirmAnswerFn answer = g_answer;
  RunOnTask(TASK_PERS, [answer] { answer(0); });
  ASSERT_EQ(tk::RunUntil([] { return HeldReports().size() > 1; }, 10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(HeldReports().back(), "pd_DataChannelReached");
  EXPECT_NEAR(board_RfFpgaRxFrequency(), board_P25SiteRxHz({1, 300}), 50);
  // The release's withdrawal (service type 18, the option flag clear): the
  // cancellation asks the trunking side back to the control channel first,
  // then sends and is acknowledged there.
  const ServiceCancelRequest r = {SCR_SERVICE_DATA_CHANNEL, 0, {}, SCR_SEND_OPTION_CLEAR, Completion};
  call_ServiceCancelPost(&r);
  ASSERT_EQ(tk::RunUntil([] { return !AccessResults().empty(); }, 10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(AccessResults(), (std::vector<uint32_t>{CANCEL_ACKNOWLEDGED}));
  EXPECT_EQ(Inbound(0x23).size(), 1u);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
  EXPECT_EQ(trk_GetHuntState(), 2u);
}

// ---- The packet data bearer over the air ---------------------------------------------
//
// Two test clients in place of the packet data clients on the whole radio:
// what each call-back heard, and the packet link events the CP task routed.

std::vector<std::string>& ClientHeard() {
  static std::vector<std::string> v;
  return v;
}
DataConfirmToken* g_offer;
DataAccessResult g_result;

template <char C>
struct TestClient {
  static void Say(const std::string& s) { ClientHeard().push_back(std::string(1, C) + " " + s); }
  static void Access(const DataAccessResult* r) {
    g_result = *r;
    Say("access " + std::to_string(r->token) + (r->failed != 0 ? " failed " + std::to_string(r->code) : " ok"));
  }
  static void Released(uint32_t v) { Say("release " + std::to_string(v)); }
  static void Up() { Say("up"); }
  static void Down(uint32_t code) { Say("down " + std::to_string(code)); }
  static void Answer(const DataClientAnswer* a) { Say("answer " + std::to_string(a->token)); }
  static void Confirm(const DataConfirmOffer* o) {
    g_offer = o->token;
    Say("confirm " + std::to_string(o->options));
  }
  static void Registration() {}
  static void Status(uint32_t) {}
  static constexpr DataClientOps kTestOps = {Access, Released, Up, Down, Answer, Answer, Confirm, Registration, Status};
};

class DataBearerOverTheAir : public DataAccessEndToEnd {
 protected:
  void SetUp() override {
    DataAccessEndToEnd::SetUp();
    ClientHeard().clear();
    g_offer = nullptr;
    g_result = {};
    cp_RouteTap([](uint16_t id, const char*) {
      if (id >= PD_EVT_LINK_ACQUIRE && id <= PD_EVT_LINK_COMMAND_0 + 3) ClientHeard().push_back("link " + Hex(id));
    });
    RunOnTask(TASK_PERS, [] { pd_DataServiceReset(); });
  }
  void TearDown() override {
    RunOnTask(TASK_PERS, [] { pd_DataServiceReset(); });
    cp_RouteTap(nullptr);
    DataAccessEndToEnd::TearDown();
  }
  static std::string Hex(uint16_t id) {
    char text[8];
    snprintf(text, sizeof text, "%04X", id);
    return text;
  }
  static bool HeardLine(const std::string& line) {
    return std::find(ClientHeard().begin(), ClientHeard().end(), line) != ClientHeard().end();
  }
  // A client opened; the first one waits for the site's broadcasts to say
  // that data service is available.
  static uint8_t Open(const DataClientOps* ops) {
    uint8_t slot = PD_NO_SLOT;
    RunOnTask(TASK_PERS, [ops, &slot] { pd_DataClientOpen(ops, &slot); });
    EXPECT_EQ(tk::RunUntil([] { return pd_DataAccessView().systemSeen != 0; }, 10'000), KERN_RUN_CONDITION);
    return slot;
  }
  // The data access control word 1 (the site's default announcement's),
  // then a data channel request with option A 1.
  static void Attach(uint8_t slot, uint32_t token) {
    const DataAccessControlRequest dac = {slot, 0, 0, 0x0001};
    pd_DataAccessControlSet(&dac);
    const DataAttachRequest r = {slot, token, PD_MODE_TRUNKED, 0x0100, 0};
    pd_DataAttach(&r);
  }
};

TEST_F(DataBearerOverTheAir, AttachGrantedThenReleasedAndWithdrawn) {
  const uint8_t a = Open(&TestClient<'A'>::kTestOps);
  ASSERT_EQ(a, 0u);
  Attach(a, 11);
  ASSERT_EQ(tk::RunUntil([] { return g_offer != nullptr; }, 10'000), KERN_RUN_CONDITION);
  const std::vector<P25SiteInbound> requests = Inbound(0x12);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].octets[2], 0x10);  // option B (0) | 0x10
  // The client accepts the grant: the receiver moves to the data channel,
  // the packet link is acquired and the access succeeds.
  RunOnTask(TASK_PERS, [a] {
    const DataConfirmReply r = {a, g_offer, 0};
    pd_DataConfirmAnswer(&r);
  });
  ASSERT_EQ(tk::RunUntil([] { return HeardLine("A access 11 ok"); }, 10'000), KERN_RUN_CONDITION);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), board_P25SiteRxHz({1, 300}), 50);
  EXPECT_TRUE(HeardLine("link 106B"));
  EXPECT_EQ(g_result.failed, 0u);
  EXPECT_EQ(g_result.clearData, 1u);

  // Released: the data channel is withdrawn with service type 18 and the
  // site's acknowledgement ends it.
  ClientHeard().clear();
  RunOnTask(TASK_PERS, [a] {
    const DataReleaseRequest r = {a, 0};
    pd_DataRelease(&r);
  });
  ASSERT_EQ(tk::RunUntil([] { return HeardLine("A down 0"); }, 20'000), KERN_RUN_CONDITION);
  const std::vector<P25SiteInbound> cancels = Inbound(0x23);
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].octets[2], 18);
  EXPECT_TRUE(HeardLine("A release 0"));
  EXPECT_NEAR(board_RfFpgaRxFrequency(), kRegCchHz, 50);
}

TEST_F(DataBearerOverTheAir, DenyWithReason0x10FailsTheAccessAndTearsDownEveryClient) {
  P25SiteDataAnswers answers;
  answers.request = P25SiteDataReply::kDeny;
  answers.reason = 0x10;
  board_P25SiteDataAnswers(answers);
  const uint8_t a = Open(&TestClient<'A'>::kTestOps);
  Open(&TestClient<'B'>::kTestOps);
  Attach(a, 5);
  ASSERT_EQ(tk::RunUntil([] { return HeardLine("B down 7"); }, 20'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Inbound(0x12).size(), 1u);
  EXPECT_TRUE(HeardLine("A access 5 failed 1"));
  EXPECT_TRUE(HeardLine("A down 7"));
}

}  // namespace data_access_end_to_end_test
