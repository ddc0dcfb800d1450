// The transmitter test commands and the test channel and group test commands
// through the test console on a booted radio with its codeplug: what the
// technician sees, the messages call processing receives (a fake of it
// answers the session and channel results) and what reaches the RF models.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/core/shared_state.h"
#include "pers/core/pers_startup.h"
#include "platform/board/adc_model.h"
#include "platform/board/dsp_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "core/identity.h"
#include "radio_hw/iotxrx_regs.h"
#include "radio_hw/iotxrx_tx.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "test_console/test_channel_commands.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/test_console/console_port.h"

namespace tx_test_commands_test {

constexpr char kTxBad[] = "{C02}\r-";
constexpr char kTxRefused[] = "{C03}\r-";
constexpr char kTxMissing[] = "{C01}\r-";
constexpr char kTxDone[] = "\r-";

struct CpSeen {
  uint16_t id;
  std::vector<uint8_t> bytes;  // the whole message
};
std::vector<CpSeen> g_cp;
uint16_t g_session_answer;  // PERS event the fake sends for 0x1804 (0: none)
uint16_t g_select_answer;   // for 0x1800

// Call processing's fake for the console's messages: it records them and
// answers the session and channel commands with the chosen PERS event.
bool CpFake(const TaskMessage* m) {
  if (m->id != 0x1804 && m->id != 0x1800 && m->id != 0x1822 && m->id != 0x1824) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_cp.push_back({m->id, std::vector<uint8_t>(b, b + m->size)});
  const uint16_t answer = m->id == 0x1804 ? g_session_answer : m->id == 0x1800 ? g_select_answer : 0;
  if (answer != 0) sys_SendEvent(TASK_PERS, answer, 0);
  return true;
}

class TxConsoleTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(300);
    console_port::Attach();
    RunOnTask(TASK_CP, [] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
    // The session and channel results reach a waiting console command in
    // the PERS task's test mode.
    RunOnTask(TASK_PERS, [] { pers_ModeTestSet(PERS_MODE_TEST); });
    g_cp.clear();
    g_session_answer = 0;
    g_select_answer = 0;
    cp_MessageTap(CpFake);
    tk::ClearLogs();
  }
  void TearDown() override {
    cp_MessageTap(nullptr);
    tk::MachineTest::TearDown();
  }
  static std::string TypeLine(const std::string& line, uint64_t ms = 100) {
    console_port::Type(line + "\r", ms);
    return console_port::Take();
  }
  // The factory codeplug (instances 0 and 1), optionally without scan lists.
  void Codeplug(bool scan_lists = true) {
    static std::vector<FcTable> tables;
    static std::vector<FcValue> values;
    FcInstance one = fc_FactoryInstance(1);
    tables.assign(one.tables, one.tables + one.tableCount);
    values.assign(one.values, one.values + one.valueCount);
    if (!scan_lists) {
      for (FcTable& t : tables) {
        if (t.table == 16) t.records = 0;
      }
      std::erase_if(values, [](const FcValue& v) { return (v.id >> 8) == 0x110; });
    }
    one.tables = tables.data();
    one.values = values.data();
    one.valueCount = static_cast<uint32_t>(values.size());
    static uint32_t status;
    static FcInstance built;
    built = one;
    status = 99;
    static KernThreadObj obj;
    KernThread* t = kern_ThreadCreate(
        &obj, 11, [](uintptr_t) { status = fc_BuildInstance(0, fc_FactoryInstance(0)) | fc_BuildInstance(1, built); },
        0, "codeplug", nullptr, 0);
    kern_ThreadResume(t);
    ASSERT_EQ(tk::RunUntil([t] { return kern_ThreadState(t) == KERN_THREAD_EXITED; }, 600'000), KERN_RUN_CONDITION);
    ASSERT_EQ(status, 0u);
    ASSERT_TRUE(db_IsInstanceOpen(0) && db_IsInstanceOpen(1));
    tk::ClearLogs();
  }
  static std::vector<uint16_t> CpIds() {
    std::vector<uint16_t> ids;
    for (const CpSeen& s : g_cp) ids.push_back(s.id);
    return ids;
  }
  static void Transmitting(bool on) {
    RunOnTask(TASK_CP, [on] { cp_ConvTestSetTransmitting(on); });
  }
};

// The control fields, the transmitter settings, the level and the fixed answers.
TEST_F(TxConsoleTest, FieldsSettingsAndFixedAnswers) {
  board_DspClearLogs();
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"30", kTxDone},          {"383", kTxDone},      {"331 7", kTxDone},     {"331", " 7\r-"},
      {"332 8", kTxDone},       {"332", " 8\r-"},      {"304 9", kTxDone},     {"304", " 9\r-"},
      {"114 1000", kTxDone},    {"114", " 1000\r-"},   {"114 1024", kTxBad},   {"331 256", kTxBad},
      {"326 6", kTxBad},        {"326 5", kTxDone},    {"326", " 5\r-"},       {"318", kTxMissing},
      {"319", kTxMissing},      {"296 5", kTxMissing}, {"296", kTxMissing},    {"714 12", kTxBad},
      {"714", kTxDone},         {"714 3", kTxDone},    {"47 1", kTxBad},
      {"328", "No current sense installed.\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(board_RfFpgaReg(1) >> 30, 1u);
  EXPECT_EQ(board_RfFpgaReg(1) >> 28 & 3, 1u);
  EXPECT_EQ(TypeLine("31"), kTxDone);
  EXPECT_EQ(TypeLine("384"), kTxDone);
  EXPECT_EQ(board_RfFpgaReg(1) >> 30, 2u);
  EXPECT_EQ(board_RfFpgaReg(1) >> 28 & 3, 2u);
  EXPECT_EQ(cp_GetTxLevel(), 5u);

  std::vector<uint32_t> sent;
  for (const auto& c : board_DspCommands()) {
    if (c.opcode == 105 && !c.items.empty()) sent.push_back(c.items[0].data[0] << 8 | c.items[0].data[1]);
  }
  EXPECT_EQ(sent, (std::vector<uint32_t>{0xFFFF, 3}));

  Transmitting(true);
  EXPECT_EQ(TypeLine("714"), kTxRefused);
  Transmitting(false);
}

// The control channel 10 pulse on the board that has the channel: the result
// arrives after 60 ms with the prompt.
TEST_F(TxConsoleTest, ControlChannelPulse) {
  sys_PlatformNameSet("VAVA510UA1SB1");
  EXPECT_EQ(TypeLine("296"), kTxBad);
  EXPECT_EQ(TypeLine("296 1024"), kTxBad);
  EXPECT_EQ(TypeLine("296 700", 40), "");
  EXPECT_EQ(iotxrx_GetAnalog(10), 700u);
  tk::RunFor(40);
  EXPECT_EQ(console_port::Take(), " 1\r-");
  EXPECT_EQ(iotxrx_GetAnalog(10), 0u);
}

// The hardware timers: help, limits per item, the tick limit, the item taken
// modulo 256, and the microsecond round trip of every item.
TEST_F(TxConsoleTest, HardwareTimers) {
  EXPECT_EQ(TypeLine("330", 300),
            "TXRX_HARDWARE_TIMER\r  104 FAST_SETTLE_TIMER\r  105 SLOW_SETTLE_TIMER\r  204 TX_ENABLE_ASSERT_DELAY\r"
            "  205 TX_INHIBIT_CLEAR_DELAY\r  206 GATE_BIAS_SETTLE_DELAY\r  207 TX_RAMP_UP_START_DELAY\r"
            "  208 TX_RAMP_UP_BOOST_DELAY\r  209 TX_RAMP_DOWN_BOOST_DELAY\r  210 TX_INHIBIT_ASSERT_DELAY\r"
            "  211 TX_ENABLE_CLEAR_DELAY\r-");
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"330 204 4000", kTxDone}, {"330 204 4001", kTxBad}, {"330 106 5333", kTxDone}, {"330 106 5334", kTxBad},
      {"330 105 5334", kTxBad},  {"330 113 10", kTxBad},   {"330 203", kTxBad},       {"330 -52", " 4000\r-"},
      {"330 106", " 5333\r-"},   {"330 460 7", kTxDone},   {"330 204", " 7\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  for (uint32_t item : {104u, 105u, 106u, 107u, 108u, 109u, 110u, 111u, 112u, 204u, 205u, 206u, 207u, 208u, 209u,
                        210u, 211u, 212u}) {
    SCOPED_TRACE(item);
    EXPECT_EQ(TypeLine("330 " + std::to_string(item) + " 1000"), kTxDone);
    EXPECT_EQ(TypeLine("330 " + std::to_string(item)), " 1000\r-");
  }
}

