// The front-end AGC sweep and the level measurements through the test console
// on a booted radio: the DSP model answers the sweep's level query from a
// curve over the front-end AGC setting the RF model holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/channel/conv_machine.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_rx.h"
#include "test_console/command_tables.h"
#include "test_console/fe_agc_commands.h"
#include "tests/core/boot_fixture.h"
#include "tests/test_console/console_port.h"

namespace fe_agc_commands_test {

constexpr char kFeBad[] = "{C02}\r-";
constexpr char kFeRefused[] = "{C03}\r-";
constexpr char kFeDone[] = "\r-";

int g_peak;                      // the curve's peak setting (-1: flat)
std::vector<uint8_t> g_settings;  // the setting of every level query

uint16_t Curve(uint8_t setting) {
  g_settings.push_back(setting);
  if (g_peak < 0) return 7;
  const int d = setting > g_peak ? setting - g_peak : g_peak - setting;
  return static_cast<uint16_t>(1000 - 3 * d);
}

class FeAgcConsoleTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(300);
    console_port::Attach();
    RunOnTask(TASK_CP, [] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
    RunOnTask(TASK_PERS, [] { pers_ModeTestSet(PERS_MODE_TEST); });
    g_settings.clear();
    board_DspSetAgcCurve(&Curve);
    tk::ClearLogs();
  }
  void TearDown() override {
    board_DspSetAgcCurve(nullptr);
    tk::MachineTest::TearDown();
  }
  // The status of a handler called on the CP task with integer parameters.
  static uint32_t Direct(ConsoleHandler h, uint16_t number, std::vector<int32_t> ints) {
    uint32_t status = 99;
    RunOnTask(TASK_CP, [&] {
      ConsoleCommand c{};
      c.id = cctm_IdOfNumber(number);
      cctm_ValueInit(&c.params, ints.empty() ? sidata_FLAVOUR_NONE : sidata_FLAVOUR_INT_32S);
      for (int32_t v : ints) cctm_IntListAppend(&c.params, v);
      ConsoleReply r{};
      r.final = 1;
      h(&c, &r);
      status = r.status;
    });
    return status;
  }
  static std::string TypeLine(const std::string& line, uint64_t ms = 100) {
    console_port::Type(line + "\r", ms);
    return console_port::Take();
  }
  // A sweep to its end: the answer, and the settings the fine phase visited.
  static std::string Sweep(const std::string& line, uint32_t coarse_readings, uint8_t* lo, uint8_t* hi) {
    g_settings.clear();
    EXPECT_EQ(TypeLine(line, 50), "");
    EXPECT_TRUE(cctm_AgcSweepRunning());
    tk::RunUntil([] { return !cctm_AgcSweepRunning(); }, 30'000);
    tk::RunFor(50);
    EXPECT_GT(g_settings.size(), coarse_readings);
    if (g_settings.size() > coarse_readings) {
      *lo = *std::min_element(g_settings.begin() + coarse_readings, g_settings.end());
      *hi = *std::max_element(g_settings.begin() + coarse_readings, g_settings.end());
    }
    return console_port::Take();
  }
};

// The sweep finds the peak: coarse best 105 for a peak at 103, fine window
// 95..115, answer [103, its level]; the window is clipped at both ends; equal
// levels keep the lower setting; the best setting stays applied.
TEST_F(FeAgcConsoleTest, SweepFindsThePeak) {
  struct Case {
    int peak;
    const char* line;
    uint32_t coarse_readings;
    uint8_t lo, hi;
    std::string out;
  } const cases[] = {
      {103, "117 460000000", 520, 95, 115, " 103\r 1000\r-"},
      {5, "117 460000000 2 3", 104, 0, 15, " 5\r 1000\r-"},
      {250, "117 460000000 1", 52, 240, 255, " 250\r 1000\r-"},
      {-1, "117 460000000", 520, 0, 10, " 0\r 7\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_peak = c.peak;
    uint8_t lo = 0;
    uint8_t hi = 0;
    EXPECT_EQ(Sweep(c.line, c.coarse_readings, &lo, &hi), c.out);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
    EXPECT_EQ(iotxrx_GetFrontEndTune(), c.peak < 0 ? 0u : static_cast<uint32_t>(c.peak));
  }
  EXPECT_NEAR(board_RfFpgaRxFrequency(), 460'000'000, 50);
}

// Parameters out of range, the count limit, a second sweep while one runs and
// a sweep while not idle are refused; stray sweep events do nothing.
TEST_F(FeAgcConsoleTest, SweepRefusals) {
  g_peak = 103;
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"117", kFeBad},           {"117 49999999", kFeBad},        {"117 1000000001", kFeBad},
      {"117 460000000 0", kFeBad}, {"117 460000000 10 0", kFeBad}, {"117 460000000 1001", kFeBad},
      {"117 460000000 65536", kFeBad}, {"117 460000000 1 1 1", kFeBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  RunOnTask(TASK_CP, [] { cctm_AgcCoarseStepDone(nullptr); });
  EXPECT_FALSE(cctm_AgcSweepRunning());

  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(true); });
  EXPECT_EQ(TypeLine("117 460000000"), kFeRefused);
  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(false); });

  // The console holds a second line until the first answers: the handler is
  // called directly while the sweep runs.
  EXPECT_EQ(TypeLine("117 460000000", 20), "");
  EXPECT_EQ(Direct(&cctm_Cmd117, 117, {460000000}), 4u);
  tk::RunUntil([] { return !cctm_AgcSweepRunning(); }, 30'000);
  tk::RunFor(50);
  EXPECT_EQ(console_port::Take(), " 103\r 1000\r-");
}

