// Unit-to-unit services over the air in a whole radio registered on the site
// model's control channel: the site's call alert reaches the PERS task and
// is acknowledged; the radio's own call alert is answered by the site with
// an acknowledgement or a deny; the factory codeplug ignores an inhibit
// command, a codeplug accepting it obeys the inhibit and the uninhibit; a
// message with a code of the message table is reported and acknowledged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "cp/channel/channel_modes.h"
#include "drivers/radio_inhibit.h"
#include "pers/core/pers_routing.h"
#include "platform/board/p25_site_units.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/trunking/registered_radio_fixture.h"
#include "trunking/unit_monitor.h"
#include "trunking/unit_services_receive.h"
#include "trunking/unit_services_send.h"

namespace unit_services_end_to_end {

constexpr uint32_t kCaller = 0x000123;
constexpr uint8_t kRequester = 9;

std::vector<std::pair<uint16_t, std::vector<uint8_t>>> g_unit_messages;
std::vector<std::pair<uint16_t, uint64_t>> g_timed;  // 0x1C0B and 0x2842 at the PERS task, with the ms

class UnitServicesEndToEnd : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    g_unit_messages.clear();
    g_timed.clear();
    // The kit's start skips the mode-2 start, which subscribes the services.
    RunOnTask(TASK_PERS, [] { trk_UnitServicesInit(); });
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == 0x1C42 || id == 0x1C48 || id == 0x1C0F || id == 0x2C49) g_unit_messages.emplace_back(id, std::vector<uint8_t>(body, body + n));
      if (id == 0x1C0B || id == PATH_MSG_POWER_EVENT) g_timed.emplace_back(id, kern_Now() / KERN_COUNTS_PER_MS);
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    RegisteredRadioTest::TearDown();
  }
  static std::vector<std::vector<uint8_t>> UnitMessages(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& [i, b] : g_unit_messages)
      if (i == id) out.push_back(b);
    return out;
  }
  static std::vector<P25SiteUnitRequest> Requests(uint8_t opcode) {
    std::vector<P25SiteUnitRequest> out;
    for (const P25SiteUnitRequest& r : board_P25SiteUnitLog())
      if (r.opcode == opcode) out.push_back(r);
    return out;
  }
  // The factory codeplug with the given numbers of the three networks
  // replaced, built before the trunked entry is selected (its context load
  // reads them).
  static void PlugNetworks(const std::map<uint32_t, uint32_t>& fields) {
    std::map<std::pair<uint32_t, uint16_t>, uint32_t> rows;
    for (const auto& [id, value] : fields)
      for (uint16_t network = 0; network < 3; ++network) rows[{id, network}] = value;
    PlugRows(rows);
  }
  static void PlugRows(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows) {
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
    ASSERT_EQ(tk::RunUntil([] { return !cp_IsChannelModeBusy(); }, 2'000), KERN_RUN_CONDITION);
  }
  static InhibitState Inhibit() {
    InhibitState state = 0xFF;
    RunOnTask(TASK_PERS, [&state] { io_ReadInhibitState(&state); });
    return state;
  }
  // 0x1435 from (kRequester, port 7): a call alert to unit.
  static void SendCallAlert(uint32_t unit) {
    alignas(8) uint8_t m[32] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1435, MSG_KIND_PLAIN};
    m[8] = kRequester;
    m[9] = 7;
    sys_PutBe32(m + 12, 5);
    sys_PutBe32(m + 20, unit);
    RunOnTask(TASK_PERS, [&m] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m)); });
  }
};

TEST_F(UnitServicesEndToEnd, TheSitesCallAlertIsReportedAndAcknowledged) {
  Registered();

  board_P25SiteUnitLogClear();
  board_P25SiteSendCallAlert(kRegUnit, kCaller);
  tk::RunFor(2'000);
  const auto events = UnitMessages(0x1C42);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(sys_GetBe32(events[0].data() + 4), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[0].data() + 153), 6), "000123");
  EXPECT_EQ(UnitMessages(0x2C49).size(), 1u);
  const auto acks = Requests(0x20);
  ASSERT_EQ(acks.size(), 1u) << "the radio acknowledges the call alert";
  EXPECT_EQ(acks[0].args[0], 0x1F) << "service type";
}

