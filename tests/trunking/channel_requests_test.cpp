// The channel request sequencer on a booted radio: requests run one at a
// time in arrival order, a blocked channel is retried every 100 ms for at
// most eight attempts with the reason noted, a request still blocked then
// and a ninth waiting request complete as failed (logged), completions and
// ends by type; the client channel owner with its resume and release held
// while the conventional channel moves; the status report lines; the
// registration-off switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/time_base.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_adapter.h"
#include "cp/channel/phys_channel.h"
#include "cp/scan/channel_sweep.h"
#include "pers/pers_cp_services.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/nv_store.h"
#include "tests/cp/conv_fixture.h"
#include "tests/cp/network_fixture.h"
#include "tests/doubles/cp/network_register_tap.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/trunking/site_kit.h"
#include "trunking/registration_machine.h"
#include "trunking/channel_table.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_quality.h"
#include "trunking/trk_network_setup.h"

namespace {

using Strings = std::vector<std::string>;

// What the requesters were told, in order: "tag done value".
Strings& RequestTold() {
  static Strings v;
  return v;
}

template <int Tag>
void RequestDone(uint32_t done, uint32_t value) {
  RequestTold().push_back(std::to_string(Tag) + " " + std::to_string(done) + " " + std::to_string(value));
}
constexpr TrkRequestFn kRequestDone[] = {RequestDone<0>, RequestDone<1>, RequestDone<2>, RequestDone<3>, RequestDone<4>,
                                         RequestDone<5>, RequestDone<6>, RequestDone<7>, RequestDone<8>, RequestDone<9>};

// A retune request (type 4): it ends by itself once the transmit frequency
// is set.
ChannelRequest RetuneRequest(int tag, uint32_t hz) {
  ChannelRequest r{};
  r.config.channel.kind = hz;
  r.done = kRequestDone[tag];
  return r;
}

// A channel mode made busy: the active mode's table replaced by one whose
// busy answer the test sets and whose abort is counted.
uint8_t g_req_mode_busy;
uint32_t g_req_aborts;
const ChannelModeOps kReqBusyMode{CP_MODE_NONE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               [] { g_req_aborts++; }, [] { return g_req_mode_busy; }, nullptr, nullptr, nullptr};

class ChannelRequestTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    Build({});
    OnCp([] {
      trk_ChannelRequestInit();
      cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE);
    });
    pers_EventFanoutTestSet(false, false);
    scp_tap::Taps()->lines.clear();
    scp_TestSessionClose();
    RequestTold().clear();
    g_req_mode_busy = 0;
    g_req_aborts = 0;
    tk::ClearLogs();
  }

  void Submit(uint32_t type, const ChannelRequest& r) {
    OnCp([&] { (void)trk_ChannelRequestSubmit(type, r); });
  }

  // A channel mode of the test's (index 3) made the active one: it answers
  // busy from g_req_mode_busy until its table is restored.
  void MakeModeBusyable() {
    static uint8_t arg;
    OnCp([this] {
      mode_ = 3;
      saved_ = cp_GetChannelModeOps(mode_);
      (void)cp_SetChannelModeOps(mode_, &kReqBusyMode);
      (void)cp_SelectChannelMode(mode_, &arg, nullptr);
      cp_OnChannelModeEvent(mode_, CP_MODE_SELECTED, 0);
      ASSERT_EQ(cp_GetActiveChannelMode(), mode_);
    });
  }
  void RestoreMode() {
    OnCp([this] { (void)cp_SetChannelModeOps(mode_, saved_); });
  }

  uint32_t mode_ = CP_MODE_NONE;
  const ChannelModeOps* saved_ = nullptr;
};

