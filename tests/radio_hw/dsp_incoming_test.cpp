#include <algorithm>
#include <cstring>
#include <vector>

#include "core/task.h"
#include "drivers/upcalls.h"
#include "p25/link/link_control.h"
#include "platform/board/dsp_model_tables.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/dsp_msg_table.h"
#include "radio_hw/iotxrx_signal.h"
#include "tests/radio_hw/dsp_fixture.h"

namespace {

struct Posted {
  uint32_t task;
  std::vector<uint8_t> record;
};
std::vector<Posted> g_posted;
uint32_t g_capture_size;

void Capture(void* args) {
  const auto* b = static_cast<const uint8_t*>(args);
  g_posted.push_back({sys_CurrentContextId(), std::vector<uint8_t>(b, b + g_capture_size)});
}

std::vector<uint8_t> Be(std::initializer_list<uint32_t> words32, std::initializer_list<uint16_t> words16 = {}) {
  std::vector<uint8_t> v;
  for (uint32_t w : words32) v.insert(v.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
  for (uint16_t w : words16) v.insert(v.end(), {uint8_t(w >> 8), uint8_t(w)});
  return v;
}

// The record each id must carry, from the payload the model builds (word i of
// id n is n << 8 | i).
std::vector<uint8_t> WantRecord(uint16_t id, const uint8_t* payload, uint32_t n) {
  const DspMsgRow& s = kDspMessages[id];
  const uint32_t w = static_cast<uint32_t>(id) << 8;
  switch (s.validator) {
    case DSP_VALID_MSG87: case DSP_VALID_MSG88: case DSP_VALID_MSG94: return Be({w});
    case DSP_VALID_MSG89: case DSP_VALID_MSG90: return Be({w, w + 1});
    case DSP_VALID_MSG91: return Be({w << 16 | (w + 1)});
    case DSP_VALID_MSG92: {
      std::vector<uint8_t> r = Be({w, w + 1, w + 2, w + 3});
      for (uint32_t i = 4; i < 16; ++i) r.insert(r.end(), {uint8_t((w + i) >> 8), uint8_t(w + i)});
      return r;
    }
    case DSP_VALID_MSG93: return Be({(w + 3) << 16 | (w + 4), (w + 1) << 16 | (w + 2)}, {uint16_t(w), 0});
    default: {
      // The payload, then zeros up to the record size.
      std::vector<uint8_t> r(payload, payload + std::min<uint32_t>(s.record, n));
      r.resize(s.record, 0);
      return r;
    }
  }
}

static_assert(DSP_MSG_IDS == DSP_MODEL_MSG_IDS && DSP_PAYLOAD_MAX == DSP_MODEL_PAYLOAD_MAX);

// Every id on which a message table of the firmware and the simulated DSP's
// own message table disagree (payload layout, record bytes, ignored or not).
std::vector<uint16_t> MessageTableDifferences(const DspMsgRow (&fw)[DSP_MSG_IDS]) {
  std::vector<uint16_t> out;
  for (uint16_t id = 0; id < DSP_MSG_IDS; ++id) {
    const DspMsgRow& f = fw[id];
    const DspModelMessage& m = kDspModelMessages[id];
    bool same = f.record == m.record && (f.task == DSP_NO_TASK) == (m.record == 0);
    switch (f.validator) {
      case DSP_VALID_RAW: same = same && m.payload == DSP_MODEL_PAYLOAD_RAW; break;
      case DSP_VALID_WORD_ARRAY: same = same && m.payload == DSP_MODEL_PAYLOAD_WORD_ARRAY; break;
      case DSP_VALID_COUNTED_WORDS: same = same && m.payload == DSP_MODEL_PAYLOAD_COUNTED_WORDS; break;
      case DSP_VALID_COUNTED_BYTES: same = same && m.payload == DSP_MODEL_PAYLOAD_COUNTED_BYTES; break;
      default:  // the decoders are one per id, DSP_VALID_MSG87 onwards
        same = same && m.payload == DSP_MODEL_PAYLOAD_FIXED_WORDS && f.validator - DSP_VALID_MSG87 == id - 87;
    }
    if (!same) out.push_back(id);
  }
  return out;
}

TEST(DspTableConformance, FirmwareMessageTableMatchesTheModelsAndAWrongRowIsFound) {
  EXPECT_EQ(MessageTableDifferences(kDspMessages), std::vector<uint16_t>{});
  DspMsgRow copy[DSP_MSG_IDS];
  std::copy(std::begin(kDspMessages), std::end(kDspMessages), copy);
  copy[35].record = 44;
  copy[92].validator = DSP_VALID_MSG93;
  EXPECT_EQ(MessageTableDifferences(copy), (std::vector<uint16_t>{35, 92}));
}

TEST_F(DspTest, EveryWellFormedIdIsPostedToItsTaskWithItsRecord) {
  for (uint16_t id = 0; id < DSP_MSG_IDS; ++id) {
    SCOPED_TRACE(id);
    const DspMsgRow& s = kDspMessages[id];
    if (s.task != DSP_NO_TASK) dsp_MessageEntrySet(id, Capture);
    uint8_t payload[DSP_PAYLOAD_MAX];
    const uint32_t n = board_DspBuildPayload(id, payload, sizeof payload);
    g_posted.clear();
    g_capture_size = s.record;
    const uint32_t errors = dsp_RxErrorCount();
    board_DspInjectUnsolicited(id, payload, static_cast<uint16_t>(n));
    tk::RunFor(3);
    EXPECT_EQ(dsp_RxErrorCount(), errors);
    if (s.task == DSP_NO_TASK) {
      EXPECT_TRUE(g_posted.empty());
      continue;
    }
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].task, s.task);
    EXPECT_EQ(g_posted[0].record, WantRecord(id, payload, n));
  }
}