// The simulator's page: a call alert 10 s after the radio asks to register.
TEST_F(UnitServicesEndToEnd, ThePageAfterRegistration) {
  board_P25SitePageAfterRegistration(kCaller, 10'000);
  Registered();
  tk::RunFor(11'000);
  const auto events = UnitMessages(0x1C42);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[0].data() + 153), 6), "000123");
  tk::RunFor(11'000);
  EXPECT_EQ(UnitMessages(0x1C42).size(), 1u) << "once";
}

TEST_F(UnitServicesEndToEnd, TheRadiosCallAlertAcknowledgedOrDenied) {
  Registered();
  struct Case {
    P25UnitAnswer answer;
    std::vector<uint32_t> results;
    std::pair<uint32_t, uint32_t> indication;
  };
  for (const Case& c : {Case{P25UnitAnswer::kAck, {0}, {1, 8}}, Case{P25UnitAnswer::kDeny, {}, {7, 23}}}) {
    g_unit_messages.clear();
    board_P25SiteUnitLogClear();
    board_P25SiteUnitAnswer(0x1F, c.answer, 0x50);
    SendCallAlert(kCaller);
    tk::RunFor(3'000);
    const auto alerts = Requests(0x1F);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].args[2] << 16 | alerts[0].args[3] << 8 | alerts[0].args[4], kCaller) << "the target";
    std::vector<uint32_t> results;
    for (const auto& b : UnitMessages(0x1C48))
      if (b[0] == kRequester && b[1] == 7) results.push_back(sys_GetBe32(b.data() + 12));
    EXPECT_EQ(results, c.results);
    bool shown = false;
    for (const auto& b : UnitMessages(0x1C0F))
      shown |= sys_GetBe32(b.data() + 4) == c.indication.first && sys_GetBe32(b.data() + 8) == c.indication.second;
    EXPECT_TRUE(shown);
  }
}

