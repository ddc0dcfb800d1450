// The RF calibration commands through the test console on a booted radio:
// what a technician sees for each line, the idle gate, the call-backs' later
// replies and the offsets they leave in the RF layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/task.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_task.h"
#include "platform/board/adc_model.h"
#include "platform/board/dsp_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/testkit/testkit.h"
#include "radio_hw/iotxrx_cal.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/iotxrx_synth.h"
#include "storage/codeplug_db.h"
#include "test_console/command_tables.h"
#include "test_console/rf_calibration_commands.h"
#include "tests/core/boot_fixture.h"
#include "tests/test_console/console_port.h"

namespace rf_calibration_commands_test {

constexpr char kRfBad[] = "{C02}\r-";
constexpr char kRfRefused[] = "{C03}\r-";
constexpr char kRfDone[] = "\r-";

class RfCalConsoleTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(300);
    console_port::Attach();
    RunOnTask(TASK_CP, [] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
    tk::ClearLogs();
  }
  static std::string TypeLine(const std::string& line, uint64_t ms = 100) {
    console_port::Type(line + "\r", ms);
    return console_port::Take();
  }
  static void Offsets(int32_t rx, int32_t tx) {
    RunOnTask(TASK_CP, [rx, tx] {
      iotxrx_SetRxRefOffset(rx);
      iotxrx_SetTxRefOffset(tx);
    });
  }
};

// Lines answered at once, and their parameter refusals.
TEST_F(RfCalConsoleTest, ImmediateAnswersAndParameterChecks) {
  Offsets(0, 0);
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"300", "Verify TCXO cal\r300 RxOffset\r300 RxOffset TxOffset\r" + std::string(kRfBad)},
      {"298 -1", kRfBad},
      {"299 5", "Unsupported command for this platform.\r" + std::string(kRfRefused)},
      {"301 1", " 0\r 0\r 0\r 0\r-"},
      {"301 0 5", "Cal failed: not supported\r" + std::string(kRfRefused)},
      {"301 2", kRfBad},
      {"301 0 256", kRfBad},
      {"302 2", kRfBad},
      {"302 0 256", kRfBad},
      {"302 1 35", kRfBad},
      {"371 120 -45", kRfDone},
      {"371", " 120\r -45\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(iotxrx_GetRxRefOffset(), 120);
  EXPECT_EQ(iotxrx_GetTxRefOffset(), -45);
}

// Every command that retunes the radio is refused while conventional
// operation transmits, and nothing starts or changes.
TEST_F(RfCalConsoleTest, IdleGatedCommandsRefusedWhileTransmitting) {
  Offsets(7, 8);
  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(true); });
  for (const char* line : {"297 450000000", "298 450000000", "300 1 2", "300 1", "301 0 5", "302 0 35", "371 1 2"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(TypeLine(line), kRfRefused);
  }
  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(false); });
  EXPECT_EQ(iotxrx_RefCalState(), 0u);
  EXPECT_EQ(iotxrx_VcoDevState(), 0u);
  EXPECT_FALSE(iotxrx_VcoTuneRunning());
  EXPECT_TRUE(iotxrx_IsModulationFree());
  EXPECT_EQ(iotxrx_GetRxRefOffset(), 7);
  EXPECT_EQ(iotxrx_GetTxRefOffset(), 8);
}

// The verification result: a failure answers "{C03}" and leaves the offsets;
// a pass puts them into effect and shows tx, rx and the error.
TEST_F(RfCalConsoleTest, VerificationResultReplies) {
  Offsets(3, 4);
  RunOnTask(TASK_CP, [] { cctm_TcxoCalResult(0, 50, 60, 9); });
  tk::RunFor(50);
  EXPECT_EQ(console_port::Take(), kRfRefused);
  EXPECT_EQ(iotxrx_GetRxRefOffset(), 3);
  EXPECT_EQ(iotxrx_GetTxRefOffset(), 4);

  RunOnTask(TASK_CP, [] { cctm_TcxoCalResult(1, 50, -60, -9); });
  tk::RunFor(50);
  EXPECT_EQ(console_port::Take(), " 50\r -60\r -9\r-");
  EXPECT_EQ(iotxrx_GetRxRefOffset(), -60);
  EXPECT_EQ(iotxrx_GetTxRefOffset(), 50);
}