// Requests run one at a time in arrival order. An end reported while others
// wait completes a trunked-owner request with 2 (superseded); the last one
// is told its channel ended.
TEST_F(ChannelRequestTest, RequestsRunInArrivalOrder) {
  std::vector<uint32_t> tuned;
  OnCp([] {
    for (int i = 1; i <= 3; ++i) (void)trk_ChannelRequestSubmit(4, RetuneRequest(i, 450'000'000u + i));
    EXPECT_EQ(trk_ChannelRequestView().waiting, 2u);
    EXPECT_EQ(cp_GetTxFrequency(), 450'000'001u) << "only the first started";
    EXPECT_TRUE(trk_ChannelRequestIsBusy());
  });
  tk::RunFor(50);
  EXPECT_EQ(RequestTold(), (Strings{"1 0 2", "2 0 2", "3 1 0"}));
  OnCp([] {
    EXPECT_EQ(cp_GetTxFrequency(), 450'000'003u);
    EXPECT_FALSE(trk_ChannelRequestIsBusy());
    EXPECT_EQ(trk_ChannelRequestIsOnTxFrequency(450'000'003u), 1u);
    EXPECT_EQ(trk_ChannelRequestDiffers(cp_GetRxFrequency(), 0, 0, cp_GetModemConfigIndex()), 0u);
    EXPECT_EQ(trk_ChannelRequestDiffers(cp_GetRxFrequency() + 1, 0, 0, cp_GetModemConfigIndex()), 1u);
    EXPECT_EQ(trk_ChannelRequestDiffers(cp_GetRxFrequency(), 1, 1, cp_GetModemConfigIndex()), 1u);
    EXPECT_EQ(trk_ChannelRequestDiffers(cp_GetRxFrequency(), 1, 0, cp_GetModemConfigIndex() + 1), 1u);
  });
  // While busy both questions answer 2.
  g_req_mode_busy = 1;
  OnCp([] {
    pers_EventFanoutTestSet(true, true);
    (void)trk_ChannelRequestSubmit(4, RetuneRequest(4, 1));
    EXPECT_EQ(trk_ChannelRequestIsOnTxFrequency(0), 2u);
    EXPECT_EQ(trk_ChannelRequestDiffers(0, 0, 0, 0), 2u);
  });
}

// A blocked channel: attempts 100 ms apart, the reason of each block noted
// (a busy channel mode is aborted from the second attempt on), and after the
// eighth the request fails (status 1), logged with type | reason << 8 |
// waiting << 16 and the owner of the condition; the radio keeps running and
// the next request starts. A channel that frees in time starts the request
// at the next attempt.
TEST_F(ChannelRequestTest, BlockedChannelIsRetriedEightTimesThenFails) {
  struct Case {
    const char* name;
    bool call_context;
    bool fanout;
    bool mode_busy;
    uint32_t first_reason;
    uint32_t reason;
    uint32_t owner;
  };
  const Case cases[] = {
      {"call context", true, false, false, TRK_REASON_CALL_CONTEXT, TRK_REASON_CALL_CONTEXT, 1},
      {"event fan-out", false, true, false, TRK_REASON_FANOUT, TRK_REASON_FANOUT, 1},
      {"channel mode", false, false, true, 0, TRK_REASON_MODES_ABORTED, 0},
  };
  MakeModeBusyable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestTold().clear();
    tk::ClearLogs();
    g_req_aborts = 0;
    g_req_mode_busy = c.mode_busy ? 1 : 0;
    pers_EventFanoutTestSet(c.fanout, c.fanout);
    OnCp([&] {
      trk_ChannelRequestInit();
      if (c.call_context) cp_ChannelSweepTestStateSet(CP_SWEEP_RUNNING);
      (void)trk_ChannelRequestSubmit(4, RetuneRequest(1, 451'000'000));
      (void)trk_ChannelRequestSubmit(4, RetuneRequest(2, 452'000'000));
      EXPECT_EQ(trk_ChannelRequestView().reason, c.first_reason);
    });
    const uint64_t start = sys_NowMs();
    // Attempt n - 1 failed once the counter reads n; from the second on a
    // busy channel mode is aborted.
    for (uint32_t attempt = 2; attempt <= 8; ++attempt) {
      ASSERT_EQ(tk::RunUntil([&] { return trk_ChannelRequestView().attempts == attempt; }, 150), KERN_RUN_CONDITION);
      EXPECT_EQ(trk_ChannelRequestView().attempts, attempt);
      EXPECT_EQ(trk_ChannelRequestView().reason, attempt == 2 ? c.first_reason : c.reason);
      EXPECT_TRUE(RequestTold().empty()) << attempt;
    }
    tk::RunUntil([] { return !RequestTold().empty(); }, 150);
    const uint64_t took = sys_NowMs() - start;
    EXPECT_GE(took, 7 * TRK_REQUEST_RETRY_MS);
    EXPECT_LT(took, 8 * TRK_REQUEST_RETRY_MS);
    EXPECT_EQ(g_req_aborts, c.mode_busy ? 7u : 0u);
    ASSERT_FALSE(RequestTold().empty());
    EXPECT_EQ(RequestTold()[0], "1 0 1");
    bool logged = false;
    for (const HalLogRecord& l : tk::Logs())
      logged = logged || (l.line == TRK_LOG_REQUEST_BLOCKED && l.aux1 == (4u | c.reason << 8 | 1u << 16) &&
                          l.aux2 == c.owner);
    EXPECT_TRUE(logged);
    EXPECT_EQ(RequestTold().size(), 1u);
    EXPECT_NE(trk_ChannelRequestView().attempts, 0u) << "the next request is current";
    g_req_mode_busy = 0;
    pers_EventFanoutTestSet(false, false);
    OnCp([] { cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE); });
    tk::RunFor(150);
    EXPECT_EQ(RequestTold(), (Strings{"1 0 1", "2 1 0"}));
  }
  RestoreMode();
  // Freed at 250 ms: the fourth attempt (300 ms) starts it.
  RequestTold().clear();
  OnCp([] {
    cp_ChannelSweepTestStateSet(CP_SWEEP_RUNNING);
    (void)trk_ChannelRequestSubmit(4, RetuneRequest(3, 453'000'000));
  });
  tk::ClearLogs();
  tk::RunFor(250);
  OnCp([] { cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE); });
  EXPECT_TRUE(RequestTold().empty());
  tk::RunFor(100);
  EXPECT_EQ(RequestTold(), (Strings{"3 1 0"}));
  EXPECT_FALSE(tk::Logged(TRK_LOG_REQUEST_BLOCKED));
}