TEST_F(UnitServicesEndToEnd, TheFactoryCodeplugIgnoresAnInhibit) {
  Registered();
  board_P25SiteUnitLogClear();
  board_P25SiteSendExtendedFunction(0x007F, kCaller, kRegUnit);
  tk::RunFor(2'000);
  bool inhibited = true;
  RunOnTask(TASK_PERS, [&inhibited] { inhibited = io_IsInhibited(); });
  EXPECT_FALSE(inhibited);
  EXPECT_TRUE(Requests(0x24).empty()) << "no answer";
}

// Inhibit accepted from any commanding unit (both permissions set, no
// source check): the inhibit kills the radio and is answered with 0xFF; the
// uninhibit brings it back, is answered with 0xFE and asks for the power
// cycle (0x2842 to the PERS task) once, 2000 ms after it acted (its service
// request 0x1C0B). Each answer leaves at the radio's next inbound turn.
TEST_F(UnitServicesEndToEnd, AnAcceptedInhibitThenUninhibit) {
  PlugNetworks({{0x1155D, 1}, {0x1155E, 1}, {0x1C811, 0}});
  Registered();
  auto answered = [] { return !Requests(0x24).empty(); };
  board_P25SiteUnitLogClear();
  board_P25SiteSendExtendedFunction(0x007F, kCaller, kRegUnit);
  ASSERT_EQ(tk::RunUntil(answered, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Inhibit(), IO_INHIBIT_KILLED);
  auto answer = Requests(0x24)[0];
  EXPECT_EQ(answer.args[0] << 8 | answer.args[1], 0x00FF);
  EXPECT_EQ(answer.args[2] << 16 | answer.args[3] << 8 | answer.args[4], kCaller) << "to the commander";

  board_P25SiteUnitLogClear();
  g_timed.clear();
  board_P25SiteSendExtendedFunction(0x007E, kCaller, kRegUnit);
  ASSERT_EQ(tk::RunUntil(answered, 5'000), KERN_RUN_CONDITION);
  EXPECT_EQ(Inhibit(), IO_INHIBIT_NORMAL);
  answer = Requests(0x24)[0];
  EXPECT_EQ(answer.args[0] << 8 | answer.args[1], 0x00FE);
  tk::RunFor(5'000);
  std::vector<uint16_t> ids;
  for (const auto& [id, ms] : g_timed) ids.push_back(id);
  ASSERT_EQ(ids, (std::vector<uint16_t>{0x1C0B, PATH_MSG_POWER_EVENT}));
  // The timer's expiry reaches the PERS task as a posted call, which sends
  // 0x2842: a few ms of task turns on top.
  EXPECT_NEAR(static_cast<double>(g_timed[1].second - g_timed[0].second), TRK_UNINHIBIT_POWER_MS, 20);
}

// A message whose code the message table lists as shown: the PERS task gets
// the unit service event of type 2 with the code, and the site the radio's
// acknowledgement of service 0x1C.
TEST_F(UnitServicesEndToEnd, AListedMessageIsReportedAndAcknowledged) {
  constexpr uint16_t kCode = 0x0042;
  PlugRows({{{0x1CE00, 0}, kCode}, {{0x1CE04, 0}, 1}});
  Registered();
  board_P25SiteUnitLogClear();
  board_P25SiteSendMessage(kCode, kRegUnit, kCaller);
  tk::RunFor(2'000);
  const auto events = UnitMessages(0x1C42);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(sys_GetBe32(events[0].data() + 4), 2u);
  EXPECT_EQ(sys_GetBe16(events[0].data() + 8), kCode);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[0].data() + 153), 6), "000123");
  const auto acks = Requests(0x20);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].args[0], 0x1C) << "service type";
}

// The site's radio unit monitor command (5 s) to the radio's unit: the
// radio acknowledges it (0x20, service type 0x1D) to the commanding unit,
// then its call services ask the site for a unit-to-unit voice channel to
// that unit (0x04) to transmit on, the monitor waiting for the transmitter.
TEST_F(UnitServicesEndToEnd, TheSitesMonitorCommandAsksForAChannelToTheCommander) {
  Registered();
  board_P25SiteUnitLogClear();
  board_P25SiteInboundClear();
  board_P25SiteSendRadioUnitMonitor(5, 0, false, kRegUnit, kCaller);
  ASSERT_EQ(tk::RunUntil([] { return !Requests(0x20).empty(); }, 3'000), KERN_RUN_CONDITION);
  const auto acks = Requests(0x20);
  EXPECT_EQ(acks[0].args[0], 0x1D) << "service type";
  EXPECT_EQ(acks[0].args[2] << 16 | acks[0].args[3] << 8 | acks[0].args[4], kCaller) << "to the commanding unit";
  const auto voice = [] {
    for (const P25SiteInbound& in : board_P25SiteInbound())
      if (in.opcode == 0x04) return in.target;
    return 0u;
  };
  ASSERT_EQ(tk::RunUntil([&] { return voice() != 0; }, 2'000), KERN_RUN_CONDITION);
  EXPECT_EQ(voice(), kCaller);
  EXPECT_EQ(trk_RadioUnitMonitorTestView().state, RUM_TX_REQUESTED) << "waiting for the transmitter";
}

// The emergency alarm on the factory trunked network (which takes unit
// service 6): the request the site hears and the site's acknowledgement,
// byte for byte (last-block bit and opcode, MFID, octets 2..9, CRC-16 with
// the CCITT polynomial, inverted), and the alarm's result 0 (acknowledged).
// The request: octets 2-4 zero, 5-6 the active group 0001, 7-9 this unit
// 000001. The acknowledgement (opcode 0x20, no additional information):
// service type 0x27, then the unit in 7-9.
std::vector<uint8_t> g_alarm_results;
TEST_F(UnitServicesEndToEnd, TheEmergencyAlarmAndItsAcknowledgementGolden) {
  static constexpr p25model::Tsbk kAlarm = {0xA7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x58, 0xA9};
  static constexpr p25model::Tsbk kAck = {0xA0, 0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x8E, 0x97};
  Registered();
  g_alarm_results.clear();
  board_P25SiteLogClear();
  RunOnTask(TASK_PERS, [] { trk_RequestServiceType6(true, false, [](uint8_t r) { g_alarm_results.push_back(r); }); });
  ASSERT_EQ(tk::RunUntil([] { return !g_alarm_results.empty(); }, 3'000), KERN_RUN_CONDITION);
  const auto alarms = RadioRequests(0x27);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].octets, kAlarm);
  std::vector<p25model::Tsbk> acks;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) {
    if (e.dir != 'S' || e.code != kRegDuidTsdu || e.bytes.size() < 12 || (e.bytes[0] & 0x3F) != 0x20) continue;
    p25model::Tsbk t{};
    std::copy(e.bytes.begin(), e.bytes.begin() + 12, t.begin());
    acks.push_back(t);
  }
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0], kAck);
  EXPECT_EQ(g_alarm_results, std::vector<uint8_t>{USV_RESULT_ACKNOWLEDGED});
}

}  // namespace unit_services_end_to_end