// The deviation result: the number first, then the code's text and "{C03}";
// code 0 ends with the prompt; an unknown code refuses without a text.
TEST_F(RfCalConsoleTest, DeviationResultReplies) {
  struct Case {
    uint32_t code;
    std::string out;
  } const cases[] = {
      {0, " 1234\r\r-"},
      {1, " 1234\rIOTXRX_TX_VCO_DEV_CAL_RSSI_TOO_LOW_ERROR\r" + std::string(kRfRefused)},
      {2, " 1234\rIOTXRX_TX_VCO_DEV_CAL_LOCK_CHECK_FAIL_ERROR\r" + std::string(kRfRefused)},
      {3, " 1234\rIOTXRX_TX_VCO_DEV_CAL_VERIFICATION_OF_RESULT_FAILED\r" + std::string(kRfRefused)},
      {4, " 1234\rIOTXRX_TX_VCO_DEV_CAL_DSP_REPLY_TIMEOUT_ERROR\r" + std::string(kRfRefused)},
      {9, " 1234\r" + std::string(kRfRefused)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const uint32_t code = c.code;
    RunOnTask(TASK_CP, [code] { cctm_VcoDevCalResult(code, 1234); });
    tk::RunFor(50);
    EXPECT_EQ(console_port::Take(), c.out);
  }
}

// A measurement start answers nothing; the engine's report later prints the
// eight values with the prompt.
TEST_F(RfCalConsoleTest, MeasurementStartEndsWithTheEngineReport) {
  EXPECT_EQ(TypeLine("297 450000000"), "");
  EXPECT_NE(iotxrx_RefCalState(), 0u);
  tk::RunFor(3000);
  // R, INT, FRAC, MOD of the receive synthesizer, the frequency, twice the
  // sum of the DSP readings, 0 and the nominal reference.
  EXPECT_EQ(console_port::Take(), " 5\r 23\r 568387\r 4194301\r 450000000\r 0\r 0\r 26000000\r-");
  EXPECT_EQ(iotxrx_RefCalState(), 3u);
}

// The VCO calibration on a radio whose codeplug is not open: the run fails
// with the database code, the console shows "{C03}" and the hold is released.
TEST_F(RfCalConsoleTest, VcoCalibrationWithoutCodeplugFails) {
  ASSERT_FALSE(db_IsInstanceOpen(0));
  EXPECT_EQ(TypeLine("302 0 35", 300), kRfRefused);
  EXPECT_TRUE(iotxrx_IsModulationFree());
  EXPECT_FALSE(iotxrx_VcoTuneRunning());
}

// The VCO result: the eight slopes first, then the verdict with the prompt; a
// passed run's table is in force, a failed one leaves the table; lock and
// other failures answer "{C03}".
TEST_F(RfCalConsoleTest, VcoCalibrationResultReplies) {
  VcoCalRecord rec{};
  for (uint32_t i = 0; i < IOTXRX_VCO_SEGMENTS; i++) {
    rec.x[i] = static_cast<int32_t>(385'000'000 + i * 10'000'000);
    rec.slope[i] = static_cast<uint16_t>(20'000 + i);
  }
  const std::string slopes = " 20000\r 20001\r 20002\r 20003\r 20004\r 20005\r 20006\r 20007\r";
  const auto result = [](uint32_t code, uint8_t passed, const VcoCalRecord* r) {
    RunOnTask(TASK_CP, [=] {
      iotxrx_HoldModulation();
      cctm_VcoCalResult(code, passed, r);
    });
    tk::RunFor(50);
    EXPECT_TRUE(iotxrx_IsModulationFree());
    return console_port::Take();
  };
  EXPECT_EQ(result(0, 0, &rec), slopes + "failed sanity check. Cal'd values not in effect\r-");
  EXPECT_EQ(iotxrx_VcoSensitivityAt(405'000'000), 0);
  EXPECT_EQ(result(0, 1, &rec), slopes + "passed sanity check. Cal'd values put into effect\r-");
  EXPECT_EQ(iotxrx_VcoSensitivityAt(405'000'000), 20'002);
  for (uint32_t code : {1u, 2u, 7u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(result(code, 0, &rec), kRfRefused);
  }
}

// A second deviation calibration while one runs (the console holds input
// while the first is open; the command can still arrive by another route)
// is refused and the first keeps running.
TEST_F(RfCalConsoleTest, SecondDeviationCalibrationRefused) {
  EXPECT_EQ(TypeLine("298 450000000", 20), "");
  ASSERT_NE(iotxrx_VcoDevState(), 0u);
  ConsoleReply reply{};
  RunOnTask(TASK_CP, [&reply] {
    ConsoleCommand cmd{};
    cmd.id = cctm_IdOfNumber(298);
    cctm_ValueInit(&cmd.params, sidata_FLAVOUR_INT_32S);
    cctm_IntListAppend(&cmd.params, 460'000'000);
    cctm_ReplyInit(&reply, cmd.id);
    cctm_Cmd298(&cmd, &reply);
  });
  EXPECT_EQ(reply.status, 4u);
  EXPECT_EQ(reply.final, 1);
  EXPECT_NE(iotxrx_VcoDevState(), 0u);
}

// The synthesizer reference override: forced, read back per client, released;
// the help lines; any other character refused.
TEST_F(RfCalConsoleTest, ReferenceOverrideCommand) {
  const uint32_t automatic = iotxrx_SpurOffset(450'000'000, 5);
  EXPECT_EQ(TypeLine("407 1234"), kRfDone);
  EXPECT_EQ(iotxrx_SpurOffset(450'000'000, 5), 1234u);
  EXPECT_EQ(TypeLine("407 r"), "Override Released\r-");
  EXPECT_EQ(iotxrx_SpurOffset(450'000'000, 5), automatic);
  EXPECT_EQ(TypeLine("407 R"), "Override Released\r-");
  EXPECT_EQ(TypeLine("407 x"), kRfBad);

  int32_t tx = 0;
  int32_t rx = 0;
  RunOnTask(TASK_CP, [&] {
    tx = iotxrx_ClientRefOffsetGet(cp_GetTxClientHandle());
    rx = iotxrx_ClientRefOffsetGet(cp_GetRxClientHandle());
  });
  EXPECT_EQ(TypeLine("407"), " " + std::to_string(tx) + "\r " + std::to_string(rx) + "\r-");
  EXPECT_EQ(iotxrx_ClientRefOffsetGet(nullptr), 0);

  std::string help;
  for (const char* l :
       {"   *** SICCTM_CMD_ID_OVERRIDE_SYNTH_REF_OFFSET ***", "   Force an override for, or read the reference of",
        "   the offset the main synth requests when setting", "   a VCO frequency. Rx/Tx can have different offsets",
        "   set by the Frac N Spurs removal algorithm when   no override has been set. Setting an override",
        "   still applies to both Rx/Tx channels, disabling", "   Frac N Spurs removal algorithm while in effect.", " ",
        "   -407 ?        - Show help text", "   -407          - Read the current offset values",
        "                   returns Tx followed by Rx   -407 <number> - Force override and set offset",
        "                   to <number> ", "                 - A new frequency request is",
        "                   required to use this value", "                   (101 or select channel) ",
        "   -407 R        - Release the override", " "}) {
    help += std::string(l) + "\r";
  }
  EXPECT_EQ(TypeLine("407 ?", 300), help + "-");
}

// RF hardware access: answers, parameter refusals and what reaches the
// hardware models.
TEST_F(RfCalConsoleTest, HardwareAccessAnswers) {
  board_DspSetAnswer(149, {0xBE, 0xEF});
  RunOnTask(TASK_CP, [] { (void)iotxrx_SetMod(4'194'301); });
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"403 1 2", kRfDone},
      {"389 1", kRfRefused},
      {"389 0", kRfRefused},
      {"411", " 48879\r-"},
      {"333 R 0", " 5\r-"},
      {"333 T 4", " 4194301\r-"},
      {"333 T 4 0", kRfBad},
      {"333 T 4 4194304", kRfBad},
      {"333 T 4 1000", kRfDone},
      {"333 R 4", " 1000\r-"},
      {"333 R 9", kRfBad},
      {"333 T 3 16", kRfBad},
      {"333 T 3 9", kRfDone},
      {"333 T 3", " 9\r-"},
      {"333 R 3", " " + std::to_string(iotxrx_GetRxC()) + "\r-"},
      {"507 90", kRfDone},
      {"507", " 90\r-"},
      {"334 1", kRfDone},
      {"335 1", kRfDone},
      {"335 0", kRfDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(board_RfFpgaReg(11) & 0x1FF, 0x15Au) << "bit 8 set with the value";
  EXPECT_EQ(board_RfFpgaReg(0) >> 30, 3u);
  EXPECT_EQ(iotxrx_GetRfLine(), 1u);
  EXPECT_EQ(TypeLine("334 0"), kRfDone);
  EXPECT_EQ(iotxrx_GetRfLine(), 0u);
  RunOnTask(TASK_CP, [] { (void)iotxrx_SetMod(4'194'301); });

  board_AdcSetInputMv(3, 7400);
  const std::string mv = TypeLine("305");
  ASSERT_EQ(mv.substr(mv.size() - 2), "\r-");
  EXPECT_NEAR(std::stoi(mv), 7400, 10);
}

// The lock status: receive flags 5-7 while its state reads 2, the transmit
// flags 5-6 OR-ed into the first two while its state reads 2.
TEST_F(RfCalConsoleTest, LockStatusText) {
  struct Case {
    int64_t rx;
    int64_t tx;
    const char* text;
  } const cases[] = {
      {1 | 0xE0, 1 | 0x60, "000"},  // neither in state 2: the flags do not count
      {2, 2, "000"},
      {2 | 0xA0, 1, "101"},
      {3 | 0xE0, 2 | 0x40, "010"},
      {2 | 0x40, 2 | 0x20, "110"},
      {2 | 0x80, 2 | 0x60, "111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    board_RfFpgaForceStatusRead(5, c.rx);
    board_RfFpgaForceStatusRead(2, c.tx);
    EXPECT_EQ(TypeLine("72"), std::string(c.text) + "\r-");
  }
  board_RfFpgaForceStatusRead(5, -1);
  board_RfFpgaForceStatusRead(2, -1);
}

// Lock-detect listeners: the registration reports the state on each side, a
// second registration reports the duplicate, removal prints nothing.
TEST_F(RfCalConsoleTest, LockListenersPrintTheirEvents) {
  EXPECT_EQ(TypeLine("73 0"), kRfDone);
  const std::string first = TypeLine("73 1");
  EXPECT_NE(first.find("LOCK (RX)\r"), std::string::npos) << first;
  EXPECT_NE(first.find("LOCK (TX)\r"), std::string::npos) << first;
  const std::string second = TypeLine("73 1");
  EXPECT_NE(second.find("LD ALREADY REGISTERED (RX)\r"), std::string::npos) << second;
  EXPECT_NE(second.find("LD ALREADY REGISTERED (TX)\r"), std::string::npos) << second;
  EXPECT_EQ(TypeLine("73 0"), kRfDone);
  EXPECT_EQ(TypeLine("73 0"), kRfDone);
  EXPECT_STREQ(cctm_LockEventText(4), "LD NOT YET REGISTERED");
  EXPECT_STREQ(cctm_LockEventText(5), "UNEXPECTED LOCK EVENT TYPE");
}

// Direct tuning: range and idle checks, the codeplug flag, and the receive
// frequency the synthesizer decodes.
TEST_F(RfCalConsoleTest, DirectTuning) {
  EXPECT_EQ(TypeLine("101 49999999 460000000 0"), kRfBad);
  EXPECT_EQ(TypeLine("101 460000000 1000000001 0"), kRfBad);
  ASSERT_FALSE(db_IsInstanceOpen(0));
  EXPECT_EQ(TypeLine("101 460000000 465000000 1"), kRfBad);
  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(true); });
  EXPECT_EQ(TypeLine("101 460000000 465000000 0"), kRfRefused);
  RunOnTask(TASK_CP, [] { cp_ConvTestSetTransmitting(false); });
  EXPECT_EQ(TypeLine("101 460000000 465000000 0", 300), kRfDone);
  EXPECT_EQ(cp_GetTxFrequency(), 460'000'000u);
  EXPECT_EQ(cp_GetRxFrequency(), 465'000'000u);
  EXPECT_NEAR(board_RfFpgaRxFrequency(), 465'000'000, 2) << "the synthesizer's resolution";
}

// The VCO registers: reads, writes, and a running VCO calibration refusing
// the 372 writes and skipping the 406 writes.
TEST_F(RfCalConsoleTest, VcoRegisterCommands) {
  EXPECT_EQ(TypeLine("406 1 77"), kRfDone);
  EXPECT_EQ(TypeLine("406 2 65535"), kRfDone);
  EXPECT_EQ(TypeLine("406"), " 77\r 65535\r-");
  EXPECT_EQ(TypeLine("406 1"), " 77\r-");
  EXPECT_EQ(TypeLine("406 258"), " 65535\r-") << "the low byte selects";
  EXPECT_EQ(TypeLine("406 3"), kRfBad);
  EXPECT_EQ(TypeLine("406 3 1"), kRfBad);
  EXPECT_EQ(TypeLine("372 3 300"), kRfDone);
  EXPECT_EQ(TypeLine("372 1 0"), kRfDone);
  EXPECT_EQ(TypeLine("372"), " 0\r 0\r 300\r-");
  EXPECT_EQ(TypeLine("372 4 0"), kRfBad);

  board_RfFpgaClearTrace();
  EXPECT_EQ(TypeLine("372 2 0"), kRfDone);
  for (const RfFpgaAccess& a : board_RfFpgaTrace()) EXPECT_FALSE(a.write) << "register " << a.reg;

  RunOnTask(TASK_CP, [] { iotxrx_HoldModulation(); });
  for (const char* line : {"372 1 5", "372 2 0", "372 3 5"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(TypeLine(line), kRfRefused);
  }
  EXPECT_EQ(TypeLine("406 1 5"), kRfDone);
  EXPECT_EQ(TypeLine("406 2 5"), kRfDone);
  EXPECT_EQ(board_RfFpgaReg(12), 77u);
  EXPECT_EQ(board_RfFpgaReg(13), 0u) << "cleared by the calibration start, then left";
  RunOnTask(TASK_CP, [] { iotxrx_ReleaseModulation(); });
}

}  // namespace rf_calibration_commands_test
