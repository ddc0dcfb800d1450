// The automatic status transfer on the virtual clock: its two sessions, the
// parameters taken from the current session, the delay, and every way it
// ends with its one result message.
#include <gtest/gtest.h>

#include <functional>

#include "tests/calls/data_path_fixture.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"

namespace {

void StatusGranted(uint32_t, uint32_t, uint32_t) {}
void StatusEnded(uint32_t, uint32_t, uint32_t, uint32_t) {}
const SessionOps kHeadOps = {StatusGranted, StatusEnded, nullptr, nullptr, nullptr};

}  // namespace

class StatusTransferTest : public DataPathTest {
 protected:
  // A current session on zone-channel entry `entry` (0xFFFF: no address).
  static void CurrentSession(uint16_t entry) {
    OnPers([entry] {
      uint32_t handle = CALL_NO_SESSION;
      (void)call_OpenSession(5, 1, 0, 1, &handle, &kHeadOps, entry, 0, 0);
    });
    L().clear();
  }
  static void Start(uint32_t service = 2) {
    OnPers([service] {
      StatusStartRecord start = {};
      start.request = {service, 0xFFFF, 0xFFFF, 1, 1};
      start.params = call_StatusParamsDefault();
      EXPECT_TRUE(call_RequestSessionStart(&start));
    });
  }
  // From the start to the outgoing call (delay 0).
  static void ToCall() {
    Start();
    ASSERT_EQ(call_RequestSessionState(), 6u);
    L().clear();
  }
  static std::vector<Bytes> Results() {
    std::vector<Bytes> out;
    for (const auto& [id, body] : Bodies())
      if (id == DATA_MSG_DONE || id == DATA_MSG_CANCELLED || id == DATA_MSG_FAILED) {
        Bytes b = U32s({id});
        b.insert(b.end(), body.begin(), body.end());
        out.push_back(b);
      }
    return out;
  }
  static Bytes Done(uint32_t service) {
    Bytes b = U32s({DATA_MSG_DONE, service});
    b.resize(4 + 24, 0);
    return b;
  }
};

TEST_F(StatusTransferTest, FailValueMap) {
  const uint32_t expected[] = {0, 1, 5, 0, 8, 8, 8, 8, 8, 0, 7, 0, 0, 0};
  for (uint32_t c = 0; c < 14; ++c) EXPECT_EQ(call_StatusFailValue(c), expected[c]) << "c " << c;
}

// Delay 0: the first session closes as soon as the parameters are ready and
// the status goes out on the second; the request carries the channel's number
// record, the status number service's bytes and the secure flag.
TEST_F(StatusTransferTest, DelayZeroClosesAtOnceAndSendsOnTheSecondSession) {
  uint16_t channel = 0;
  OnPers([&] { channel = cfg_GetEntryChannel(0); });
  Plug({{{0x1051F, channel}, 0x0102}, {{0x1C81D, 0}, 2}});  // network 0's key selection: secure
  CurrentSession(0);
  Start();
  EXPECT_EQ(Take(), (Strings{"follow 8 4 2 1", "close 3", "follow 8 4 2 1", "call_OutgoingCallStart 1 1"}));
  const SessionSlotParams& request = Pm().outgoingRequest;
  EXPECT_EQ(request.kind, 1u);
  EXPECT_EQ(request.record, 0x0102u);
  EXPECT_EQ(request.data, nullptr);
  // The factory network is no status network: no number.
  EXPECT_EQ(request.statusNumber, MSG_STATUS_NONE);
  EXPECT_EQ(request.companion, 0u);
  EXPECT_EQ(request.flags, 0xA0u);
  // The call's end clears the status event type; its done closes and reports.
  OnPers([] {
    msg_StatusEvent(0, 20);  // a current type the call's end forgets
    Pm().outgoingOps->end();
  });
  EXPECT_EQ(msg_StatusCurrentType(), MSG_STATUS_TYPE_NONE);
  Tx(TX_DONE);
  EXPECT_EQ(Take(), (Strings{"close 3"}));
  EXPECT_EQ(Results(), (std::vector<Bytes>{Done(2)}));
  EXPECT_FALSE(call_RequestSessionBusy());
}

// The network's delay (0x11533, ms) runs between the two sessions.
TEST_F(StatusTransferTest, DelayFromThePendingAddresssNetwork) {
  Plug(OnNetworks({{0x11533, 300}}));
  CurrentSession(0);
  Start();
  EXPECT_EQ(call_RequestSessionState(), 3u);
  tk::RunFor(280);
  EXPECT_EQ(call_RequestSessionState(), 3u);
  tk::RunFor(30);
  EXPECT_EQ(call_RequestSessionState(), 6u);
}