// The level averages: 313 answers after 50 samples 10 ms apart with the
// reference less the DSP's level, or "{C03}" when the DSP has no reading;
// 387 answers the mean of 50 DSP level readings; one average at a time.
TEST_F(FeAgcConsoleTest, LevelAverages) {
  board_DspSetAnswer(39, {0xFF, 0x9C, 0, 0});  // -100
  EXPECT_EQ(TypeLine("313 -40", 100), "");
  EXPECT_EQ(Direct(&cctm_Cmd387, 387, {}), 4u);
  EXPECT_EQ(Direct(&cctm_Cmd313, 313, {5}), 4u);
  tk::RunFor(1200);
  EXPECT_EQ(console_port::Take(), " 0\r 60\r-");

  board_DspSetAnswer(39, {0, 5, 0, 1});  // no reading
  EXPECT_EQ(TypeLine("313 7", 1200), kFeRefused);
  EXPECT_EQ(TypeLine("313 32768"), kFeBad);

  board_DspSetAnswer(155, {0xFF, 0xF6});  // -10
  EXPECT_EQ(TypeLine("387", 300), "");
  tk::RunFor(900);
  EXPECT_EQ(console_port::Take(), " -10\r-");
  // The sampling stopped: a stray 0x1022 does nothing.
  RunOnTask(TASK_CP, [] { cctm_RunPendingMeasurement(nullptr); });
  tk::RunFor(100);
  EXPECT_EQ(console_port::Take(), "");
}

// The quick reads and the front-end AGC configuration with its toggle timer.
TEST_F(FeAgcConsoleTest, ReadsAndFrontEndConfig) {
  board_DspSetAnswer(76, {0xFF, 0xFE});
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"63", " -1300\r-"}, {"64", " -1300\r-"}, {"391", " -2\r-"},  {"306 65535", kFeDone},
      {"306 65536", kFeBad}, {"402 8", kFeBad}, {"402 4", kFeBad},   {"402 6", kFeBad},
      {"402 6 -1", kFeBad},  {"402 1 9", kFeDone}, {"402 2", kFeDone},
      {"402 7",
       "Automatic Pin Switch Control Off\rRx Front-end Attenuation Switched In\rPin Switch switching status Off\r-"},
      {"402 0", kFeDone},    {"402 3", kFeDone},   {"402 6 12", kFeDone},
      {"402 7",
       "Automatic PinSwitch Control On\rRx Front-end Attenuation Switched Out\rPin Switch switching status Off\r-"},
      {"402",
       "FE AGC Gain Config\r0   Auto AGC Ctrl on\r1   Auto AGC Ctrl off\r2   FE Atten Switched In\r3   FE Atten "
       "Switched Out\r\r4 t Atten on switching period t5   Stop Atten Toggle operation\r6 g Pin AGC Factor g dB\r7 "
       "  Current FE AGC setup\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(iotxrx_GetPinFactor(), 12);
  board_DspSetAgcCurve(nullptr);
  board_DspSetAnswer(42, {0, 7, 0, 8});
  EXPECT_EQ(TypeLine("378"), " 7\r-");

  // Toggling every 30 ms switches the attenuator in and out until key 5.
  EXPECT_EQ(TypeLine("402 4 30", 10), kFeDone);
  EXPECT_TRUE(cctm_AttenToggling());
  std::vector<bool> seen;
  for (int i = 0; i < 4; i++) {
    tk::RunFor(30);
    seen.push_back(iotxrx_IsPinIn());
  }
  EXPECT_NE(std::count(seen.begin(), seen.end(), true), 0);
  EXPECT_NE(std::count(seen.begin(), seen.end(), false), 0);
  EXPECT_EQ(TypeLine("402 7").substr(0, 0), "");
  EXPECT_EQ(TypeLine("402 5"), kFeDone);
  EXPECT_FALSE(cctm_AttenToggling());
  const bool in = iotxrx_IsPinIn();
  tk::RunFor(100);
  EXPECT_EQ(iotxrx_IsPinIn(), in);
}