TEST_F(DspTest, MalformedMessagesAreCountedAndDropped) {
  for (uint16_t id = 0; id < DSP_MSG_IDS; ++id)
    if (kDspMessages[id].task != DSP_NO_TASK) dsp_MessageEntrySet(id, Capture);
  g_capture_size = 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> msg;
    uint32_t line;  // 0: none
  };
  std::vector<uint8_t> counted21 = {0, 3, 0, 0, 0, 78, 0, 46, 0, 0, 0, 21};
  counted21.resize(8 + 46);
  const Case cases[] = {
      {"shorter than a type", {0}, 0},
      {"unknown type", {0, 5, 0, 0}, 0},
      {"type 3 without its header", {0, 3, 0, 0, 0, 6, 0}, 0},
      {"raw payload of odd length", {0, 3, 0, 0, 0, 6, 0, 3, 1, 2, 3}, 0},
      {"word array with an odd byte count", {0, 3, 0, 0, 0, 74, 0, 6, 0, 3, 1, 2, 3, 4}, 0},
      {"counted words above 20", counted21, 0},
      {"counted bytes beyond the payload", {0, 3, 0, 0, 0, 75, 0, 4, 0, 10, 1, 2}, 0},
      {"decoder missing a word", {0, 3, 0, 0, 0, 89, 0, 2, 1, 2}, 0},
      {"id 105", {0, 3, 0, 0, 0, 105, 0, 0}, 592},
      {"payload length 121", {0, 3, 0, 0, 0, 6, 0, 121}, 593},
      {"payload length 200", {0, 3, 0, 0, 0, 6, 0, 200}, 594},
      // The header promises 4 payload bytes, 2 arrived: decoding would read
      // bytes of an earlier message.
      {"header length beyond the bytes received", {0, 3, 0, 0, 0, 6, 0, 4, 1, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_posted.clear();
    tk::ClearLogs();
    const uint32_t errors = dsp_RxErrorCount();
    board_DspInjectMessage(c.msg.data(), static_cast<uint32_t>(c.msg.size()));
    tk::RunFor(3);
    EXPECT_EQ(dsp_RxErrorCount(), errors + 1);
    EXPECT_TRUE(g_posted.empty());
    EXPECT_TRUE(c.line == 0 || tk::Logged(c.line));
    EXPECT_TRUE(c.line != 594 || tk::Logged(593));
  }
}

TEST_F(DspTest, ShortRawRecordIsPostedWithZerosNotStackBytes) {
  dsp_MessageEntrySet(33, Capture);  // 44-byte record
  g_capture_size = 44;
  g_posted.clear();
  const uint8_t payload[4] = {9, 8, 7, 6};
  board_DspInjectUnsolicited(33, payload, 4);
  tk::RunFor(3);
  ASSERT_EQ(g_posted.size(), 1u);
  std::vector<uint8_t> want(44, 0);
  std::memcpy(want.data(), payload, 4);
  EXPECT_EQ(g_posted[0].record, want);
}

TEST_F(DspTest, RepliesAndHostTypesAreNotDispatched) {
  const uint32_t errors = dsp_RxErrorCount();
  const uint8_t host[8] = {0, 0, 0, 1, 0, 0, 0, 0};
  board_DspInjectMessage(host, sizeof host);
  tk::RunFor(3);
  EXPECT_EQ(dsp_RxErrorCount(), errors);
}

TEST_F(DspTest, DspFatalReportIsLoggedBelowCodeTwoAndStopsFromIt) {
  const std::vector<uint8_t> info = Be({0xA0A0A0A0, 0xB0B0B0B0});
  std::vector<uint8_t> logged = {0, 1, 0, 0};
  logged.insert(logged.end(), info.begin(), info.end());
  board_DspInjectUnsolicited(55, logged.data(), 12);
  tk::RunFor(3);
  ASSERT_TRUE(tk::Logged(880));
  for (const auto& r : tk::Logs())
    if (r.line == 880) {
      EXPECT_EQ(r.aux1, 0xB0B0B0B0u);
      EXPECT_EQ(r.aux2, 0xA0A0A0A0u);
    }
  std::vector<uint8_t> fatal = logged;
  fatal[1] = 2;
  board_DspInjectUnsolicited(55, fatal.data(), 12);
  EXPECT_FATAL(tk::RunFor(3), 0xB0B0B0B0u, 0xA0A0A0A0u);
}

}  // namespace