// Each ending with its one result message {id, service, value}.
TEST_F(StatusTransferTest, Endings) {
  struct Case {
    const char* name;
    std::function<void()> script;
    std::vector<uint32_t> result;
  };
  const Case cases[] = {
      {"the first session refused",
       [] {
         Sess().openAnswer = CALL_OPEN_REFUSED;
         Start();
       },
       {DATA_MSG_FAILED, 2, 3}},
      {"the first session ends before its grant",
       [] {
         Sess().autoGrant = false;
         Start();
         EndSession();
       },
       {DATA_MSG_FAILED, 2, 3}},
      {"the second session ends before its grant",
       [] {
         Sess().autoClose = false;
         Start();
         Sess().autoGrant = false;
         CompleteClose();
         EndSession();
       },
       {DATA_MSG_FAILED, 2, 2}},
      {"reason 10",
       [] {
         ToCall();
         Tx(TX_FAILED_CODE, 10);
       },
       {DATA_MSG_FAILED, 2, 7}},
      {"reason 11",
       [] {
         ToCall();
         Tx(TX_FAILED_CODE, 11);
       },
       {DATA_MSG_FAILED, 2, 0}},
      {"reason 12",
       [] {
         ToCall();
         Tx(TX_FAILED_CODE, 12);
       },
       {DATA_MSG_FAILED, 2, 0}},
      {"reason 13",
       [] {
         ToCall();
         Tx(TX_FAILED_CODE, 13);
       },
       {DATA_MSG_FAILED, 2, 0}},
      {"stopped without a reason (taken as 3)",
       [] {
         ToCall();
         Tx(TX_FAILED);
       },
       {DATA_MSG_FAILED, 2, 0}},
      {"the outgoing call refuses the start",
       [] {
         Pm().startOk = false;
         Start();
       },
       {DATA_MSG_FAILED, 2, 5}},
      {"cancelled while the first session closes: the close ends it",
       [] {
         Sess().autoClose = false;
         Start();
         ASSERT_EQ(call_RequestSessionState(), 4u);
         OnPers([] { EXPECT_TRUE(call_RequestSessionCancel()); });
         CompleteClose();
       },
       {DATA_MSG_CANCELLED, 2}},
      {"cancelled while the call runs",
       [] {
         ToCall();
         OnPers([] { EXPECT_TRUE(call_RequestSessionCancel()); });
         Tx(TX_DONE);
       },
       {DATA_MSG_CANCELLED, 2}},
      {"session lost while the call runs: cancelled, then reported",
       [] {
         ToCall();
         Supersede();
         EXPECT_EQ(Take(), (Strings{"call_OutgoingCallCancel"}));
         EXPECT_TRUE(Results().empty());
         Tx(TX_DONE);
       },
       {DATA_MSG_FAILED, 2, 4}},
      {"session lost during the delay",
       [this] {
         Plug(OnNetworks({{0x11533, 300}}));
         Start();
         Supersede();
         tk::RunFor(1'000);
       },
       {DATA_MSG_FAILED, 2, 4}},
      {"a grant during the cancelled close is ignored",
       [] {
         Sess().autoGrant = false;
         Sess().autoClose = false;
         Start();
         OnPers([] { EXPECT_TRUE(call_RequestSessionCancel()); });
         OnPers([] { Sess().ops->granted(3, 4, 2); });
         EXPECT_EQ(call_RequestSessionState(), 10u);
         EXPECT_FALSE(tk::Logged(STATUS_LOG_EVENT));
         CompleteClose();
       },
       {DATA_MSG_CANCELLED, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    CurrentSession(0);
    c.script();
    tk::RunFor(10);
    std::vector<Bytes> expected = {U32s(c.result)};
    EXPECT_EQ(Results(), expected);
    EXPECT_FALSE(call_RequestSessionBusy());
  }
}

// Without a current session with an address nothing is sent: the session is
// closed and the transfer reports success.
TEST_F(StatusTransferTest, NoSessionAddressClosesAndReportsDone) {
  for (bool head : {false, true}) {
    SCOPED_TRACE(head ? "a session without an address" : "no current session");
    Fresh();
    if (head) {
      CurrentSession(CALL_NO_CHANNEL);
    } else {
      OnPers([] { call_RequestsTestReset(); });  // no call session at all
    }
    Start(3);
    EXPECT_EQ(Take(), (Strings{"follow 8 4 2 1", "close 3"}));
    EXPECT_EQ(tk::LogCount(STATUS_LOG_NO_SUMMARY), 1u);
    EXPECT_EQ(Results(), (std::vector<Bytes>{Done(3)}));
    EXPECT_FALSE(Pm().active);
  }
}

// A cancel during the delay stops it: the delay's end never comes.
TEST_F(StatusTransferTest, CancelDuringTheDelayStopsIt) {
  Plug(OnNetworks({{0x11533, 300}}));
  CurrentSession(0);
  Sess().autoClose = false;
  Start();
  tk::RunFor(290);
  OnPers([] { EXPECT_TRUE(call_RequestSessionCancel()); }, 20);
  EXPECT_EQ(call_RequestSessionState(), 10u);
  tk::RunFor(1'000);
  EXPECT_FALSE(tk::Logged(STATUS_LOG_EVENT));
  CompleteClose();
  EXPECT_EQ(Results(), (std::vector<Bytes>{U32s({DATA_MSG_CANCELLED, 2})}));
}
