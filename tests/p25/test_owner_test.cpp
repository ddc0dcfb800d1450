// The P25 test channel owner over the physical channel and its link machine
// (fake channel modes): the two configuration records, prepare's copy of the
// test settings, the completion called once at running, the measurement
// test's start and stop completions and its follow-up, and a refused
// registration.
#include "p25/diag/test_owner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "cp/core/shared_state.h"
#include "platform/board/dsp_model.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/console_transport.h"
#include "tests/p25/test_owner_fixture.h"

namespace {

std::string g_output;
void OwnerCollect(const char* bytes, uint32_t length, void*) { g_output.append(bytes, length); }

std::vector<uint16_t> DspOps(std::vector<uint16_t> keep) {
  std::vector<uint16_t> out;
  for (const auto& c : board_DspCommands())
    for (uint16_t k : keep)
      if (c.opcode == k) out.push_back(c.opcode);
  return out;
}
std::vector<uint8_t> LastItem(uint16_t opcode) {
  std::vector<uint8_t> out;
  for (const auto& c : board_DspCommands())
    if (c.opcode == opcode) out = c.items.at(0).data;
  return out;
}

class TestOwnerTest : public TestOwnerChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    OnCp([] { p25_TestOwnerTestReset(); });
    g_output.clear();
    cctm_SetOutputSink(OwnerCollect, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    ChannelTest::TearDown();
  }
  static void Settings() {
    P25TestState& s = p25_TestState();
    s.wacn = 0x12345;
    s.system_id = 0x2AB;
    s.colour_code = 0x111;
    s.reset_old_data = 0;
    s.talker_limit = 6;
  }
};

TEST_F(TestOwnerTest, ConfigRecords) {
  OnCp([] {
    P25TestState& s = p25_TestState();
    s.tx_hz = 806'012'500;
    s.rx_hz = 851'012'500;
    s.logical_channel = 1;
    (void)cp_SetTxLevel(3);
    cp_SetModemConfigIndex(7);
    ChannelConfigRecord* r = p25_TestOwnerPhase2Ops()->get_config();
    EXPECT_EQ(r->kind, 2u);
    EXPECT_EQ(r->tx_frequency, 806'012'500u);
    EXPECT_EQ(r->rx_frequency, 851'012'500u);
    EXPECT_EQ(r->has_tx, 1u);
    EXPECT_EQ(r->tx_level, 3u);
    EXPECT_EQ(r->modem_index, 7u);
    EXPECT_EQ(r->channel_number, 1u);
    EXPECT_EQ(r->self, r);
    p25_TestOwnerRelease(r);  // freed: the sanitizer reports a leak or double free
    r = p25_TestOwnerConvOps()->get_config();
    EXPECT_EQ(r->kind, 0u);
    p25_TestOwnerConvOps()->release_config(r);
    p25_TestOwnerRelease(nullptr);
  });
  EXPECT_EQ(tk::LogCount(P25_TEST_LOG_NO_RECORD), 1u);
}

TEST_F(TestOwnerTest, PrepareCopiesTheSettingsAndNetworkTypeByOwnerState) {
  for (uint32_t state : {P25_TEST_OWNER_SELECTED, P25_TEST_OWNER_NONE}) {
    SCOPED_TRACE(state);
    OnCp([=] {
      cp_SharedStateModify()->NetworkType = 5;
      Settings();
      p25_TestState().owner_state = state;
      ChannelConfigRecord r{};
      p25_TestOwnerPrepare(&r);
      const RadioSharedState* s = cp_SharedStateGet();
      EXPECT_EQ(s->NetworkType, state == P25_TEST_OWNER_SELECTED ? 0u : 1u);
      EXPECT_EQ(s->CurrentWacn, 0x12345u);
      EXPECT_EQ(s->CurrentSystem, 0x2ABu);
      EXPECT_EQ(s->ChannelWord, 0x111u);
      EXPECT_EQ(s->NetByte, 0u);
      EXPECT_EQ(s->NetWord3, 6u);
    });
  }
}

TEST_F(TestOwnerTest, MeasurementTestStartsAtRunningThenFollowsUp) {
  struct Case {
    uint32_t stored;  // DSP test number
    std::vector<uint16_t> at_running;
  };
  const Case cases[] = {{5, {34, 35, 139}}, {P25_TEST_DSP_NONE, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetUp();
    Running();
    OnCp([&] {
      p25_TestState().dsp_test = c.stored;
      EXPECT_EQ(p25_TestOwnerRegister(2, p25_TestOwnerConvOps(), P25_TEST_OWNER_SELECTED, &p25_MeasTestStart), 0u);
    });
    board_DspClearLogs();
    g_output.clear();
    HandOver();
    EXPECT_EQ(DspOps({34, 35, 139}), c.at_running);
    if (c.stored != P25_TEST_DSP_NONE) {
      EXPECT_EQ(LastItem(34), (std::vector<uint8_t>{0, 0}));
      EXPECT_EQ(LastItem(35), (std::vector<uint8_t>{0, 3}));
      EXPECT_EQ(LastItem(139), (std::vector<uint8_t>{0, static_cast<uint8_t>(c.stored)}));
    }
    EXPECT_EQ(p25_TestState().dsp_test, P25_TEST_DSP_NONE);
    EXPECT_EQ(cp_SharedStateGet()->NetworkType, 0u);
    EXPECT_EQ(g_output, "\r-");  // the held final reply
    EXPECT_EQ(p25_TestState().pending, nullptr);

    // The synthesizer notice's follow-up: back to the conventional record.
    board_DspClearLogs();
    g_output.clear();
    p25_MeasTestPost();
    tk::RunFor(5);
    EXPECT_EQ(DspOps({139}), (std::vector<uint16_t>{139}));
    EXPECT_EQ(LastItem(139), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(p25_TestState().pending, &p25_MeasTestStop);
    HandOver();
    EXPECT_EQ(cp_SharedStateGet()->NetworkType, 1u);
    EXPECT_EQ(g_output, "\r-");
    EXPECT_EQ(p25_TestState().pending, nullptr);
    TearDown();
  }
  SetUp();
}

TEST_F(TestOwnerTest, RefusedRegistrationClearsTheCompletion) {
  Start();  // link idle: a kind-2 owner is refused
  OnCp([] {
    EXPECT_EQ(p25_TestOwnerRegister(2, p25_TestOwnerConvOps(), P25_TEST_OWNER_NONE, &p25_MeasTestStop), 3u);
    EXPECT_EQ(p25_TestState().pending, nullptr);
    p25_TestOwnerRunning(nullptr);  // nothing to call
  });
  EXPECT_EQ(g_output, "");
}

}  // namespace