// Eight requests wait behind a blocked one; a ninth fails at once (logged)
// and the eight keep their places.
TEST_F(ChannelRequestTest, NinthWaitingRequestFailsAtOnce) {
  OnCp([] {
    cp_ChannelSweepTestStateSet(CP_SWEEP_RUNNING);
    for (int i = 0; i <= 9; ++i) (void)trk_ChannelRequestSubmit(4, RetuneRequest(i, 451'000'000));
    EXPECT_EQ(trk_ChannelRequestView().waiting, TRK_REQUEST_QUEUE);
  });
  EXPECT_EQ(RequestTold(), (Strings{"9 0 1"}));
  bool logged = false;
  for (const HalLogRecord& l : tk::Logs())
    logged = logged || (l.line == TRK_LOG_REQUEST_QUEUE_FULL && l.aux1 == (4u | TRK_REASON_CALL_CONTEXT << 8 | 8u << 16));
  EXPECT_TRUE(logged);
  OnCp([] { cp_ChannelSweepTestStateSet(CP_SWEEP_IDLE); });
  tk::RunFor(300);
  EXPECT_EQ(RequestTold(), (Strings{"9 0 1", "0 0 2", "1 0 2", "2 0 2", "3 0 2", "4 0 2", "5 0 2", "6 0 2", "7 0 2",
                             "8 1 0"}));
}