// The ramp coefficients: exactly 64 bytes, refused while transmitting.
TEST_F(TxConsoleTest, RampCoefficients) {
  std::string bytes;
  for (int i = 0; i < 64; i++) bytes += "A5";
  EXPECT_EQ(TypeLine("373 " + bytes.substr(2)), kTxBad);
  EXPECT_EQ(TypeLine("373 " + bytes + "00"), kTxBad);
  Transmitting(true);
  EXPECT_EQ(TypeLine("373 " + bytes), kTxRefused);
  Transmitting(false);
  EXPECT_EQ(TypeLine("373 " + bytes), "Writing TX ramp coefficients to FPGA\r-");
}

// The transmit key-up: parameter checks, the refusals in their order, the
// clearing of the transmitter settings, the session command and the later
// final reply of the session's result.
TEST_F(TxConsoleTest, TransmitKeyUp) {
  for (const char* line : {"33 2", "33 0 49999999", "33 0 1000000001"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(TypeLine(line), kTxBad);
  }
  EXPECT_TRUE(g_cp.empty());

  // Refusal order: transmit mode, group test, trunked channel.
  RunOnTask(TASK_CP, [] { cp_SharedStateModify()->NetworkType = 3; });
  EXPECT_EQ(TypeLine("33"), "Cannot Tx on a Trunked Channel\r-");
  Codeplug();
  EXPECT_EQ(cp_ConvModeGet(), 0u);
  EXPECT_EQ(TypeLine("405 65535"), kTxDone);
  EXPECT_TRUE(cctm_GroupTestActive());
  EXPECT_EQ(TypeLine("33"), "Cannot Tx while Group Active\r-");
  Transmitting(true);
  EXPECT_EQ(TypeLine("33"), "Already in Tx Mode\r-");
  Transmitting(false);
  RunOnTask(TASK_CP, [] {
    cctm_GroupTestStop();
    cp_SharedStateModify()->NetworkType = 0;
  });
  g_cp.clear();

  // [1]: the five settings cleared; the session command; the prompt after 0x0C07.
  EXPECT_EQ(TypeLine("331 7"), kTxDone);
  EXPECT_EQ(TypeLine("114 300"), kTxDone);
  g_session_answer = 0x0C07;
  EXPECT_EQ(TypeLine("33 1"), kTxDone);
  ASSERT_EQ(CpIds(), std::vector<uint16_t>{0x1804});
  const std::vector<uint8_t> golden = {0x00, 0x10, 0x18, 0x04, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0x10, 0, 0};
  std::vector<uint8_t> seen = g_cp[0].bytes;
  // The head's size and id are host order; the kind word is the kernel's.
  std::vector<uint8_t> body(seen.begin() + 8, seen.end());
  EXPECT_EQ(body, std::vector<uint8_t>(golden.begin() + 8, golden.end()));
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(TypeLine("331"), " 0\r-");
  EXPECT_EQ(TypeLine("114"), " 0\r-");
  RunOnTask(TASK_CP, [] {
    EXPECT_EQ(cp_SharedStateGet()->LinkWord, 1u);
    EXPECT_EQ(cp_SharedStateGet()->LinkParameter, 1u);
  });

  // [0, f]: keyed on f without clearing; "{C03}" after 0x0C0A.
  EXPECT_EQ(TypeLine("331 7"), kTxDone);
  g_session_answer = 0x0C0A;
  EXPECT_EQ(TypeLine("33 0 450000000"), kTxRefused);
  EXPECT_EQ(cp_GetTxFrequency(), 450'000'000u);
  EXPECT_EQ(TypeLine("331"), " 7\r-");

  // No answer yet: nothing printed.
  g_session_answer = 0;
  EXPECT_EQ(TypeLine("33"), "");
}

// The test zone, channel selection and group tests on the factory codeplug.
TEST_F(TxConsoleTest, TestChannelAndGroupTest) {
  EXPECT_EQ(TypeLine("404"), "1\r\r-");
  EXPECT_EQ(TypeLine("404 2"), kTxRefused) << "codeplug not open";
  EXPECT_EQ(TypeLine("400 1"), kTxRefused);
  EXPECT_EQ(TypeLine("405"), kTxRefused);
  Codeplug();
  EXPECT_EQ(TypeLine("400 9"), kTxRefused) << "no channel 9 in zone 1";
  EXPECT_TRUE(g_cp.empty());

  g_select_answer = 0x0C10;
  EXPECT_EQ(TypeLine("400 2"), kTxDone);
  ASSERT_EQ(CpIds(), std::vector<uint16_t>{0x1800});
  EXPECT_EQ(g_cp[0].bytes.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(g_cp[0].bytes.begin() + 8, g_cp[0].bytes.end()),
            (std::vector<uint8_t>{0, 1, 0, 0}));
  g_select_answer = 0x0C12;
  EXPECT_EQ(TypeLine("400 3"), kTxRefused);
  g_select_answer = 0x0C10;
  EXPECT_EQ(TypeLine("400 1"), kTxDone);

  EXPECT_EQ(TypeLine("405"), "ID(65535) SCAN\r\r-");
  g_cp.clear();
  EXPECT_EQ(TypeLine("405 65535"), kTxDone);
  EXPECT_EQ(TypeLine("405 65535"), kTxDone);
  EXPECT_EQ(TypeLine("405 7"), kTxRefused);
  ASSERT_EQ(CpIds(), (std::vector<uint16_t>{0x1822, 0x1824, 0x1822}));
  EXPECT_EQ(std::vector<uint8_t>(g_cp[0].bytes.begin() + 8, g_cp[0].bytes.end()),
            (std::vector<uint8_t>{0, 0, 0, 0})) << "list record 0 on the last selected channel (record 0)";
  g_cp.clear();
  g_select_answer = 0x0C10;
  EXPECT_EQ(TypeLine("400 2"), kTxDone);
  EXPECT_EQ(CpIds(), (std::vector<uint16_t>{0x1824, 0x1800})) << "the selection stops the group test first";
  EXPECT_FALSE(cctm_GroupTestActive());

  Transmitting(true);
  EXPECT_EQ(TypeLine("404 2"), kTxRefused);
  Transmitting(false);
  EXPECT_EQ(TypeLine("404 2"), "2\r\r-");
  EXPECT_EQ(TypeLine("400 1"), kTxRefused) << "zone 2 has no channels";
  EXPECT_EQ(TypeLine("404 1"), "1\r\r-");
  g_select_answer = 0;
  EXPECT_EQ(TypeLine("400 1"), "") << "the prompt waits for the channel change";
}

// Without scan lists 405 lists nothing.
TEST_F(TxConsoleTest, NoScanLists) {
  Codeplug(false);
  EXPECT_EQ(TypeLine("405"), kTxDone);
  EXPECT_EQ(TypeLine("405 65535"), kTxRefused);
}

}  // namespace tx_test_commands_test

namespace tx_test_commands_test {

// The board measurements: ADC channel 1 as input and pin millivolts, and the
// temperature with its pin millivolts once the sensor's window is full.
TEST_F(TxConsoleTest, BoardMeasurements) {
  // Both read the cached samples of the periodic sampling.
  board_AdcSetInputMv(1, 5000);
  board_AdcSetPinMv(0, 1000);
  tk::RunFor(3000);
  EXPECT_EQ(TypeLine("329"), " 5000\r 2800\r-");
  EXPECT_EQ(TypeLine("47"), " 72\r 999\r-");
}

}  // namespace tx_test_commands_test