// A row whose owner has not installed its entry yet is dropped and counted;
// once the owner installed it (the signal side's rows 1-5, the link
// control's 43, the link tunnel's 78) the record goes to that entry.
TEST_F(DspTest, RowsWithoutTheirOwnersEntryAreDroppedAndCounted) {
  const uint16_t ids[] = {1, 2, 3, 4, 5, 43, 78};
  const auto inject = [](uint16_t id) {
    uint8_t payload[DSP_PAYLOAD_MAX];
    const uint32_t n = board_DspBuildPayload(id, payload, sizeof payload);
    board_DspInjectUnsolicited(id, payload, static_cast<uint16_t>(n));
    tk::RunFor(3);
  };
  dsp_IncomingTestReset();
  for (uint16_t id : ids) {
    SCOPED_TRACE(id);
    const uint32_t dropped = dsp_UnownedDropCount();
    inject(id);
    EXPECT_EQ(dsp_UnownedDropCount(), dropped + 1);
  }
  RunOnTask(TASK_IO_HI, [] { iotxrx_SignalSideInit(); });
  tk::RunFor(5);
  p25_LinkDspEntriesInstall();
  dsp_LinkTunnelEntriesSet();
  for (uint16_t id : ids) {
    SCOPED_TRACE(id);
    EXPECT_NE(dsp_MessageEntry(id), nullptr);
    const uint32_t dropped = dsp_UnownedDropCount();
    inject(id);
    EXPECT_EQ(dsp_UnownedDropCount(), dropped) << "delivered to the owner's entry";
  }
}
