// The settings command f through the port: the value rules of its table,
// the report switches of setting 0, the alert tone and its timer, the bytes
// of the messages the settings send, the list of setting A and the unit id
// write of setting F.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_requests.h"
#include "core/node_id.h"
#include "calls/call_pending.h"
#include "pers/trunked/emergency_mode.h"
#include "serial_cmd/long_reports.h"
#include "serial_cmd/settings_command.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "tests/doubles/trunking/activity_links_tap.h"
#include "tests/serial_cmd/scp_fixture.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"
#include "trunking/activity_links.h"

namespace {

std::string SettingError(uint32_t code) {
  char p[4];
  snprintf(p, sizeof p, "0%02u", code);
  return "." + Frame('e', p) + ".";
}

}  // namespace

class ScpSettingsTest : public ScpTest {
 protected:
  void TearDown() override {
    scp_SettingsTestReset();
    ScpTest::TearDown();
  }
  static std::string F(const std::string& payload) { return Send(Line('f', payload)); }
};

// Each row's range edges, a value without digits, and the format checks of
// the dispatch.
TEST_F(ScpSettingsTest, ValueRules) {
  struct Case {
    std::string payload;
    std::string out;
  };
  const std::string ok = ".";
  const Case cases[] = {
      {"G", SettingError(3)},        {"1x", SettingError(3)},      {"05", SettingError(3)},
      {"000", SettingError(3)},      {"08", SettingError(1)},       {"01234", SettingError(3)},
      {"0011", SettingError(3)},      {"122", SettingError(3)},     {"24", SettingError(3)},
      {"334000", SettingError(3)},   {"43", SettingError(3)},      {"4", ok},
      {"54", SettingError(3)},       {"62", SettingError(3)},      {"6", ok},
      {"72", SettingError(3)},       {"82", SettingError(3)},      {"8", ok},
      {"92", SettingError(3)},       {"A265536", SettingError(3)}, {"B2026", SettingError(3)},
      {"B2025", SettingError(1)},    {"B", SettingError(1)},       {"C65536", SettingError(3)},
      {"D1000", SettingError(3)},    {"E2", SettingError(3)},      {"F0", SettingError(3)},
      {"F16777215", SettingError(3)}, {"F", SettingError(3)},      {"D3", SettingError(6)},
      {"D064", SettingError(3)},     {"D22", SettingError(3)},     {"017", SettingError(3)},
      {"090", SettingError(1)},      {"0107", SettingError(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(F(c.payload), c.out);
  }
}

TEST_F(ScpSettingsTest, ReportSwitches) {
  ScpReportSwitches* sw = scp_ReportSwitches();
  EXPECT_EQ(F("00"), "." + Frame('M', "R")) << "the remote control session starts: its frames are the only output";
  EXPECT_TRUE(Send(Line('E', "")).starts_with(Frame('+', "E"))) << "and its E ends it";
  EXPECT_EQ(F("021"), SettingError(6)) << "level needs the switch on";
  EXPECT_EQ(F("011"), ".");
  EXPECT_EQ(F("0101"), ".") << "three digits: G 1, D 1";
  ASSERT_EQ(Heard(0x2831).size(), 1u) << "sent only when the switch was off";
  EXPECT_EQ(Heard(0x2831)[0], (Bytes{3, 1, sys_LocalNodeId(), sys_LocalPortId()})) << "the port's own address";
  EXPECT_EQ(F("025"), ".");
  ASSERT_EQ(Heard(0x1CBF).size(), 1u);
  EXPECT_EQ(Heard(0x1CBF)[0], (Bytes{3, 1, sys_LocalNodeId(), sys_LocalPortId(), 0, 0, 0, 0, sys_LocalNodeId(), 51,
                                     0, 0}));
  EXPECT_EQ(F("010"), ".");
  EXPECT_EQ(Heard(0x2832).size(), 1u);
  EXPECT_EQ(scp_LevelSwitch(), 0);
  struct Case {
    std::string payload;
    uint8_t ScpReportSwitches::*field;
    uint8_t value;
  };
  const Case cases[] = {
      {"040", &ScpReportSwitches::unsolicited, 0}, {"041", &ScpReportSwitches::unsolicited, 1},
      {"042", &ScpReportSwitches::key_press, 1},   {"043", &ScpReportSwitches::key_press, 0},
      {"044", &ScpReportSwitches::hardware_flag, 1}, {"045", &ScpReportSwitches::hardware_flag, 0},
      {"054", &ScpReportSwitches::channel_name, 1}, {"053", &ScpReportSwitches::channel_name, 0},
      {"051", &ScpReportSwitches::channel_change, 1}, {"050", &ScpReportSwitches::channel_change, 0},
      {"061", &ScpReportSwitches::w_reports, 1},   {"060", &ScpReportSwitches::w_reports, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(F(c.payload), ".");
    EXPECT_EQ(sw->*c.field, c.value);
  }
  EXPECT_EQ(F("030"), ".");
  EXPECT_EQ(scp_Config()->option_a, 0);
  EXPECT_EQ(F("031"), ".");
  EXPECT_EQ(scp_Config()->option_a, 1);
}

// V 0 refuses while a call is being set up or the emergency flag is set
// (5); setting E is taken for either value;
// setting C needs a P25 digital channel, a leading 0 and one more digit, and
// the network's field 0x11548 other than 1.
TEST_F(ScpSettingsTest, RemoteStartDataServiceAndUnitRequest) {
  PostToPers(0x0C07, Bytes(4, 0));
  EXPECT_EQ(F("00"), SettingError(5)) << "a call request is pending";
  OnPers([] { call_ClearCallPending(); });
  OnPers([] { pers_SetEmergencyFlag(1); });
  EXPECT_EQ(F("00"), SettingError(5)) << "the emergency flag is set";
  OnPers([] { pers_SetEmergencyFlag(0); });

  // No packet data service takes a start or stop: refused.
  EXPECT_EQ(F("E1"), SettingError(6));
  EXPECT_EQ(F("E0"), SettingError(6));

  EXPECT_EQ(F("C01234"), SettingError(6)) << "not a P25 digital channel";
  const auto digital = [] {
    trk_ChannelContextTestEdit()->p25Digital = 1;
    trk_ChannelContextTestEdit()->networkIndex = 0;
  };
  digital();
  // The factory network has 0x11548 set (it is also the unit status
  // receive switch).
  EXPECT_EQ(F("C05"), SettingError(6)) << "the network refuses unit requests";
  TearDown();
  Start({{{0x11548, 0}, 0}});
  digital();
  struct Case {
    const char* payload;
    std::string out;
  };
  static std::vector<std::string> calls;
  calls.clear();
  trk_ActivityLinksTestTap([](const char* call) {
    if (std::string(call).rfind("trk_SendUnitCall", 0) == 0) calls.emplace_back(call);
  });
  const Case cases[] = {{"C1234", SettingError(3)}, {"C0", SettingError(3)}, {"C", SettingError(3)},
                        {"C01234", "."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(F(c.payload), c.out);
  }
  trk_ActivityLinksTestTap(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"trk_SendUnitCall 1234"})) << "only the accepted request calls";
}

TEST_F(ScpSettingsTest, AlertToneAndItsTimer) {
  const uint8_t N = sys_LocalNodeId();
  const uint8_t P = sys_LocalPortId();
  const auto tone = [&](uint8_t id, uint8_t on) { return Bytes{3, 1, N, P, 0, 0, 0, id, 0, 0, 0, on}; };
  EXPECT_EQ(F("342"), ".");
  ASSERT_EQ(Heard(0x1CCF).size(), 1u);
  EXPECT_EQ(Heard(0x1CCF)[0], tone(4, 1));
  EXPECT_EQ(F("345"), SettingError(5)) << "the timer runs";
  tk::RunFor(250);
  ASSERT_EQ(Heard(0x1CCF).size(), 2u);
  EXPECT_EQ(Heard(0x1CCF)[1], tone(4, 0));
  EXPECT_EQ(F("340"), ".");
  ASSERT_EQ(Heard(0x1CCF).size(), 3u);
  EXPECT_EQ(Heard(0x1CCF)[2], tone(4, 0)) << "only the off message";
  tk::RunFor(1000);
  EXPECT_EQ(Heard(0x1CCF).size(), 3u);
  EXPECT_EQ(F("3119"), ".") << "code 11 is tone 30, no duration";
  EXPECT_EQ(Heard(0x1CCF)[3], tone(30, 1));
  EXPECT_EQ(F("3249"), ".") << "code 24 is tone 22";
  EXPECT_EQ(Heard(0x1CCF)[4], tone(22, 1));
  EXPECT_EQ(F("330500"), ".") << "four digits or more: code V / 10000, V % 10000 ms";
  tk::RunFor(300);
  EXPECT_EQ(Heard(0x1CCF).size(), 6u);
  tk::RunFor(300);
  EXPECT_EQ(Heard(0x1CCF).size(), 7u);
  for (const char* refused : {"319", "329", "399", "3109", "3259"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(F(refused), SettingError(3));
  }
}

// The bytes after the head of what each setting sends the PERS task.
TEST_F(ScpSettingsTest, MessagesOfTheSettings) {
  const uint8_t N = sys_LocalNodeId();
  const uint8_t P = sys_LocalPortId();
  struct Case {
    std::string payload;
    uint16_t id;
    Bytes body;
    bool running = false;  // the PERS task has reported an emergency running (call state 1)
  };
  const Case cases[] = {
      {"41", 0x1C0B, {3, 1, N, P, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"40", 0x1C0B, {3, 1, N, P, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"42", 0x1C0B, {3, 1, N, P, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 2}},
      {"51", 0x2838, {3, 1, 3, 1, 0, 0, 0, 1}},
      {"81", 0x1C5B, {3, 1, N, P, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"80", 0x1C5B, {3, 1, N, P, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"D063", 0x1440, {0, 63, 0, 0}},
      {"D199", 0x1442, {0, 0, 0, 99}},
      {"D21", 0x1441, {0, 1, 0, 0}},
      {"21", 0x1C88, {3, 1, N, P, 0, 0, 0, 1}},
      {"22", 0x1C88, {3, 1, N, P, 0, 0, 0, 2}, true},
      {"23", 0x1CFA, {0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    // The emergency "21" starts ends on its own well within a second on the
    // factory channel (its end report sets the call state back to 0), so a
    // cancel is tried while the PERS task reports one running.
    if (c.running) Translate(0x1C89, {3, 1, N, P, 0, 0, 0, 0});
    scp_test::HeardAll().clear();
    EXPECT_EQ(F(c.payload).substr(0, 1), ".") << "the PERS task's reports may follow";
    ASSERT_EQ(Heard(c.id).size(), 1u);
    EXPECT_EQ(Heard(c.id)[0], c.body);
  }
  EXPECT_EQ(F("22"), SettingError(6)) << "the call state is 0 already";
  EXPECT_EQ(F("20").substr(0, 1), ".");
  Translate(0x1C89, {3, 1, N, P, 0, 0, 0, 0});  // the PERS task reports one running
  EXPECT_EQ(F("21"), SettingError(5)) << "the call state is 1";
  EXPECT_EQ(F("60"), ".");
  EXPECT_EQ(scp_GetSession()->reports_suppressed, 0);
  EXPECT_EQ(F("61"), ".");
  EXPECT_EQ(scp_GetSession()->reports_suppressed, 1);
}

TEST_F(ScpSettingsTest, ListOfTheFactoryTable) {
  const std::string name_frames = F("A1");
  const std::string expected_start = Frame('k', "0") + ".";
  EXPECT_EQ(name_frames.find(expected_start), 1u) << name_frames;
  EXPECT_NE(name_frames.find(Frame('k', "F0") + "."), std::string::npos) << name_frames;
  EXPECT_NE(name_frames.find("k06100000"), std::string::npos) << name_frames;
}

TEST_F(ScpSettingsTest, OwnUnitIdWrittenOrLeftAsItWas) {
  SessionSummary summary{};
  ASSERT_NE(call_GetSessionSummary(&summary), 0);
  const uint16_t network = cfg_GetEntryNetwork(summary.address);
  ASSERT_NE(network, CFG_NONE);
  EXPECT_EQ(F("F123"), ".");
  EXPECT_EQ(db_ReadField(nullptr, 0x1C801, network, 0, 32, 0, 0), 123u);
  db_WriterTestFailNextBlock(1);
  EXPECT_EQ(F("F456"), SettingError(6));
  EXPECT_EQ(db_ReadField(nullptr, 0x1C801, network, 0, 32, 0, 0), 123u) << "nothing committed";
  EXPECT_EQ(F("F789"), ".") << "the writer is free again";
  EXPECT_EQ(db_ReadField(nullptr, 0x1C801, network, 0, 32, 0, 0), 789u);
}
