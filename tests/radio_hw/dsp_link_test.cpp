#include <cstring>
#include <vector>

#include "core/task.h"
#include "radio_hw/dsp_incoming.h"
#include "tests/radio_hw/dsp_fixture.h"

namespace {

std::vector<std::vector<uint8_t>> g_seen;
void Tap(const uint8_t* msg, uint32_t len) { g_seen.emplace_back(msg, msg + len); }

uint16_t Header(const std::vector<uint8_t>& f) { return static_cast<uint16_t>(f[0] << 8 | f[1]); }

std::vector<uint8_t> Pattern(uint32_t len) {
  std::vector<uint8_t> m(len);
  for (uint32_t i = 0; i < len; ++i) m[i] = static_cast<uint8_t>(0x40 + i * 7);
  if (len >= 2) m[0] = 0, m[1] = 0x77;  // a type the host rejects, so nothing is posted
  return m;
}

// The header sequence the sender must produce for a message of len bytes.
std::vector<uint16_t> WantHeaders(uint32_t len) {
  if (len <= 30) return {static_cast<uint16_t>(len << 8 | 0x80)};
  std::vector<uint16_t> h = {0x1E00};
  uint32_t left = len - 30;
  while (left > 30) {
    h.push_back(0x1E03);
    left -= 30;
  }
  h.push_back(static_cast<uint16_t>(left << 8 | 0x83));
  return h;
}

TEST(DspFramingRule, HeadersOfTheBoundaryLengths) {
  EXPECT_EQ(WantHeaders(0), (std::vector<uint16_t>{0x0080}));
  EXPECT_EQ(WantHeaders(30), (std::vector<uint16_t>{0x1E80}));
  EXPECT_EQ(WantHeaders(31), (std::vector<uint16_t>{0x1E00, 0x0183}));
  EXPECT_EQ(WantHeaders(128), (std::vector<uint16_t>{0x1E00, 0x1E03, 0x1E03, 0x1E03, 0x0883}));
}

TEST_F(DspTest, EveryLengthIsFramedAndJoinedByteExactInBothDirections) {
  g_seen.clear();
  dsp_IncomingTap(Tap);
  for (uint32_t len = 0; len <= 128; ++len) {
    SCOPED_TRACE(len);
    const std::vector<uint8_t> m = Pattern(len);
    board_DspClearLogs();
    ASSERT_EQ(dsp_LinkTransmit(m.data(), len), 0);
    const auto& frames = board_DspHostFrames();
    const std::vector<uint16_t> want = WantHeaders(len);
    ASSERT_EQ(frames.size(), want.size());
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(Header(frames[i]), want[i]);
      joined.insert(joined.end(), frames[i].begin() + 2, frames[i].begin() + 2 + (want[i] >> 8));
    }
    EXPECT_EQ(joined, m);

    g_seen.clear();
    board_DspInjectMessage(m.data(), len);
    tk::RunFor(2);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], m);
    EXPECT_EQ(dsp_LinkStats()->last_length, len);
  }
}

// Frames presented by hand and taken by calling the handlers directly, as a
// held deferred handler would leave them.
struct RawFrame {
  uint16_t header;
  uint8_t fill;
};

void Present(const RawFrame& f) {
  uint32_t w[8];
  w[0] = static_cast<uint32_t>(f.header) << 16 | f.fill << 8 | f.fill;
  for (int i = 1; i < 8; ++i) w[i] = 0x01010101u * f.fill;
  board_DspPresentFrame(w, false);
  dsp_LinkRxIsr(DSP_VECTOR, 0);
}

TEST_F(DspTest, ReceiveAnomaliesAreCountedAndDropped) {
  g_seen.clear();
  dsp_IncomingTap(Tap);
  const uint32_t firsts = dsp_LinkStats()->unexpected_first;
  // First of a long message, an unexpected first frame, then the end.
  Present({0x1E00, 0x11});
  Present({0x0480, 0x22});  // dropped: a message is being joined
  Present({0x0283, 0x33});
  // A continuation while idle is dropped silently.
  Present({0x0283, 0x44});
  // A frame of another kind is dropped.
  Present({0x0481, 0x55});
  dsp_LinkRxDsr(DSP_VECTOR, 1, 0);
  EXPECT_EQ(dsp_LinkStats()->unexpected_first, firsts + 1);
  ASSERT_EQ(g_seen.size(), 1u);
  std::vector<uint8_t> want(30, 0x11);
  want.push_back(0x33);
  want.push_back(0x33);
  EXPECT_EQ(g_seen[0], want);
}