// Completions and ends by type: type 0 through the link layer's invokers,
// types 2-4 the request's own call-back; a finish with the flag clear
// completes with its status; calls while idle are logged; a type above 4
// stops the radio.
TEST_F(ChannelRequestTest, CompletionsAndEndsByType) {
  OnCp([] {
    cp_NetworkRegisterTap([](uint32_t, const ChannelOwnerOps*) -> uint32_t { return 0; });
    ChannelRequest r{};
    r.channel = 1;
    r.completion = kRequestDone[0];
    (void)trk_ChannelRequestSubmit(0, r);
    trk_ChannelRequestComplete(5);
    trk_ChannelRequestFinished(0, 1);  // ends with its status
    (void)trk_ChannelRequestSubmit(0, r);
    trk_ChannelRequestFinished(1, 0);  // the channel is the requester's
    cp_NetworkRegisterTap(nullptr);
    // A traffic channel start refused by the channel's link: retried; then
    // ended by its owner.
    ChannelRequest t{};
    t.done = kRequestDone[3];
    (void)trk_ChannelRequestSubmit(3, t);
    trk_ChannelRequestComplete(0);
    trk_ChannelRequestFinished(1, 0);
    trk_ChannelRequestFinished(1, 0);
    trk_ChannelRequestComplete(1);
  });
  EXPECT_EQ(RequestTold(), (Strings{"0 0 5", "0 0 1", "0 1 0", "3 0 0", "3 1 0"}));
  EXPECT_EQ(tk::LogCount(TRK_LOG_REQUEST_IDLE), 2u);
  EXPECT_FATAL(OnCp([] { (void)trk_ChannelRequestSubmit(5, ChannelRequest{}); }), TRK_FATAL_REQUEST_TYPE, 5);
}

// The client channel owner: its table registered through the conventional
// channel operations (a second one refused), its open gives the session
// handle; once the conventional channel runs on that record the client is
// the active one and its request ends with (1, 0, handle), so a request
// waiting behind it starts; resume and release wait while the conventional
// channel moves and run once it has settled; release clears the active
// client.
Strings g_owner_calls;
ConvChannelRecord g_owner_record;
ChannelConfigRecord* OwnerClientOpen() {
  g_owner_calls.push_back("open");
  g_owner_record = ConvChannelRecord{};
  g_owner_record.base.kind = 0;
  g_owner_record.base.rx_frequency = 451'000'000;
  g_owner_record.base.modem_index = 0;
  return &g_owner_record.base;
}
const TrkChannelClientOps kOwnerClient{
    OwnerClientOpen, [](ChannelConfigRecord*) { g_owner_calls.emplace_back("close"); },
    [](uint32_t done, uint32_t status, ChannelConfigRecord* h) {
      g_owner_calls.push_back("completion " + std::to_string(done) + " " + std::to_string(status) +
                         (h == &g_owner_record.base ? " handle" : " other"));
    },
    [](ChannelConfigRecord* h) { g_owner_calls.push_back(h == &g_owner_record.base ? "resume handle" : "resume other"); },
    [](ChannelConfigRecord* h) { g_owner_calls.push_back(h == &g_owner_record.base ? "release handle" : "release other"); }};

// Another client of the conventional channel operations.
ConvChannelRecord g_other_record;
const ChannelOwnerOps kOtherOwner{nullptr,
                             [] {
                               g_other_record = ConvChannelRecord{};
                               g_other_record.base.rx_frequency = 452'000'000;
                               return &g_other_record.base;
                             },
                             nullptr, nullptr, nullptr, nullptr};

// The physical channel started with fake channel modes and RF (link idle).
class ClientOwnerTest : public ConvTest {
 protected:
  void SetUp() override {
    ConvTest::SetUp();
    Start();
    OnCp([] {
      cp_ConvAdapterTestReset();
      trk_ChannelRequestInit();
    });
    pers_EventFanoutTestSet(false, false);
    g_owner_calls.clear();
  }
  // The link takes the registered owner: the RF answers, mode 0 selected.
  void LinkTakes() {
    Answer(chan::g_rf.size() - 1);
    Complete(0, CP_MODE_SELECTED);
    tk::RunFor(20);
  }
};

