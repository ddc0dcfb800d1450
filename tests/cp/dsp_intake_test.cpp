// The CP side of the DSP events and the in-band owner registry.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "cp/core/cp_task.h"
#include "cp/core/dsp_intake_test_hooks.h"
#include "cp/core/radio_owner.h"
#include "pers/pers_cp_services.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/iotxrx_status.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/cctm_cp_handlers.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/dsp_row_tap.h"

namespace {

struct RowTaken {
  std::string receiver;
  uint32_t value;
  uint32_t size;
};
void ThrowingRowTap(uint32_t, const char* receiver, uint32_t value, const uint8_t*, uint32_t size) {
  if (std::string(receiver) == "iotxrx_ActivityCodeSet") return;  // reported before the gate
  throw RowTaken{receiver, value, size};
}

class CpDspRows : public BootedTest {
 protected:
  void SetUp() override {
    pers_CpStartSet(0);
    BootedTest::SetUp();
    cp_DspRowTap(ThrowingRowTap);
  }
  void TearDown() override {
    cp_DspRowTap(nullptr);
    pers_CpStartSet(CP_MSG_START);
    cctm_ConsolePortTestSet(nullptr);
    BootedTest::TearDown();
  }
  RowTaken Run(uint32_t event, uint32_t state, std::vector<uint8_t> record) {
    cp_CpStateSet(state);
    const DeferredFn entry = dsp_MessageEntry(event);
    EXPECT_NE(entry, nullptr) << event;
    try {
      entry(record.data());
    } catch (const RowTaken& r) {
      return r;
    }
    ADD_FAILURE() << "no receiver reported for " << event;
    return {};
  }
};

enum Gate { NONE, N, A, C, DROP };

TEST_F(CpDspRows, EveryRowInEveryState) {
  struct Row {
    uint32_t event;
    Gate gate;
    const char* receiver;
    uint32_t block;  // bytes handed on as a block; 0: a value
  };
  const Row rows[] = {
      {6, N, "sig_DecoderReport", 0},        {7, N, "sig_DecoderReport", 0},
      {8, N, "sig_EncoderEndDone", 0},       {9, N, "sig_EncoderEndDone", 0},
      {10, N, "sig_SeqSymbolIn", 0},         {11, N, "cp_DigitTerminator", 0},
      {12, N, "io_HandleDspEvent12", 0},     {15, N, "cp_RadioOwnerSlot1", 0},
      {16, N, "cp_RadioOwnerSlot2", 0},      {17, DROP, "", 0},
      {20, N, "cp_ConvStepRerun", 0},        {21, N, "cp_SeqToneSegmentIn", 4},
      {22, A, "p25_OnRxTransitionDone", 2},  {23, A, "p25_RxStartConfirm", 8},
      {24, A, "p25_RxBlockConfirm", 20},     {25, A, "p25_RxStopped", 2},
      {26, A, "p25_OnDspMsg26", 2},          {27, A, "p25_OnDspMsg27", 2},
      {28, A, "p25_TxStartConfirm", 4},      {29, A, "p25_TxBlockConfirm", 4},
      {30, A, "p25_TxStopped", 2},           {32, C, "pers_DspReplyA", 4},
      {33, C, "cp_CryptoDspEvent", 44},      {34, C, "cp_CryptoDspEvent", 44},
      {35, C, "cp_CryptoDspEvent", 46},      {36, C, "cp_CryptoDspEvent", 36},
      {37, A, "cp_CryptoDspEvent", 2},       {38, A, "cp_CryptoDspEvent", 4},
      {39, A, "cp_CryptoDspEvent", 20},      {40, A, "cp_CryptoDspEvent", 2},
      {41, A, "cp_CryptoDspEvent", 4},       {42, A, "cp_CryptoDspEvent", 26},
      {44, A, "trk_DspSignal", 0},           {45, A, "trk_DspSignal", 0},
      {50, A, "trk_SetLinkQuality", 6},    {51, N, "cp_SeqToneSilenceIn", 0},
      {52, N, "sig_ToneTestToneOn", 0},      {53, N, "sig_ToneTestToneOff", 0},
      {54, DROP, "", 0},                     {56, NONE, "cctm_PrintText", 0},
      {57, N, "pers_SampleDspReady", 0},         {58, N, "pers_SampleDspRefused", 0},
      {74, NONE, "cp_RadioOwnerRxWords", 14}, {75, NONE, "cp_RadioOwnerRxFrame", 22},
      {100, N, "pers_DspStatusReport", 0},       {101, N, "trk_DspEvent101", 0},
      {102, N, "pers_DspReplyB", 68},      {103, N, "cp_SeqToneSendEndPost", 0},
      {104, N, "cp_SeqToneCodePost", 0},
  };
  std::vector<uint8_t> record(68, 0);
  record[0] = 0x12;
  record[1] = 0x34;
  for (const Row& row : rows) {
    for (uint32_t state = 1; state <= 4; ++state) {
      SCOPED_TRACE(testing::Message() << "event " << row.event << " state " << state);
      const bool open = row.gate == NONE || (row.gate == N && state != 1 && state != 4) ||
                        (row.gate == A && state == 3) || (row.gate == C && state != 4);
      const RowTaken r = Run(row.event, state, record);
      EXPECT_EQ(r.receiver, open ? row.receiver : "drop");
      if (!open) continue;
      EXPECT_EQ(r.size, row.block);
      if (row.block == 0) {
        EXPECT_EQ(r.value, row.event == 8 || row.event == 9 ? 0x12u : 0x1234u);
      }
    }
  }
}

TEST_F(CpDspRows, DetectEventSetsActivityInEveryStateAndDigitSplits) {
  cp_DspRowTap(nullptr);
  for (uint32_t state = 1; state <= 4; ++state) {
    const uint32_t codes = iotxrx_ActivityCodeCount();
    cp_CpStateSet(state);
    std::vector<uint8_t> r = {0, 0};
    dsp_MessageEntry(6)(r.data());
    EXPECT_EQ(iotxrx_ActivityCodeCount(), codes + 1) << state;
    EXPECT_EQ(iotxrx_ActivityCode(), 3u);
  }
  cp_DspRowTap(ThrowingRowTap);
  const RowTaken r = Run(10, 2, {0x01, 0x35});
  EXPECT_EQ(r.receiver, "sig_SeqSymbolIn");
  EXPECT_EQ(r.value, 0x0135u);
}

// ---- Owner registry ------------------------------------------------------------

std::vector<uint8_t> g_console;
uint16_t ConsoleWrite(IoDevice*, const void* src, uint16_t n) {
  const auto* b = static_cast<const uint8_t*>(src);
  g_console.insert(g_console.end(), b, b + n);
  return n;
}
const IoDeviceOps kConsoleOps = [] {
  IoDeviceOps ops{};
  ops.write = ConsoleWrite;
  return ops;
}();
IoDevice g_port = {IO_DEV_MAGIC_OPEN, 0, &kConsoleOps};

std::vector<std::string> g_intake_calls;
std::vector<uint16_t> g_words;
uint16_t g_buffer_words[4];
RadioOwnerRxBuffer g_buffer = {0, 4, g_buffer_words};

RadioOwnerCallbacks Set(const char* tag) {
  static std::string t;
  t = tag;
  RadioOwnerCallbacks s{};
  s.more_data = [] { g_intake_calls.push_back(t + "1"); };
  s.data_received = [](const uint16_t* w) { g_words.assign(w, w + g_buffer.count); };
  s.rx_buffer = &g_buffer;
  s.decoder_command = [] { g_intake_calls.push_back(t + "11"); };
  return s;
}

class CpOwner : public CpDspRows {
 protected:
  void SetUp() override {
    CpDspRows::SetUp();
    cp_DspRowTap(nullptr);
    g_intake_calls.clear();
    g_words.clear();
    g_console.clear();
    cctm_ConsolePortTestSet(&g_port);
  }
};

TEST_F(CpOwner, ClaimReclaimAndRelease) {
  const RadioOwnerCallbacks a = Set("a");
  EXPECT_EQ(cp_RadioOwnerClaim(0, &a), 0u);
  EXPECT_EQ(cp_RadioOwnerClaim(6, &a), 1u);
  EXPECT_EQ(cp_RadioOwnerClaim(3, &a), 0u);
  cp_RadioOwnerSlot1();
  const RadioOwnerCallbacks b = Set("b");
  EXPECT_EQ(cp_RadioOwnerClaim(6, &b), 1u);
  cp_RadioOwnerSlot11();
  EXPECT_EQ(cp_RadioOwnerRelease(3), 3u);
  EXPECT_EQ(cp_RadioOwnerGet(), 6u);
  EXPECT_EQ(cp_RadioOwnerRelease(6), 6u);
  EXPECT_EQ(cp_RadioOwnerGet(), 0u);
  cp_RadioOwnerSlot11();  // no slots: nothing
  EXPECT_EQ(g_intake_calls, (std::vector<std::string>{"a1", "b11"}));
  // A claim without a set gives an owner with no slots: event 15 does nothing.
  EXPECT_EQ(cp_RadioOwnerClaim(2, nullptr), 1u);
  cp_CpStateSet(2);
  std::vector<uint8_t> r = {0, 0};
  dsp_MessageEntry(15)(r.data());
  EXPECT_TRUE(g_intake_calls.size() == 2);
  cp_RadioOwnerRelease(2);
}

TEST_F(CpOwner, ReceivedWordsStoreAndEchoWithinTheRecord) {
  const RadioOwnerCallbacks a = Set("a");
  ASSERT_EQ(cp_RadioOwnerClaim(6, &a), 1u);
  cp_RadioOwnerEchoRxWordsSet(1);
  g_buffer.capacity = 4;
  struct Case {
    uint16_t count;
    uint16_t stored;
    uint16_t echoed;
    bool logged_long;
  };
  // 20 is the count the record cannot hold: 12 bytes are used.
  for (const Case c : {Case{5, 2, 5, false}, Case{12, 4, 12, false}, Case{20, 4, 12, true}}) {
    SCOPED_TRACE(c.count);
    tk::ClearLogs();
    g_console.clear();
    std::vector<uint8_t> rec(CP_OWNER_WORDS_RECORD, 0);
    sys_PutBe16(rec.data(), c.count);
    for (uint32_t i = 0; i < 12; ++i) rec[2 + i] = static_cast<uint8_t>(0xA0 + i);
    cp_RadioOwnerRxWords(rec.data());
    EXPECT_EQ(g_buffer.count, c.stored);
    ASSERT_EQ(g_words.size(), c.stored);
    EXPECT_EQ(g_words[0], 0xA0A1);
    EXPECT_EQ(g_console, std::vector<uint8_t>(rec.begin() + 2, rec.begin() + 2 + c.echoed));
    EXPECT_EQ(tk::Logged(CP_LOG_RX_WORDS_LONG), c.logged_long);
    EXPECT_EQ(tk::Logged(CP_LOG_OWNER_CAPACITY), c.count / 2 > 4 || c.count > 12);
  }
  // With the capacity above the record: count 20 stores 6 words.
  uint16_t big[8];
  g_buffer = {0, 8, big};
  std::vector<uint8_t> rec(CP_OWNER_WORDS_RECORD, 0x11);
  sys_PutBe16(rec.data(), 20);
  cp_RadioOwnerRxWords(rec.data());
  EXPECT_EQ(g_buffer.count, 6);
  g_buffer = {0, 4, g_buffer_words};
  cp_RadioOwnerEchoRxWordsSet(0);
  cp_RadioOwnerRelease(6);
}

TEST_F(CpOwner, FrameEchoIsCutToTheRecord) {
  std::vector<uint8_t> rec(CP_OWNER_FRAME_RECORD, 0x5A);
  sys_PutBe16(rec.data(), 30);
  cp_RadioOwnerRxFrame(rec.data());
  EXPECT_TRUE(g_console.empty());  // no echo asked
  cp_RadioOwnerFlagSet();
  cp_RadioOwnerRxFrame(rec.data());
  EXPECT_EQ(g_console.size(), 20u);
  EXPECT_TRUE(tk::Logged(CP_LOG_RX_FRAME_LONG));
  cp_RadioOwnerEchoRxFramesSet(0);
}

}  // namespace
