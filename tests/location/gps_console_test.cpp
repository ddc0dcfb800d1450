// Console commands 343, 344 and 342 against the GPS receiver peer on UART
// channel 2, on a radio started as in the field: forwarding the receiver's
// port to the console and back, the prepared and raw UBX commands, the
// pending command while the GPS function holds the port, and reading and
// writing back CFG-NAV5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd_value.h"
#include "core/task.h"
#include "drivers/gps_ubx.h"
#include "drivers/serial_port_manager.h"
#include "location/gps/gps_console.h"
#include "location/gps/gps_port.h"
#include "platform/testkit/gps_peer.h"
#include "platform/testkit/machine.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/console_transport.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

constexpr uint32_t kReceiver = 1;  // UART channel 2

std::string g_gps_out;

// Walks a prepared command's frames; false when one is malformed or its
// checksum is not the one the UBX rule gives.
bool FramesValid(const uint8_t* b, uint32_t n, uint32_t* frames) {
  *frames = 0;
  uint32_t at = 0;
  while (at < n) {
    if (n - at < 8 || b[at] != 0xB5 || b[at + 1] != 0x62) return false;
    const uint32_t length = b[at + 4] | b[at + 5] << 8;
    if (at + 8 + length > n) return false;
    uint8_t a = 0;
    uint8_t c = 0;
    for (uint32_t i = at + 2; i < at + 6 + length; ++i) {
      a = static_cast<uint8_t>(a + b[i]);
      c = static_cast<uint8_t>(c + a);
    }
    if (b[at + 6 + length] != a || b[at + 7 + length] != c) return false;
    at += 8 + length;
    ++*frames;
  }
  return at == n;
}

TEST(GpsConsoleTable, EveryPreparedFrameCarriesItsChecksum) {
  const uint32_t two_frames[] = {0, 2, 4, 14};
  for (uint32_t option = 0; option < GPS_UBX_TEST_COMMANDS; ++option) {
    const UbxTestCommand* c = gps_UbxTestCommand(option);
    ASSERT_NE(c, nullptr);
    uint32_t frames = 0;
    EXPECT_TRUE(FramesValid(c->bytes, c->length, &frames)) << option;
    bool two = false;
    for (uint32_t t : two_frames) two = two || t == option;
    EXPECT_EQ(frames, two ? 2u : 1u) << option;
  }
  EXPECT_EQ(gps_UbxTestCommand(18), nullptr);
  const tk::Bytes on(gps_UbxTestCommand(1)->bytes, gps_UbxTestCommand(1)->bytes + gps_UbxTestCommand(1)->length);
  EXPECT_EQ(on, (tk::Bytes{0xB5, 0x62, 0x02, 0x41, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B, 0x33}));
  EXPECT_EQ(gps_UbxTestCommand(14)->length, 92u);
}

class GpsConsoleTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    FirstStartWithFactoryCodeplug();
    ASSERT_FALSE(HasFatalFailure());
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    ASSERT_EQ(tk::RunUntil([] { return gps_PortTestView().receiving; }, 3'000), KERN_RUN_CONDITION);
    Run(200);
    cctm_SetOutputSink([](const char* b, uint32_t n, void*) { g_gps_out.append(b, n); }, nullptr);
    g_gps_out.clear();
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    tk::MachineTest::TearDown();
  }
  // Runs ms of radio time, the peer answering every 20 ms.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
      peer_.Pump();
      tk::RunFor(20);
    }
    peer_.Pump();
  }
  std::string Bytes344(const tk::Bytes& bytes, uint32_t run_ms = 300) {
    static ConsoleCommand command;
    command.id = GPS_CMD_UBX;
    cctm_ValueInit(&command.params, sidata_FLAVOUR_INT_8U);
    for (uint8_t b : bytes) cctm_ByteListAppend(&command.params, b);
    g_gps_out.clear();
    RunOnTask(TASK_PERS, [] { cctm_CommandRun(cctm_Cmd344, &command); });
    Run(run_ms);
    return g_gps_out;
  }
  std::string RunCommand(uint32_t run_ms) {
    g_gps_out.clear();
    RunOnTask(TASK_PERS, [] { cctm_CommandRun(Handler(), &Cmd()); });
    Run(run_ms);
    return g_gps_out;
  }
  static ConsoleHandler& Handler() {
    static ConsoleHandler h;
    return h;
  }
  static ConsoleCommand& Cmd() {
    static ConsoleCommand c;
    return c;
  }
  std::string Console(ConsoleHandler handler, uint32_t id, std::vector<int32_t> ints, uint32_t run_ms = 300) {
    Handler() = handler;
    Cmd().id = id;
    cctm_ValueInit(&Cmd().params, ints.empty() ? sidata_FLAVOUR_NONE : sidata_FLAVOUR_INT_32S);
    for (int32_t v : ints) cctm_IntListAppend(&Cmd().params, v);
    return RunCommand(run_ms);
  }
  // The commands with integer parameters (none: no parameter), run_ms of
  // radio time after; the console output.
  std::string C343(std::vector<int32_t> ints, uint32_t ms = 300) {
    return Console(cctm_Cmd343, GPS_CMD_FORWARD, std::move(ints), ms);
  }
  std::string C344(std::vector<int32_t> ints, uint32_t ms = 300) {
    return Console(cctm_Cmd344, GPS_CMD_UBX, std::move(ints), ms);
  }
  std::string C342(std::vector<int32_t> ints, uint32_t ms = 300) {
    return Console(cctm_Cmd342, GPS_CMD_NAV5, std::move(ints), ms);
  }
  // A UBX frame from the receiver and its forwarded form.
  static tk::Bytes Ack() { return tk::GpsPeer::Ubx(0x05, 0x01, {0x06, 0x24}); }
  static std::string AckHex() {
    std::string s;
    char hex[3];
    for (uint8_t b : Ack()) {
      snprintf(hex, sizeof hex, "%02X", b);
      s += hex;
    }
    return s + "\r";
  }
  static SerialPortConfig PortConfig() {
    SerialPortConfig c{};
    io_DevGetConfig(io_PortGetDevice(GPS_CONSOLE_PORT), &c);
    return c;
  }
  tk::GpsPeer peer_{kReceiver};
};

