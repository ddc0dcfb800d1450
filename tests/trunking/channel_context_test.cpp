// The channel context load: every field, the reports and their bytes by
// network type, the report skip rule, the unit-service timing, the channel
// change notices and the switchable mode.
#include <gtest/gtest.h>

#include "calls/call_requests.h"
#include "calls/indications.h"

#include "pers/trunked/interconnect_call.h"
#include "keymgmt/kmm_keys_test.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/site_events.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace {

uint32_t g_context_reports;  // 0x1C82 posted since the counter was cleared

constexpr uint16_t kConv = 1;     // entry, channel and network 1
constexpr uint16_t kTrunked = 2;  // entry, channel and network 2 (type 3)

TEST_F(ContextTest, LoadByNetworkType) {
  struct Case {
    const char* name;
    uint32_t type, subtype, digital_word, switchable;
    uint8_t air, digital;
    uint32_t mode, word;
    uint32_t codes;  // code A reported (0x11549 = 2 maps to 3 where the codes are read)
    uint8_t opt_a, opt_b, trunked_svc;
    bool refused;
  };
  // Network 1 with 0x11549 = 2, 0x11577 = 4, 0x11576 = 1; 0x40 in a word
  // stands for the unit service mask; a switchable mode is applied before
  // the load.
  const Case cases[] = {
      {"type 0", 0, 0, 0, 0, 1, 1, 1, 0x14040, 3, 0, 0, 0, false},
      {"type 1 sub-type 1", 1, 1, 0, 0, 0, 0, 6, 0x14000, 1, 0, 0, 0, false},
      {"type 1 sub-type 5", 1, 5, 0, 0, 0, 0, 4, 0x14040, 3, 0, 0, 0, false},
      {"type 1 sub-type 0", 1, 0, 0, 0, 0, 0, 0, 0x14000, 1, 0, 0, 0, false},
      {"type 2, 0x1C815 0", 2, 0, 0, 0, 1, 0, 3, 0x14040, 3, 0, 0, 0, false},
      {"type 2, 0x1C815 1", 2, 0, 1, 0, 1, 1, 3, 0x14040, 3, 0, 0, 0, false},
      {"type 3", 3, 0, 0, 0, 1, 1, 2, 0x14040, 3, 1, 1, 1, false},
      {"type 6 mode 0", 6, 0, 0, 0, 1, 0, 5, 0x14040, 3, 0, 0, 0, false},
      {"type 6 mode 1", 6, 0, 0, 1, 1, 0, 4, 0x14040, 3, 0, 0, 0, false},
      {"type 6 mode 2", 6, 0, 0, 2, 1, 1, 1, 0x14040, 3, 0, 0, 0, false},
      {"type 4 (refused)", 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
      {"type 5 (refused)", 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build({{{0x1C800, kConv}, c.type},
           {{0x11527, kConv}, c.subtype},
           {{0x1C815, kConv}, c.digital_word},
           {{0x1C801, kConv}, 0x456789},
           {{0x11549, kConv}, 2},
           {{0x11577, kConv}, 4},
           {{0x11576, kConv}, 1}});
    Bodies().clear();
    pers_ServiceRecordsTestReset();
    const uint32_t mode = c.switchable;
    OnPers([mode] {
      trk_ChannelContextTestReset();
      pers_ChannelReportsReset();
      trk_ApplySwitchableMode(mode);
    });
    Bodies().clear();
    tk::ClearLogs();
    Load(kConv);
    const ChannelContext& x = Ctx();
    EXPECT_EQ(x.channelIndex, kConv);
    EXPECT_EQ(x.networkIndex, kConv);
    EXPECT_EQ(x.networkType, c.type);
    EXPECT_EQ(x.p25AirInterface, c.air);
    EXPECT_EQ(x.p25Digital, c.digital);
    EXPECT_EQ(x.contextLoaded, 1);
    EXPECT_EQ(x.ownSuid.unitId, 0x456789u);
    EXPECT_EQ(x.ownSuid.systemId, c.type == 3 ? 0x123 : 0);
    EXPECT_EQ(x.ownSuid.wacnId, c.type == 3 ? 0xABCDEu : 0);
    EXPECT_EQ(LastStatus(), (Status{kConv, c.mode, WithMask(c.word), c.type == 3 ? 0u : 1u})) << "simplex unless trunked";
    EXPECT_EQ(tk::Logged(TRK_LOG_TYPE_REFUSED), c.refused);
    if (c.refused) {
      EXPECT_TRUE(Sent(PERS_MSG_CHANNEL_DETAILS).empty());
      EXPECT_TRUE(Sent(CALL_MSG_CONTEXT_REPORT).empty());
      EXPECT_EQ(pers_ServiceRecordsView().sets + pers_ServiceRecordsView().posts, 0u) << "no service request";
      continue;
    }
    EXPECT_EQ(pers_ServiceRecordsView().sets, 1u) << "cp_ServiceRequestStart(network, 0, 0)";
    EXPECT_EQ(pers_ServiceRecordsView().request, 0u);
    // The CP task's service request start posts its own details (the
    // profile flags) unless they repeat; the context's come last.
    const auto details = Sent(PERS_MSG_CHANNEL_DETAILS);
    ASSERT_GE(details.size(), 1u);
    ASSERT_LE(details.size(), 2u);
    EXPECT_EQ((std::vector<uint8_t>(details.back().begin() + 4, details.back().begin() + 8)),
              (std::vector<uint8_t>{c.opt_a, c.opt_b, c.trunked_svc, 0}));
    // The channel report 0x1C18 (offsets from byte 8): A at 4, B at 8, the
    // flags at 112, the mask at 116, 1 at 120, 1 at 168, 0 at 172.
    const auto reports = Sent(CALL_MSG_CONTEXT_REPORT);
    ASSERT_EQ(reports.size(), 1u);
    const std::vector<uint8_t>& r = reports[0];
    EXPECT_EQ(Be32(r, 4), c.codes);
    EXPECT_EQ(Be32(r, 8), 1u);
    EXPECT_EQ(Be32(r, 112), 10u + 0x10) << "0x11509 is set on every network, 0x1154B and 0x1C809 are not";
    EXPECT_EQ(Be32(r, 116), 0x1FFFu);
    EXPECT_EQ(std::vector<uint32_t>({Be32(r, 120), r.at(124), r.at(168), Be32(r, 172)}),
              std::vector<uint32_t>({1, 0, 1, 0}));
  }
}

TEST_F(ContextTest, StatusWordBits) {
  // The location bit (0x20000) follows the location protocol's channel flag,
  // which is never set.
  struct Case {
    uint32_t option_11554, option_1c841;
    uint32_t word;
  };
  const Case cases[] = {
      {0, 0, 0x14000},  {1, 0, 0x16000},  {3, 0, 0x2000},
      {0, 1, 0x114000}, {0, 2, 0x214000}, {0, 3, 0x14000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option_11554 << " " << c.option_1c841);
    Build({{{0x11554, kConv}, c.option_11554}, {{0x1C841, kConv}, c.option_1c841}});
    OnPers([] { pers_ChannelReportsReset(); });
    Load(kConv);
    EXPECT_EQ(LastStatus().word, c.word | ServiceMask());
  }
}

TEST_F(ContextTest, ReportsSkippedOnlyWhileBusyWithoutCallOnAnotherConventionalChannel) {
  struct Case {
    const char* name;
    bool busy, call;
    uint16_t selected;
    uint16_t entry;
    bool reported;
  };
  const Case cases[] = {
      {"busy, no call, other selected", true, false, 0, kConv, false},
      {"not busy", false, false, 0, kConv, true},
      {"a call", true, true, 0, kConv, true},
      {"the selected channel", true, false, kConv, kConv, true},
      {"type 3", true, false, 0, kTrunked, true},
  };
  Build({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionBusy(c.busy);
    Sel().held = c.call;
    Sel().selectedAddress = c.selected;
    OnPers([] { pers_ChannelReportsReset(); });
    Bodies().clear();
    Load(c.entry);
    EXPECT_EQ(Sent(PERS_MSG_CHANNEL_STATUS).size(), c.reported ? 1u : 0u);
    EXPECT_EQ(Ctx().channelIndex, c.entry) << "the context is loaded either way";
  }
}

TEST_F(ContextTest, TrunkedReloadWhileBusyKeepsModeTwoAndReReportsAfterAHeldChange) {
  Build({});
  Load(kTrunked);
  EXPECT_EQ(Ctx().serviceMode, 2u);
  L().clear();
  // Registered: the re-report flag shows each re-report; the re-sent
  // registration status is a 0x1C82.
  g_context_reports = 0;
  pers_SetPostTap([](const TaskMessage* m) { g_context_reports += m->id == 0x1C82 ? 1 : 0; });
  RegistrationRecordsView* reg = trk_RegistrationRecordsTestEdit();
  reg->registered = 1;
  reg->reReport = 0;
  SelectionBusy(true);
  trk_SiteEventsTestEdit()->siteEventActive = true;
  Load(kTrunked);
  EXPECT_EQ(LastStatus().mode, 2u);
  EXPECT_EQ(g_context_reports, 0u) << "busy with mode 2: left as is";
  EXPECT_FALSE(trk_GetReReportFlag());
  // Not busy: the site-event episode, or the change-held flag (cleared), re-report.
  SelectionBusy(false);
  Load(kTrunked);
  EXPECT_EQ(g_context_reports, 1u) << "the registration status sent again";
  EXPECT_TRUE(trk_GetReReportFlag());
  trk_SiteEventsTestEdit()->siteEventActive = false;
  L().clear();
  reg->reReport = 0;
  OnPers([] { trk_ChangeHeldSet(1); });
  Load(kTrunked);
  EXPECT_TRUE(trk_GetReReportFlag());
  EXPECT_EQ(trk_ChangeHeld(), 0);
  reg->reReport = 0;
  Load(kTrunked);
  EXPECT_FALSE(trk_GetReReportFlag());
  pers_SetPostTap(nullptr);
}

TEST_F(ContextTest, UnitServiceTiming) {
  struct Case {
    const char* name;
    uint16_t entry;
    Rows rows;
    uint32_t count, interval, timeout, wait;
    std::vector<uint32_t> logged;
  };
  const Case cases[] = {
      {"trunked 0", kTrunked, {{{0x1E608, kTrunked}, 0}}, 1, 0, 10000, 5000, {TRK_LOG_RETRY_INTERVAL_ZERO}},
      {"trunked 1", kTrunked, {{{0x1E608, kTrunked}, 1}}, 3, 333, 10000, 5000, {}},
      {"trunked 2", kTrunked, {{{0x1E608, kTrunked}, 2}}, 5, 400, 10000, 5000, {}},
      {"trunked 7", kTrunked, {{{0x1E608, kTrunked}, 7}}, 5, 1400, 10000, 5000, {}},
      {"trunked 400: the interval saturates", kTrunked, {{{0x1E608, kTrunked}, 400}}, 5, 65535, 10000, 5000, {}},
      {"zero time-out and wait",
       kTrunked,
       {{{0x1E60C, kTrunked}, 0}, {{0x1E60B, kTrunked}, 0}},
       5,
       400,
       0,
       0,
       {TRK_LOG_RESPONSE_TIMEOUT_ZERO, TRK_LOG_RESPONSE_WAIT_ZERO}},
      {"time-out above 49 days saturates",
       kTrunked,
       {{{0x1E60C, kTrunked}, 5'000'000}, {{0x1E60B, kTrunked}, 4'294'968}},
       5,
       400,
       0xFFFFFFFF,
       0xFFFFFFFF,
       {}},
      {"conventional 0", kConv, {{{0x1C813, kConv}, 0}, {{0x1C812, kConv}, 4}}, 4, 0, 1, 1, {TRK_LOG_CONV_INTERVAL_ZERO}},
      {"conventional 65", kConv, {{{0x1C813, kConv}, 65}}, 0, 65000, 1, 1, {}},
      {"conventional 66", kConv, {{{0x1C813, kConv}, 66}}, 0, 65535, 1, 1, {}},
      {"conventional 70", kConv, {{{0x1C813, kConv}, 70}}, 0, 65535, 1, 1, {}},
  };
  const uint32_t lines[] = {TRK_LOG_RETRY_INTERVAL_ZERO, TRK_LOG_RESPONSE_TIMEOUT_ZERO, TRK_LOG_RESPONSE_WAIT_ZERO,
                            TRK_LOG_CONV_INTERVAL_ZERO};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.rows);
    L().clear();
    tk::ClearLogs();
    Load(c.entry);
    EXPECT_EQ(Ctx().unitRetryCount, c.count);
    EXPECT_EQ(Ctx().unitRetryIntervalMs, c.interval);
    EXPECT_EQ(trk_GetUnitServiceTimeoutMs(), c.timeout);
    EXPECT_EQ(trk_GetNetworkResponseWaitMs(), c.wait);
    EXPECT_EQ(On([] { return trk_IspTestTiming(); }), (IspTiming{c.count, c.interval, c.timeout}));
    for (uint32_t line : lines) {
      const bool want = std::find(c.logged.begin(), c.logged.end(), line) != c.logged.end();
      EXPECT_EQ(tk::Logged(line), want) << line;
    }
  }
}

TEST_F(ContextTest, InterconnectTimeSaturates) {
  Build({{{0x1157A, kConv}, 30}});
  Load(kConv);
  EXPECT_EQ(trk_GetInterconnectTimeMs(), 30000u);
  Build({{{0x1157A, kConv}, 0xFFFFFFFF}});
  Load(kConv);
  EXPECT_EQ(trk_GetInterconnectTimeMs(), 0xFFFFFFFFu);
}

uint16_t g_changed = 0xFFFF;
void Changed(uint16_t channel) { g_changed = channel; }

TEST_F(ContextTest, ChannelChangeNotices) {
  Build({});
  EXPECT_FALSE(trk_IsP25DigitalActive());
  uint16_t out = 0;
  OnPers([&out] { EXPECT_EQ(trk_SetChannelChangeCallback(Changed, &out), nullptr); });
  EXPECT_EQ(out, 0) << "the context's channel before any load";
  g_changed = 0xFFFF;
  const Strings notices = {"path", "call_ArbiterReevaluate"};
  call_ArbiterTestTap(
      [](const std::string& call, ArbiterClient* client) {
        if (client == nullptr) L().push_back(call);
      },
      false);
  // The first load ever is a new channel, channel 0 included.
  Load(0);
  EXPECT_EQ(Only(notices), (Strings{"path 0", "path 2", "call_ArbiterReevaluate"}));
  EXPECT_EQ(g_changed, 0);
  L().clear();
  g_changed = 0xFFFF;
  Load(0);
  EXPECT_EQ(Only(notices), Strings{"call_ArbiterReevaluate"}) << "the same entry again";
  EXPECT_EQ(g_changed, 0xFFFF);
  L().clear();
  Load(kTrunked);
  EXPECT_EQ(Only(notices), (Strings{"path 0", "call_ArbiterReevaluate"})) << "type 3: no path 2";
  EXPECT_EQ(g_changed, kTrunked);
  EXPECT_TRUE(trk_IsP25DigitalActive());
  OnPers([&out] { EXPECT_EQ(trk_SetChannelChangeCallback(nullptr, &out), Changed); });
  EXPECT_EQ(out, 0xFFFF);
  call_ArbiterTestTap(nullptr, false);
}

// Every load hands the PERS hub the service-state query of a trunked system
// (none otherwise) and has the interconnect re-read its time.
TEST_F(ContextTest, LoadHandsTheHubItsQueryAndTheInterconnectItsTime) {
  Build({});
  Load(kTrunked);
  EXPECT_TRUE(On([] { return pers_ServiceStateHasQuery(); }));
  EXPECT_EQ(On([] { return pers_ServiceStateKept(); }), On([] { return trk_GetSiteServiceState(); }));
  EXPECT_EQ(pers_PhoneTestView().interconnectTimeMs, On([] { return trk_GetInterconnectTimeMs(); }));
  Load(0);
  EXPECT_FALSE(On([] { return pers_ServiceStateHasQuery(); })) << "a conventional load clears it";
}

TEST_F(ContextTest, SwitchableMode) {
  struct Case {
    uint32_t mode;
    uint32_t digital;
    Strings path;
    Status status;
  };
  const Case cases[] = {
      {0, 0, {"path 3"}, {kConv, 5, 0, 1}},
      {1, 0, {"path 3", "path 2"}, {kConv, 0, 0, 1}},
      {2, 1, {"path 3", "path 2"}, {kConv, 1, 0x40, 1}},
  };
  Build({{{0x1C800, kConv}, 6}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Load(kConv);
    L().clear();
    Bodies().clear();
    const uint32_t mode = c.mode;
    OnPers([mode] { trk_ApplySwitchableMode(mode); });
    EXPECT_EQ(trk_GetSwitchableMode(), c.mode);
    EXPECT_EQ(Ctx().p25Digital, c.digital);
    EXPECT_EQ(Only({"path"}), c.path);
    EXPECT_EQ(LastStatus(), (Status{c.status.channel, c.status.mode, WithMask(c.status.word), c.status.simplex}));
  }
  // Another type only stores the mode.
  Load(0);
  Bodies().clear();
  L().clear();
  OnPers([] { trk_ApplySwitchableMode(2); });
  EXPECT_EQ(trk_GetSwitchableMode(), 2u);
  EXPECT_TRUE(L().empty());
  EXPECT_TRUE(Sent(PERS_MSG_CHANNEL_STATUS).empty());
  Load(kConv);
  EXPECT_FATAL(OnPers([] { trk_ApplySwitchableMode(3); }), 3u, kConv);
}

TEST_F(ContextTest, StartupLoadsTheSessionSummarysEntry) {
  Build({});
  OnPers([] { call_RequestsTestReset(); });
  kmm_KeysTestPowerUp();  // the key tables not loaded yet
  OnPers([] { trk_LoadStartupChannelContext(); });
  EXPECT_EQ(Ctx().contextLoaded, 0) << "no summary: nothing loaded";
  EXPECT_EQ(kmm_KeysetState(0x01), KEYSET_ACTIVE) << "the key state's start-up loads the key tables";
  // A conventional head session on kTrunked (address state 0): its entry.
  OnPers([] {
    call_RequestsTestReset();
    uint32_t h = 5;
    (void)call_OpenSession(8, 4, 2, 1, &h, nullptr, kTrunked, 0, 0);
  });
  OnPers([] { trk_LoadStartupChannelContext(); });
  EXPECT_EQ(Ctx().channelIndex, kTrunked);
  // A trunked head without a held address: the current channel.
  OnPers([] {
    call_RequestsTestReset();
    uint32_t h = 5;
    (void)call_OpenTrunkedSession(4, 2, 0, 0, 0, 0, &h, nullptr);
  });
  Sel().currentChannel = kConv;
  OnPers([] { trk_LoadStartupChannelContext(); });
  EXPECT_EQ(Ctx().channelIndex, kConv);
  // A conventional head without a channel (address state 1).
  OnPers([] {
    call_RequestsTestReset();
    uint32_t h = 5;
    (void)call_OpenSession(8, 4, 2, 1, &h, nullptr, 0xFFFF, 0, 0);
  });
  Sel().currentChannel = 0;
  OnPers([] { trk_LoadStartupChannelContext(); });
  EXPECT_EQ(Ctx().channelIndex, kConv) << "first byte clear: nothing loaded";
  OnPers([] { call_RequestsTestReset(); });
}

TEST_F(ContextTest, InstanceClosedIsFatal) {
  // No codeplug built: instance 1 is not open.
  EXPECT_FATAL(Load(kConv), 1u, kConv);
  TearDown();
  SetUp();
  EXPECT_FATAL(OnPers([] { (void)trk_IsSameSystemAsCurrent(kTrunked); }), 1u, kTrunked);
}

}  // namespace