TEST_F(ClientOwnerTest, ResumeAndReleaseWaitWhileTheChannelMoves) {
  ChannelRequest r{};
  r.client = &kOwnerClient;
  RequestTold().clear();
  OnCp([&] {
    EXPECT_EQ(trk_ChannelRequestSubmit(1, r), 0u);
    EXPECT_EQ(trk_ClientOwnerRegister(&kOwnerClient), 1u) << "one client at a time";
    (void)trk_ChannelRequestSubmit(4, RetuneRequest(1, 451'012'500));  // waits behind the client
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_CLIENT_TWICE));
  tk::RunFor(20);
  EXPECT_EQ(g_owner_calls, (Strings{"open"})) << "not the client's before the channel runs";
  OnCp([] { EXPECT_EQ(trk_ChannelRequestView().waiting, 1u); });
  LinkTakes();
  EXPECT_EQ(g_owner_calls, (Strings{"open", "completion 1 0 handle"}));
  EXPECT_EQ(RequestTold(), (Strings{"1 1 0"})) << "the waiting request ran after it";
  OnCp([] {
    EXPECT_TRUE(cp_IsChannelLinkRunning());
    EXPECT_EQ(trk_ChannelRequestView().active, &kOwnerClient);
    EXPECT_EQ(trk_ChannelRequestView().registered, nullptr);
    EXPECT_FALSE(trk_ChannelRequestIsBusy());
    EXPECT_EQ(cp_GetTxFrequency(), 451'012'500u);
    // Activated already: another activation, with or without the session's
    // handle, is logged and changes nothing.
    tk::ClearLogs();
    trk_ClientOwnerActivate(nullptr);
    trk_ClientOwnerActivate(&g_owner_record.base);
    EXPECT_EQ(tk::LogCount(TRK_LOG_CLIENT_HANDLE), 2u);
    EXPECT_EQ(tk::LogCount(TRK_LOG_REQUEST_IDLE), 0u);
  });
  EXPECT_EQ(g_owner_calls, (Strings{"open", "completion 1 0 handle"}));
  // Another owner takes the channel: while the link moves both wait.
  g_owner_calls.clear();
  OnCp([] {
    ASSERT_EQ(cp_ConvChannelOpsRegister(&kOtherOwner), 0u);
    ASSERT_TRUE(cp_IsChannelLinkBusy());
    trk_ClientOwnerResume(&g_owner_record.base);
    trk_ClientOwnerRelease(&g_owner_record.base);
    EXPECT_EQ(trk_ChannelRequestView().resume_pending, 1u);
    EXPECT_EQ(trk_ChannelRequestView().release_pending, 1u);
  });
  tk::RunFor(100);
  EXPECT_TRUE(g_owner_calls.empty()) << "nothing while the link moves";
  Complete(0, CP_MODE_RELEASED);
  LinkTakes();
  OnCp([] { ASSERT_FALSE(cp_IsChannelLinkBusy()); });
  tk::RunFor(20);
  ASSERT_GE(g_owner_calls.size(), 2u);
  EXPECT_EQ(g_owner_calls[g_owner_calls.size() - 2], "resume handle");
  EXPECT_EQ(g_owner_calls.back(), "release handle");
  OnCp([] {
    EXPECT_EQ(trk_ChannelRequestView().active, nullptr);
    // Settled: runs at once (no client active any more: logged).
    tk::ClearLogs();
    trk_ClientOwnerResume(&g_owner_record.base);
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_CLIENT_HANDLE));
}

// The control channel report: "~" then the line, then ".", with the uptime
// and the current site (RFSS, site, LRA, service class), the signal
// strength, the NAC and the network-active flag; with no site the zero
// form. Nothing without its switch or without the protocol's session.
TEST_F(ChannelRequestTest, ControlChannelReportLines) {
  OnCp([] {
    const uint8_t quality[TRK_LINK_QUALITY_SIZE] = {0xF0, 0xFF, 0xB0, 0xFF, 950 >> 8, 950 & 0xFF};
    trk_SetLinkQuality(quality);
    trk_ReportSetControlChannel(1);
  });
  std::string want;
  OnCp([&] {
    trk_ReportControlChannel();  // no session: nothing
    scp_TestSessionOpen();
    char line[64];
    std::snprintf(line, sizeof line, "~c%08xI0000L00C00S0N000A0", static_cast<unsigned>(sys_NowMs()));
    want = line;
    trk_ReportControlChannel();
  });
  EXPECT_EQ(scp_tap::Taps()->lines, (Strings{want, "."}));
  scp_tap::Taps()->lines.clear();
  OnCp([&] {
    cp_SharedStateModify()->RxNac = 0x293;
    TrkSiteMakeKnown();
    trk_PostReportControlChannel();
    char line[64];
    std::snprintf(line, sizeof line, "~c%08xI0203L01C70S950N293A1", static_cast<unsigned>(sys_NowMs()));
    want = line;
  });
  EXPECT_EQ(scp_tap::Taps()->lines, (Strings{want, "."}));
  scp_tap::Taps()->lines.clear();
  OnCp([] { trk_ReportSetControlChannel(0); });
  OnCp([] { trk_ReportControlChannel(); });
  EXPECT_TRUE(scp_tap::Taps()->lines.empty());
}