TEST_F(GpsConsoleTest, ForwardingTakesThePortAndGivesItBackWithItsConfiguration) {
  ASSERT_EQ(io_PortGetOwner(GPS_CONSOLE_PORT), GPS_PORT_OWNER);
  const SerialPortConfig before = PortConfig();
  EXPECT_NE(C343({}).find("343 <option>\r"), std::string::npos);
  EXPECT_EQ(C343({3}), "{C02}\r-");
  EXPECT_EQ(C343({1, 1}), "{C02}\r-");

  EXPECT_EQ(C343({1}), "FWD GPS ENA\r\r-") << "the port's own answer brings the prompt";
  EXPECT_EQ(io_PortGetOwner(GPS_CONSOLE_PORT), GPS_CONSOLE_OWNER);
  EXPECT_EQ(PortConfig().rate, GPS_CONSOLE_RATE);
  EXPECT_EQ(C343({1}), "FWD GPS ALRDY ENA\r-");

  // NMEA lines as text without their "$" and line end; UBX frames as bytes.
  g_gps_out.clear();
  const std::string line = tk::GpsPeer::Sentence("GPTXT,01");
  peer_.Send(line);
  Run(400);
  EXPECT_EQ(g_gps_out, line.substr(1, line.size() - 3) + "\r");
  g_gps_out.clear();
  peer_.Send(Ack());
  Run(400);
  EXPECT_EQ(g_gps_out, AckHex());

  // A line still open when the port goes back is not lost with it.
  peer_.Send(std::string("$GPTXT,02"));
  Run(400);
  EXPECT_EQ(C343({0}, 400), "FWD GPS DIS\rGPTXT,02\r\r-");
  EXPECT_EQ(io_PortGetOwner(GPS_CONSOLE_PORT), GPS_PORT_OWNER) << "the GPS function has its port back";
  EXPECT_EQ(PortConfig().rate, before.rate);
  EXPECT_EQ(PortConfig().flow, before.flow);
  EXPECT_EQ(C343({0}), "FWD GPS DIS\r-") << "not the console's: nothing changes";
  EXPECT_EQ(io_PortGetOwner(GPS_CONSOLE_PORT), GPS_PORT_OWNER);
}

TEST_F(GpsConsoleTest, UbloxOnlyDropsNmeaAndForwardsUbx) {
  EXPECT_EQ(C343({2}), "FWD GPS ENA\r\r-");
  g_gps_out.clear();
  peer_.Send(tk::GpsPeer::Sentence("GPTXT,01"));
  peer_.Send(Ack());
  Run(800);
  EXPECT_EQ(g_gps_out.find("GPTXT"), std::string::npos) << g_gps_out;
  EXPECT_NE(g_gps_out.find(AckHex()), std::string::npos) << g_gps_out;
}