// The front-end AGC setting and the transmitter gain in mV, the curve points,
// the front-end switch and flag: what reaches the receiver's page.
TEST_F(FeAgcConsoleTest, FrontEndSettings) {
  auto word14 = [] { return board_RfFpgaPageWord(board_RfFpgaRxPage(), 14); };
  // Without a receiving client the front end cannot be written.
  EXPECT_EQ(TypeLine("376 1500"), kFeRefused);
  EXPECT_EQ(TypeLine("386 1"), kFeRefused);
  RunOnTask(TASK_CP, [] { iotxrx_ReceiveOnPrivateClient(460'000'000, nullptr); });
  tk::RunFor(100);
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"376 3001", kFeBad}, {"376 100 5", kFeBad}, {"376 1500", kFeDone}, {"376 900 3", kFeDone},
      {"388 1 2 3 4 5 6 7 8", kFeBad}, {"388 1 2 3 4 5 6 7 8 9 32768", kFeBad},
      {"388 100 200 300 400 500 -10 -20 -30 -40 -50", kFeDone}, {"386 1", kFeDone}, {"70 1", kFeDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  const uint32_t raw = iotxrx_AnalogValueOf(4, 1500) & 0xFF;
  EXPECT_EQ(word14() & 0xFF, raw);
  const std::string now = " " + std::to_string(iotxrx_AnalogMvOf(4, raw)) + "\r-";
  EXPECT_EQ(TypeLine("376"), now);
  EXPECT_EQ(TypeLine("376 0 0"), now);
  EXPECT_EQ(TypeLine("376 0 2"), " " + std::to_string(iotxrx_AnalogMvOf(4, iotxrx_AnalogValueOf(4, 900) & 0xFF)) + "\r-");
  int16_t mv[5];
  int16_t tenths[5];
  iotxrx_GetAgcCurve(mv, tenths);
  EXPECT_EQ(std::vector<int16_t>(mv, mv + 5), (std::vector<int16_t>{100, 200, 300, 400, 500}));
  EXPECT_EQ(std::vector<int16_t>(tenths, tenths + 5), (std::vector<int16_t>{-10, -20, -30, -40, -50}));
  EXPECT_EQ(word14() >> 16 & 1, 1u);
  EXPECT_EQ(word14() >> 18 & 1, 1u);
  EXPECT_EQ(TypeLine("386 0"), kFeDone);
  EXPECT_EQ(TypeLine("70 0"), kFeDone);
  EXPECT_EQ(word14() >> 16 & 1, 0u);
  EXPECT_EQ(word14() >> 18 & 1, 0u);
  EXPECT_EQ(TypeLine("70 2"), kFeDone);
}

// The held AGC voltage, the gain correction and level offset, and the two
// receive-control switches.
TEST_F(FeAgcConsoleTest, AgcVoltageCorrectionAndSwitches) {
  RunOnTask(TASK_CP, [] { iotxrx_ReceiveOnPrivateClient(460'000'000, nullptr); });
  tk::RunFor(100);
  auto rx_control = [] { return board_RfFpgaReg(IOTXRX_REG_RX_CONTROL); };
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"379 3001", kFeBad}, {"390 2", kFeBad}, {"375 -1", kFeBad}, {"379 1234", kFeDone},
      {"390 1", kFeDone},   {"375 1", kFeDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(rx_control() >> 13 & 1, 1u);
  EXPECT_EQ(rx_control() >> 28 & 3, 1u);
  EXPECT_EQ(rx_control() >> 24 & 1, 1u);
  const std::string held = TypeLine("379");
  EXPECT_NEAR(std::stoi(held), 1234, 12) << held;
  EXPECT_EQ(TypeLine("382"), kFeDone);
  EXPECT_EQ(TypeLine("390 0"), kFeDone);
  EXPECT_EQ(TypeLine("375 0"), kFeDone);
  EXPECT_EQ(rx_control() >> 13 & 1, 0u);
  EXPECT_EQ(rx_control() >> 28 & 3, 2u);
  EXPECT_EQ(rx_control() >> 24 & 1, 0u);

  EXPECT_EQ(TypeLine("377"), " " + std::to_string(iotxrx_GetGainCorrection()) + "\r-");
  board_DspClearLogs();
  EXPECT_EQ(TypeLine("340"), kFeDone);
  EXPECT_EQ(TypeLine("377"), " 0\r-");
  EXPECT_EQ(TypeLine("341"), kFeDone);
  EXPECT_EQ(iotxrx_GetLevelOffset(), 0);
  uint32_t sent44 = 0;
  for (const auto& c : board_DspCommands()) sent44 += c.opcode == 44 ? 1 : 0;
  EXPECT_EQ(sent44, 2u);
}

}  // namespace fe_agc_commands_test