// The site table and registration reports: the home system's line, then
// one line per table entry of an allowed system, then "."; the registered
// unit with its groups.
TEST_F(ChannelRequestTest, SiteTableAndRegistrationReportLines) {
  scp_TestSessionOpen();
  const auto entry = [](uint16_t sys, uint16_t site, uint16_t rfss, uint16_t number, uint32_t type,
                        ChannelRuntime r) {
    const auto word = static_cast<uint16_t>(1 << 12 | number);
    (void)trk_AddChannelEntry({trk_ChannelKey(0xABCDE, sys), site, rfss, word, word, type}, r);
  };
  OnCp([&] {
    trk_IdenStore({450'000'000, 455'000'000, 12'500, 1}, 1, 0x123, 0xABCDE);
    trk_ChannelTableLoad();
    trk_ChannelTableReset();
    ChannelRuntime r = trk_DefaultChannelRuntime();
    r.effectivePriority = 3;
    r.controlState = 1;
    r.secondaryState = 2;
    r.level = 870;
    r.mark = 1;
    entry(0x123, 3, 2, 200, 1, r);
    entry(0x124, 4, 2, 201, 0, r);  // another system: not listed
    r.effectivePriority = 4;
    r.secondaryState = 1;
    r.level = 800;
    entry(0x123, 5, 1, 202, 2, r);
  });
  RegistrationMachineView* m = trk_RegistrationTestEdit();
  m->registeredUnit = 0x1123456;
  m->affiliatedGroup = 0x11;
  m->announcementGroup = 0x2;
  std::string up;
  OnCp([&] {
    RadioSharedState* s = cp_SharedStateModify();
    s->NetworkType = 3;
    s->HomeWacn = 0xABCDE;
    s->HomeSystem = 0x123;
    trk_NetworkSetupTestSetHome({0xABCDE, 0x123, 0, 0});
    trk_ReportSetSiteTable(1);
    trk_ReportSetRegistration(1);
  });
  OnCp([&] {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(sys_NowMs()));
    up = text;
    trk_ReportSiteTable();
    trk_ReportRegistration();
  });
  EXPECT_EQ(scp_tap::Taps()->lines, (Strings{"~S" + up + "WabcdeS123", "~sI0203F452500000P3T1S0870D0R1A2V1",
                                              "~sI0105F452525000P4T2S0800D0R1A1V1", ".",
                                              "~r" + up + "U123456G0011A0002", "."}));
}

// The registration-off switch: set through posted calls, kept in persistent
// variable 15 and loaded from it at the trunking start.
TEST_F(ChannelRequestTest, RegistrationOffSwitchIsPersistent) {
  OnCp([] { trk_RegistrationOffSet(1); });
  tk::RunFor(200);
  uint8_t stored = 0;
  EXPECT_TRUE(nv_Read(15, &stored, 1));
  EXPECT_EQ(stored, 1u);
  OnCp([] {
    EXPECT_EQ(trk_IsRegistrationOff(), 1u);
    trk_ChannelRequestTestReset();
    trk_RegistrationOffLoad();
    EXPECT_EQ(trk_IsRegistrationOff(), 1u);
  });
  OnCp([] { trk_RegistrationOffSet(0); });
  tk::RunFor(200);
  EXPECT_TRUE(nv_Read(15, &stored, 1));
  EXPECT_EQ(stored, 0u);
  OnCp([] { EXPECT_EQ(trk_IsRegistrationOff(), 0u); });
}

}  // namespace