TEST_F(GpsConsoleTest, PreparedAndRawCommandsGoOutUnchangedAndWaitForThePort) {
  // Option 14 is what the GPS function sends to set the receiver up.
  RunOnTask(TASK_PERS, [] { gps_UbxConfigSend(GPS_CONSTELLATION_GPS); });
  Run(100);
  ASSERT_FALSE(peer_.FramesOf(0x06, 0x24).empty());
  ASSERT_FALSE(peer_.FramesOf(0x06, 0x23).empty());
  tk::Bytes defaults = peer_.FramesOf(0x06, 0x24)[0].raw;
  const tk::Bytes navx5 = peer_.FramesOf(0x06, 0x23)[0].raw;
  defaults.insert(defaults.end(), navx5.begin(), navx5.end());
  const UbxTestCommand* set_up = gps_UbxTestCommand(14);
  EXPECT_EQ(tk::Bytes(set_up->bytes, set_up->bytes + set_up->length), defaults);
  peer_.ClearFrames();
  EXPECT_EQ(C344({5}), std::string(GPS_CONSOLE_SWITCH_HINT) + "\r-");
  EXPECT_EQ(cctm_GpsPending(), 5u);
  EXPECT_EQ(C344({6}), "{C03}\r-") << "one command at a time";
  EXPECT_EQ(C344({18}), "{C03}\r-");
  // The console gets the port: the waiting command goes out.
  C343({1});
  EXPECT_EQ(cctm_GpsPending(), GPS_CONSOLE_PENDING_NONE);
  ASSERT_EQ(peer_.FramesOf(0x06, 0x04).size(), 1u);
  const UbxTestCommand* hot = gps_UbxTestCommand(5);
  EXPECT_EQ(peer_.FramesOf(0x06, 0x04)[0].raw, tk::Bytes(hot->bytes, hot->bytes + hot->length));

  EXPECT_EQ(C344({18}), "{C02}\r-");
  const tk::Bytes raw = tk::GpsPeer::Ubx(0x06, 0x08, {0xE8, 0x03, 0x01, 0x00, 0x01, 0x00});
  EXPECT_EQ(Bytes344(raw), "\r-") << "sent: the prompt";
  ASSERT_EQ(peer_.FramesOf(0x06, 0x08).size(), 1u);
  EXPECT_EQ(peer_.FramesOf(0x06, 0x08)[0].raw, raw);

  // MON-HW: the frame forwarded, then its three values.
  peer_.noise_per_ms = 87;
  peer_.agc_cnt = 0x1234;
  peer_.jam_ind = 9;
  const std::string hw = C344({17}, 600);
  EXPECT_NE(hw.find("NoisePerMS:          87    0x0057"), std::string::npos) << hw;
  EXPECT_NE(hw.find("AgcCnt:            4660    0x1234"), std::string::npos) << hw;
  EXPECT_NE(hw.find("JamInd:               9    0x0009"), std::string::npos) << hw;
}

TEST_F(GpsConsoleTest, Nav5IsWrittenBackWithOneFieldChangedAndReported) {
  EXPECT_NE(C342({}).find("342 [Parameter Index] [Value]\r"), std::string::npos);
  EXPECT_EQ(C342({1, 2, 3}), "{C02}\r-");
  EXPECT_EQ(C342({3, 2}), std::string(GPS_CONSOLE_SWITCH_HINT) + "\r-");
  EXPECT_EQ(C344({1}), "{C03}\r-") << "the 342 waits";
  peer_.ClearFrames();
  C343({1}, 600);  // the poll goes out, the answer is captured and written back
  const auto nav5 = peer_.FramesOf(0x06, 0x24);
  ASSERT_EQ(nav5.size(), 2u) << "the poll and the changed settings";
  EXPECT_TRUE(nav5[1].checksum_ok);
  EXPECT_EQ(nav5[1].raw.size(), GPS_NAV5_FRAME);
  EXPECT_EQ(peer_.nav5[3], 2u) << "fixMode";
  EXPECT_EQ(peer_.nav5[0], 0xFFu) << "the rest as read";
  EXPECT_EQ(peer_.nav5[14], 0xFAu) << "pDop";

  // A frame ahead of the answer is forwarded, not taken for the settings.
  C342({0}, 0);
  peer_.Send(Ack());
  g_gps_out.clear();
  Run(800);
  const std::string out = g_gps_out;
  EXPECT_NE(out.find(AckHex()), std::string::npos) << out;
  EXPECT_NE(out.find("fixMode: 2                 \r"), std::string::npos) << out;
  EXPECT_NE(out.find("pDop: 250                 \r"), std::string::npos) << out;
  EXPECT_NE(out.find("fixedAlt: 0                 \r"), std::string::npos) << out;
  EXPECT_NE(out.find("mask: 65535                 \r"), std::string::npos) << out;
}

}  // namespace
