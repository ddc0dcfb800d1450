// The board sensor, digital I/O and DSP diagnostic commands typed on the
// console of a booted radio, against the board and DSP models.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cp/core/dsp_intake.h"
#include "drivers/adc.h"
#include "drivers/dio.h"
#include "drivers/dio_test_hooks.h"
#include "radio_hw/dsp_monitor_test_hooks.h"
#include "platform/board/accel_model.h"
#include "platform/board/io_ports.h"
#include "radio_hw/dsp_monitor.h"
#include "radio_hw/iotxrx_control.h"
#include "storage/nv_store.h"
#include "tests/test_console/test_mode_console.h"

namespace board_test_commands_test {


constexpr uint16_t kInputPin = 43;   // driven by no model and no driver
constexpr uint16_t kOutputPin = 44;

class BoardTestCommands : public test_mode_console::TestModeConsole {
 protected:
  void SetUp() override {
    TestModeConsole::SetUp();
    io_DioTestSetLine(5, kOutputPin, IO_DIO_NO_PIN, IO_DIO_KIND_DIRECTED);
    io_DioTestSetLine(6, kInputPin, IO_DIO_NO_PIN, IO_DIO_KIND_DIRECTED);
  }
  void TearDown() override {
    io_DioTestReset();
    TestModeConsole::TearDown();
  }
};

// The accelerometer: the first read starts the sensor and waits 80 ms, which
// gives "{C03}" while it has no samples; then the mean of the waiting ones.
TEST_F(BoardTestCommands, AccelerometerStartsOnFirstUse) {
  EXPECT_EQ(TypeLine("802", 200), kTmRefused);
  board_AccelPushSample(1, 2, 3);
  board_AccelPushSample(3, 4, 5);
  EXPECT_EQ(TypeLine("802", 200), "X: -2 Y: -3 Z: -4\r\r-");
  EXPECT_EQ(TypeLine("802", 200), kTmRefused) << "no samples left after the 80 ms retry";
}

// The supply, offset, knob, pin 1, VCO values and low-voltage commands.
TEST_F(BoardTestCommands, SupplyAndStoredValues) {
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"44 1500", kTmPrompt},
      {"44", " 0\r-"},
      {"44 -20", kTmPrompt},
      {"44", " -20\r-"},
      {"45 7", "Unsupported command for this platform.\r-"},
      {"336", " 0\r-"},
      {"40 2", kTmBad},
      {"40", "SICCTM_CMD_ID_LOW_VOLTAGE_SHUTDOWN_OVERRIDE\r0 - Enable low voltage Shutdown\r"
             "1 - Override low voltage Shutdown\r \r-"},
      {"40 1", kTmPrompt},
      {"508", "vcxo values: NOT VALID\r 0\r 0\r 0\r 0\r-vco values: NOT VALID\r 0\r 0\r 0\r 0\r 0\r 0\r 0\r 0\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_TRUE(iotxrx_LowVoltageOverridden());
  board_IoPinSetInput(1, true);
  EXPECT_EQ(TypeLine("336"), " 1\r-");
  EXPECT_TRUE(std::regex_match(TypeLine("111"), std::regex(" [01]\r \\d+\r\r-")));
  // Channel 2's mean as input millivolts (through its divider) and pin millivolts.
  std::smatch m;
  const std::string supply = TypeLine("46", 300);
  ASSERT_TRUE(std::regex_match(supply, m, std::regex(" (\\d+)\r (\\d+)\r-"))) << supply;
  EXPECT_LE(std::stoul(m[2]), 3000u);
  EXPECT_NEAR(double(std::stoul(m[1])), std::stoul(m[2]) * 262.0 / 82.0, 4.0) << "through channel 2's divider";
}

// Assignment, its refusals, outputs, inputs and the watch of an input.
TEST_F(BoardTestCommands, DigitalLines) {
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"396 5 0 1", "Digital I/O successfully assigned as OUTPUT\r\r-"},
      {"396 5 0 1", "Digital I/O successfully assigned as OUTPUT\r\r-"},
      {"396 5 1 1 0", "Digital I/O ALREADY assigned\r\r-"},
      {"396 3 0 1 5", kTmBad},
      {"396 14 0 1", "Digital I/O Line ID does NOT have a PHYSICAL OUTPUT line mapped\r\r-"},
      {"396 14 1 1 0", "Digital I/O Line ID does NOT have a PHYSICAL INPUT line mapped\r\r-"},
      {"396 6 1 1 0", "Digital I/O successfully assigned as INPUT\r\r-"},
      {"399 2 0", kTmBad},
      {"399 6 1 1", "Digital I/O 6 NOT assigned as an OUTPUT\r\r-"},
      {"399 5 1 1", "Output 5 SET\r\r-"},
      {"399 5 1 0", "Output 5 CLEARED\r\r-"},
      {"399 5 1", kTmBad},
      {"399 6 0", "Input 6 = LOW\r\r-"},
      {"398 6 1", "Inform on digital input[6] change STARTED\r\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  // Active level 1 on the output: SET drives the pin high.
  EXPECT_EQ(TypeLine("399 5 1 1"), "Output 5 SET\r\r-");
  EXPECT_TRUE(board_IoPinLatch(kOutputPin));
  // Each change of the watched input: one complete reply [line, level].
  board_IoPinSetInput(kInputPin, true);
  tk::RunFor(50);
  EXPECT_EQ(console_port::Take(), " 6\r 1\r-");
  board_IoPinSetInput(kInputPin, false);
  tk::RunFor(50);
  EXPECT_EQ(console_port::Take(), " 6\r 0\r-");
  EXPECT_EQ(TypeLine("398 6 0"), "Inform on digital input[6] change STOPPED\r\r-");
  board_IoPinSetInput(kInputPin, true);
  tk::RunFor(50);
  EXPECT_EQ(console_port::Take(), "");
  EXPECT_EQ(TypeLine("399 6 0"), "Input 6 = HIGH\r\r-");
  EXPECT_EQ(TypeLine("397 6"), "Digital I/O successfully UNASSIGNED\r\r-");
  EXPECT_EQ(TypeLine("397 7"), "Digital I/O Line ID does NOT have a PHYSICAL INPUT line mapped\r\r-");
}

// Peaks and stack reserves, recorded and current; the link test counters;
// the logging modes.
TEST_F(BoardTestCommands, DspDiagnostics) {
  // The DSP monitors stopped, so that nothing records new figures meanwhile.
  RunOnTask(TASK_CP, [] { dsp_MonitorTestReset(); });
  EXPECT_EQ(TypeLine("49 2"), kTmBad);
  EXPECT_EQ(TypeLine("49 1"), kTmPrompt);
  EXPECT_EQ(TypeLine("49"),
            "Peak : Baseband =   0 out of 500\rPeak : Rx Vocoder =    0 out of 20000\r"
            "Peak : Tx Vocoder =    0 out of 20000\rUnused Stack size    = 2560 out of 2560\r"
            "Unused SysStack size = 1536 out of 1536\r\r-");
  board_DspSetAnswer(97, {0, 12, 0, 34, 0, 56, 0, 78});
  board_DspSetAnswer(98, {0x01, 0x00, 0x00, 0x80});
  EXPECT_EQ(TypeLine("49 0"),
            "Current : Baseband peak  12 out of 500\rCurrent : Rx Vocoder peak   34 out of 20000\r"
            "Current : Tx Vocoder peak   78 out of 20000\rUnused Stack size    =  256 out of 2560\r"
            "Unused SysStack size =  128 out of 1536\r\r-");
  RunOnTask(TASK_CP, [] { dsp_MonitorTestReset(); });
  EXPECT_EQ(TypeLine("150"),
            "Number of Messages Received = 0\rNumber of Rx Message Errors = 0\rNumber of Messages Lost = 0\r"
            "Average return journey time = 0 uS\rMaximum return journey time = 0 uS\r"
            "Minimum return journey time = 0 uS\r\r-");
  board_DspClearLogs();
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"704 1", kTmPrompt}, {"704 3", kTmPrompt}, {"704 4", kTmPrompt}, {"704 0", kTmPrompt},
      {"704 5", kTmBad},    {"706 6", kTmPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(DspSent({81, 82}), (std::vector<Sent>{{81, {1}}, {81, {1}}, {81, {2}}, {81, {0}}, {82, {6}}}));
  bool modem = true;
  bool dsp = false;
  RunOnTask(TASK_CP, [&] {
    modem = cp_RxModemLogActive();
    dsp = cp_DspDataLogActive();
  });
  EXPECT_FALSE(modem);
  EXPECT_TRUE(dsp);
}

}  // namespace board_test_commands_test