TEST_F(DspTest, LengthThirtyOneCopiesOnlyThePayload) {
  g_seen.clear();
  dsp_IncomingTap(Tap);
  Present({0x1F80, 0x66});
  dsp_LinkRxDsr(DSP_VECTOR, 1, 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0], std::vector<uint8_t>(30, 0x66));
}

TEST_F(DspTest, JoinedMessageIsCutAt128Bytes) {
  g_seen.clear();
  dsp_IncomingTap(Tap);
  // 30 + 30 + 30 + 10 = 100 bytes joined, then 30 more would run past 128.
  Present({0x1E00, 1});
  Present({0x1E03, 2});
  Present({0x1E03, 3});
  Present({0x0A03, 4});
  dsp_LinkRxDsr(DSP_VECTOR, 1, 0);
  Present({0x1E83, 5});
  dsp_LinkRxDsr(DSP_VECTOR, 1, 0);
  ASSERT_EQ(g_seen.size(), 1u);
  ASSERT_EQ(g_seen[0].size(), 128u);
  EXPECT_EQ(g_seen[0][99], 4);
  EXPECT_EQ(g_seen[0][100], 5);
  EXPECT_EQ(g_seen[0][127], 5);
}

TEST_F(DspTest, EighthFrameInTheRingIsLost) {
  const uint32_t dropped = dsp_LinkStats()->frames_dropped;
  for (int i = 0; i < 8; ++i) Present({0x0280, static_cast<uint8_t>(i)});
  EXPECT_EQ(dsp_LinkStats()->frames_dropped, dropped + 1);
  g_seen.clear();
  dsp_IncomingTap(Tap);
  dsp_LinkRxDsr(DSP_VECTOR, 1, 0);
  EXPECT_EQ(g_seen.size(), 7u);
}

TEST_F(DspTest, InterruptStormMasksTheMailbox) {
  // No frame presented: status bit 0 reads set; the deferred handler is held
  // (never called), so the count since it ran keeps growing.
  for (uint32_t i = 0; i < DSP_STORM_LIMIT + 1; ++i) dsp_LinkRxIsr(DSP_VECTOR, 0);
  EXPECT_NE(kern_IrqMaskBits() & (1u << DSP_VECTOR), 0u);
  dsp_LinkRxIsr(DSP_VECTOR, 0);  // the 252nd
  EXPECT_EQ(kern_IrqMaskBits() & (1u << DSP_VECTOR), 0u);
  EXPECT_GE(dsp_LinkStats()->irq_no_frame, DSP_STORM_LIMIT + 2);
}

TEST_F(DspTest, ContinuationBeforeAnyFirstFrameIsFatal) {
  dsp_LinkReset();
  Present({0x0283, 1});
  EXPECT_FATAL(dsp_LinkRxDsr(DSP_VECTOR, 1, 0), 0, 0);
}

}  // namespace

namespace {

uint32_t g_echo_context;
std::vector<uint8_t> g_echo_record;
void EchoCapture(void* args) {
  g_echo_context = sys_CurrentContextId();
  const auto* b = static_cast<const uint8_t*>(args);
  g_echo_record.assign(b, b + 18);
}

TEST_F(DspTest, InterruptWithoutAFrameIsCounted) {
  const uint32_t before = dsp_LinkStats()->irq_no_frame;
  board_DspRaiseEmpty();
  tk::RunFor(1);
  EXPECT_EQ(dsp_LinkStats()->irq_no_frame, before + 1);
}

TEST_F(DspTest, LoopBackAnswersCommandsWithoutTheMailbox) {
  dsp_LinkLoopbackSet(board_DspLoopback);
  dsp_MessageEntrySet(76, EchoCapture);
  uint16_t alive = 0;
  InThread([&] {
    alive = dsp_CheckAlive();
    uint8_t block[18] = {};
    block[17] = 1;
    dsp_LinkTestSend(block);  // the model echoes it as message 76
  });
  dsp_LinkLoopbackSet(nullptr);
  tk::RunFor(2);
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(board_DspHostFrames().empty());
  EXPECT_EQ(board_DspCommands().size(), 2u);
  EXPECT_EQ(g_echo_context, TASK_CP);
  ASSERT_EQ(g_echo_record.size(), 18u);
  EXPECT_EQ(g_echo_record[0], 0);
  EXPECT_EQ(g_echo_record[1], 0xFF);
  EXPECT_EQ(g_echo_record[17], 0x00);  // 0x0001 + 0x00FF = 0x0100
  EXPECT_EQ(g_echo_record[16], 0x01);
}

}  // namespace
