// The GPS receiver port against the GPS receiver peer on UART channel 2, on a
// radio started as in the field: the power-up steps, the configuration at
// the first data (golden frames, also checked by the peer's own checksum),
// backup with reporting off or another source, the constellation switch,
// the UBX receiver's checks and the GNSS acknowledgement state, the stream
// split, and the GPS events through the fix engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "core/time_base.h"
#include "drivers/gps_receiver_lines.h"
#include "drivers/serial_port_manager.h"
#include "location/gps/gps_engine.h"
#include "location/assist/gps_assist.h"
#include "location/gps/gps_port.h"
#include "pers/core/pers_routing.h"
#include "platform/testkit/gps_peer.h"
#include "platform/testkit/machine.h"
#include "storage/gnss_ack_state.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"

namespace {

using tk::Bytes;
using tk::GpsPeer;

constexpr uint32_t kReceiverController = 1;  // UART channel 2

struct PortEvent {
  uint64_t ms;
  uint32_t event;
};
std::vector<PortEvent> g_portEvents;

Bytes Le(std::initializer_list<std::pair<uint32_t, int>> fields) {
  Bytes b;
  for (const auto& [v, n] : fields)
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

// The configuration frames, built here from the UBX rules.
Bytes Nav5() {
  Bytes p = Le({{0x0010, 2}, {0, 1}, {3, 1}, {0, 4}, {0, 4}, {0, 1}, {0, 1}, {120, 2}, {0, 2}, {60, 2}, {0, 2}});
  p.resize(36, 0);
  return GpsPeer::Ubx(0x06, 0x24, p);
}
Bytes Navx5() {
  Bytes p(40, 0);
  p[2] = 0x08;
  p[12] = 15;
  return GpsPeer::Ubx(0x06, 0x23, p);
}
Bytes Gnss(bool gps, bool glonass) {
  Bytes p = {0, 22, 22, 4};
  const Bytes blocks[4] = {Le({{0, 1}, {4, 1}, {255, 1}, {0, 1}, {gps ? 1u : 0u, 4}}),
                           Le({{1, 1}, {1, 1}, {3, 1}, {0, 1}, {0, 4}}), Le({{5, 1}, {0, 1}, {3, 1}, {0, 1}, {0, 4}}),
                           Le({{6, 1}, {8, 1}, {255, 1}, {0, 1}, {glonass ? 1u : 0u, 4}})};
  for (const Bytes& b : blocks) p.insert(p.end(), b.begin(), b.end());
  return GpsPeer::Ubx(0x06, 0x3E, p);
}

// The frames other than the assistance data's (class AID), which the
// assistance module sends from the first data on.
std::vector<Bytes> Raw(const std::vector<tk::UbxChecker::Frame>& frames) {
  std::vector<Bytes> out;
  for (const auto& f : frames) {
    if (f.cls == 0x0B) continue;
    EXPECT_TRUE(f.checksum_ok);
    out.push_back(f.raw);
  }
  return out;
}

// What the receiver port handed the assistance module, counted from the
// last Reset.
GpsAssistTestView g_assistBase{};
void AssistCountsReset() { g_assistBase = gps_AssistTestView(); }
size_t Uploads() { return gps_AssistTestView().uploadCalls - g_assistBase.uploadCalls; }
size_t Steps() { return gps_AssistTestView().stepCalls - g_assistBase.stepCalls; }
size_t AlmanacReplies() { return gps_AssistTestView().almanacReplies - g_assistBase.almanacReplies; }

class GpsPortTest : public tk::MachineTest {
 protected:
  using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;
  // Started as in the field; returns once the tasks run (the port is being
  // powered up).
  void BootWith(const Rows& rows = {}) {
    FirstStartWithFactoryCodeplug(rows);
    ASSERT_FALSE(HasFatalFailure());
    Restart();
  }
  void Restart() {
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    AssistCountsReset();
    g_portEvents.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == GPS_MSG_EVENT && n >= 10 && b[1] == GPS_EVENT_PORT && b[3] == GPS_EVENT_PORT)
        g_portEvents.push_back({sys_NowMs(), sys_GetBe32(b + 4)});
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  // Runs until receiving started (the power-up steps done).
  void PoweredUp() {
    ASSERT_EQ(tk::RunUntil([] { return gps_PortTestView().receiving; }, 3'000), KERN_RUN_CONDITION);
    tk::RunFor(20);
  }
  std::vector<uint32_t> Events() const {
    std::vector<uint32_t> e;
    for (const PortEvent& v : g_portEvents) e.push_back(v.event);
    return e;
  }
  GpsPeer peer_{kReceiverController};
};

TEST_F(GpsPortTest, PowerUpThenConfigurationAtTheFirstData) {
  BootWith();
  // Port 2 at rate code 3; the line low, then driven high after a low read,
  // receiving on the next 200 ms step, followed by one 0xFF.
  ASSERT_EQ(tk::RunUntil([] { return gps_PortTestView().device != nullptr; }, 2'000), KERN_RUN_CONDITION);
  SerialPortConfig config{};
  io_DevGetConfig(io_PortGetDevice(GPS_OWN_RECEIVER_PORT), &config);
  EXPECT_EQ(config.rate, GPS_OWN_PORT_RATE);
  ASSERT_EQ(tk::RunUntil([] { return io_GpsControlLineRead(); }, 1'000), KERN_RUN_CONDITION);
  const uint64_t high = sys_NowMs();
  EXPECT_FALSE(gps_PortTestView().receiving);
  PoweredUp();
  EXPECT_NEAR(static_cast<double>(sys_NowMs() - high), 200.0, 40.0);
  peer_.Pump();
  EXPECT_EQ(peer_.loose_bytes(), Bytes{0xFF});
  EXPECT_TRUE(peer_.frames().empty());
  EXPECT_TRUE(gps_AssistTestView().active);
  EXPECT_EQ(gps_AssistTestView().device, gps_PortTestView().device);

  // The first data: the configuration for GPS and the MON-HW poll, answered;
  // the fix engine takes the sentences.
  const uint64_t t0 = sys_NowMs();
  peer_.RunSeconds(2);
  EXPECT_EQ(Raw(peer_.frames()),
            (std::vector<Bytes>{Nav5(), Navx5(), Gnss(true, false), {0xB5, 0x62, 0x0A, 0x09, 0x00, 0x00, 0x13, 0x43}}));
  EXPECT_EQ(Nav5().size(), 44u);
  EXPECT_EQ(Navx5().size(), 48u);
  EXPECT_EQ(Uploads(), 1u) << "the MON-HW reply";
  EXPECT_EQ(io_GnssAckStateGet(), 1) << "ACK-ACK of CFG-GNSS";
  EXPECT_EQ(peer_.loose_bytes(), Bytes{0xFF});
  // Events: 8 at the first sentence, 14 at the first valid RMC; once the
  // receiver stops, 12 at the 2000 ms watchdog and 7 at the 5 s silence; 8
  // again when it comes back.
  EXPECT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_RESUMED, GPS_EVENT_FIX}));
  EXPECT_LT(g_portEvents[0].ms - t0, 100u);
  peer_.silent = true;
  const uint64_t stop = sys_NowMs() - 1000;  // the last sentences came a second ago
  peer_.RunSeconds(6);
  ASSERT_EQ(Events(), (std::vector<uint32_t>{GPS_EVENT_RESUMED, GPS_EVENT_FIX, GPS_EVENT_NO_FIX, GPS_EVENT_SILENT}));
  // (the sentences take a while on the line at its rate)
  EXPECT_GE(g_portEvents[2].ms - stop, 2000u);
  EXPECT_LE(g_portEvents[2].ms - stop, 2700u);
  EXPECT_GE(g_portEvents[3].ms - stop, 5000u);
  EXPECT_LE(g_portEvents[3].ms - stop, 5700u);
  peer_.silent = false;
  peer_.RunSeconds(1);
  const std::vector<uint32_t> events = Events();
  EXPECT_EQ(std::vector<uint32_t>(events.begin() + 4, events.end()),
            (std::vector<uint32_t>{GPS_EVENT_RESUMED, GPS_EVENT_FIX}));
  EXPECT_EQ(Raw(peer_.frames()).size(), 4u) << "configured once per power-on";
}

TEST_F(GpsPortTest, ReportingOffPutsTheReceiverIntoBackup) {
  BootWith({{{GPS_FIELD_REPORTING, 0}, 0}});
  PoweredUp();
  peer_.RunSeconds(3);
  const auto frames = peer_.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].raw, GpsPeer::Ubx(0x02, 0x41, Le({{0, 4}, {2, 4}})));
  EXPECT_EQ(frames[0].raw.size(), 16u);
  EXPECT_STREQ(gps_EngineTestView().lastRmc, "") << "nothing read after the first data";
  EXPECT_FALSE(gps_PortTestView().receiving);
}

TEST_F(GpsPortTest, AnotherSourceTakesItsOwnPort) {
  // Source API type 1: logical port 1 (as the console's 'B' letter maps it).
  BootWith({{{GPS_FIELD_SOURCE, 0}, 1}});
  const uint8_t port = static_cast<uint8_t>(io_PortIndexFromApiType(1));
  ASSERT_NE(port, GPS_OWN_RECEIVER_PORT);
  PoweredUp();
  peer_.RunSeconds(1);
  ASSERT_EQ(peer_.frames().size(), 1u);
  EXPECT_EQ(peer_.frames()[0].cls, 0x02);
  tk::RunFor(100);
  EXPECT_EQ(io_PortGetOwner(GPS_OWN_RECEIVER_PORT), IO_PORT_OWNER_FREE);
  EXPECT_EQ(io_PortGetOwner(port), GPS_PORT_OWNER);
  EXPECT_EQ(io_PortFindByDevice(gps_PortTestView().device), port);
}

TEST_F(GpsPortTest, ConstellationSwitchAndALaterPowerOn) {
  BootWith();
  PoweredUp();
  peer_.RunSeconds(1);
  peer_.ClearFrames();
  RunOnTask(TASK_PERS, [] { gps_ConstellationSet(GPS_CONSTELLATION_GPS); });  // stored
  peer_.Pump();
  EXPECT_TRUE(Raw(peer_.frames()).empty());
  RunOnTask(TASK_PERS, [] { gps_ConstellationSet(GPS_CONSTELLATION_GLONASS); });
  tk::RunFor(1'000);  // the frames on the line
  peer_.Pump();
  EXPECT_EQ(Raw(peer_.frames()), (std::vector<Bytes>{Nav5(), Navx5(), Gnss(false, true)}));
  EXPECT_EQ(gps_PortTestView().constellation, uint32_t{GPS_CONSTELLATION_GPS});
  // A NAK of that CFG-GNSS is not awaited any more: the state stays.
  EXPECT_EQ(io_GnssAckStateGet(), 1);
  // The port taken away and given again: a new power-on configures GPS, and
  // its NAK is taken.
  peer_.ClearFrames();
  peer_.ack_gnss = false;
  io_PortPostEvent(GPS_OWN_RECEIVER_PORT);
  tk::RunFor(50);
  EXPECT_EQ(gps_PortTestView().device, nullptr);
  EXPECT_FALSE(gps_EngineTestView().running);
  io_PortPostAssign(GPS_OWN_RECEIVER_PORT, GPS_PORT_OWNER, &gps_PortOps);
  tk::RunFor(50);
  PoweredUp();
  peer_.RunSeconds(1);
  tk::RunFor(300);  // the answer on the line
  const auto gnss = peer_.FramesOf(0x06, 0x3E);
  ASSERT_EQ(gnss.size(), 1u);
  EXPECT_EQ(gnss[0].raw, Gnss(true, false));
  EXPECT_EQ(io_GnssAckStateGet(), 0);
  // Kept across a restart.
  tk::MachineReset();
  Restart();
  EXPECT_EQ(io_GnssAckStateGet(), 0);
}

TEST_F(GpsPortTest, UbxReceiverChecksAndTheStreamSplit) {
  BootWith();
  PoweredUp();
  peer_.answer = false;
  peer_.RunSeconds(1);
  ASSERT_EQ(Uploads(), 0u);
  tk::ClearLogs();
  Bytes hw60(60, 0), hw64(64, 0), hw68(68, 0);
  hw68[20] = 4;  // a short antenna
  struct Case {
    const char* name;
    Bytes bytes;
    size_t uploads;
  };
  Bytes tooLong = GpsPeer::Ubx(0x0A, 0x09, Bytes(301, 0));
  const Case cases[] = {
      {"a bad checksum", GpsPeer::Ubx(0x0A, 0x09, hw60, true), 0},
      {"a length of 301", tooLong, 0},
      {"a MON-HW of 64 bytes", GpsPeer::Ubx(0x0A, 0x09, hw64), 0},
      {"a bad second sync byte", Bytes{0xB5, 0x63, 0x0A, 0x09, 0, 0}, 0},
      {"a MON-HW of 60 bytes", GpsPeer::Ubx(0x0A, 0x09, hw60), 1},
      {"a MON-HW of 68 bytes", GpsPeer::Ubx(0x0A, 0x09, hw68), 1},
  };
  for (const Case& c : cases) {
    AssistCountsReset();
    peer_.Send(c.bytes);
    tk::RunFor(300);
    EXPECT_EQ(Uploads(), c.uploads) << c.name;
  }
  EXPECT_EQ(tk::LogCount(GPS_LOG_ANTENNA), 1u) << "only the status above 2";
  // The CFG-GNSS acknowledgement, unanswered so far: an ACK of another
  // message is not it; ACK-ACK is taken, and a later NAK no more.
  ASSERT_EQ(io_GnssAckStateGet(), 0);
  peer_.Send(GpsPeer::Ubx(0x05, 0x01, {0x06, 0x24}));
  tk::RunFor(200);
  EXPECT_EQ(io_GnssAckStateGet(), 0);
  peer_.Send(GpsPeer::Ubx(0x05, 0x01, {0x06, 0x3E}));
  tk::RunFor(200);
  EXPECT_EQ(io_GnssAckStateGet(), 1);
  peer_.Send(GpsPeer::Ubx(0x05, 0x00, {0x06, 0x3E}));
  tk::RunFor(200);
  EXPECT_EQ(io_GnssAckStateGet(), 1);

  // NMEA and UBX interleaved with garbage, in small pieces.
  AssistCountsReset();
  GpsPeer::Fix fix;
  fix.time = "101112";
  Bytes hui(72, 0x5A);
  const std::string text = "\x01junk" + GpsPeer::Rmc(fix);
  Bytes all(text.begin(), text.end());
  for (const Bytes& part : {GpsPeer::Ubx(0x0B, 0x02, hui), Bytes{'x', 0xB5, 'y'}, GpsPeer::Ubx(0x0B, 0x30, Bytes(40, 1))})
    all.insert(all.end(), part.begin(), part.end());
  const std::string gga = "zz" + GpsPeer::Gga(fix);
  all.insert(all.end(), gga.begin(), gga.end());
  for (size_t at = 0; at < all.size(); at += 7) {
    peer_.Send(Bytes(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(std::min(all.size(), at + 7))));
    tk::RunFor(30);
  }
  tk::RunFor(200);
  const std::string rmc = GpsPeer::Rmc(fix);
  EXPECT_EQ(std::string(gps_EngineTestView().lastRmc), rmc.substr(0, rmc.size() - 2));
  EXPECT_EQ(std::string(gps_EngineTestView().lastGga), GpsPeer::Gga(fix).substr(0, GpsPeer::Gga(fix).size() - 2));
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(AlmanacReplies(), 1u);
  EXPECT_EQ(Bytes(gps_AssistHuiBlock(), gps_AssistHuiBlock() + 72), hui);
}

}  // namespace
