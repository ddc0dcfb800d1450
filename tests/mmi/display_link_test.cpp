// Display geometry and the remote display link on a booted machine: the
// geometry of the LCD driver and the defaults, the geometry query and
// report, the light and the control operations, and a sending link beside
// the engine's receiving one (the PERS task's copy hands every 0x1CB3 the
// sender posts to the engine), down to the LCD model's panel memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "drivers/board_identity.h"
#include "drivers/display.h"
#include "drivers/display_level.h"
#include "drivers/board_identity_test_hooks.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "platform/board/lcd_model.h"
#include "platform/board/shared_part_model.h"
#include "tests/mmi/engine_link_fixture.h"

namespace {

constexpr uint32_t kPages = 8;
constexpr uint32_t kColumns = 128;
constexpr uint32_t kFrame = kPages * kColumns;

MirrorLink g_sender;
constexpr uint8_t kHead = 9;  // a linked head's node
uint8_t g_output[13 * 200];   // room for the largest frame used here

// A frame whose bytes depend on position and seed; with `noisy` nearly every
// byte differs from its neighbour, so its code is longer than one chunk.
Bytes Pattern(uint32_t seed, bool noisy) {
  Bytes f(kFrame);
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < kFrame; i++) {
    x = x * 1103515245u + 12345u;
    f[i] = noisy ? static_cast<uint8_t>(x >> 16) : static_cast<uint8_t>((i / 16 + seed) & 0xFF);
  }
  return f;
}

class DisplayLinkTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    g_sender = {};
    std::memset(g_output, 0, sizeof g_output);
  }

  // Draws the whole frame on the sending link; returns the 0x1CB3 bodies
  // that reached the PERS task (the engine has taken them by then).
  static std::vector<Bytes> Send(const Bytes& frame) {
    static Bytes drawn;
    drawn = frame;
    return Heard(TASK_PERS, MSG_ID_DISPLAY_FRAME,
                 [] { mmi_MirrorLinkFlush(&g_sender, {0, 0, kColumns, kPages, drawn.data()}); });
  }

  // The engine's receiving link with an output buffer of its own.
  static void ReceiveInto(uint8_t* buffer) {
    RunOnTask(TASK_UIMMI_ENGINE, [buffer] {
      mmi_MirrorBuffersAlloc();
      mmi_MirrorOutputSet(buffer);
    });
  }

  static Bytes Received() {
    const MirrorLink* link = mmi_MirrorEngineLink();
    return Bytes(link->frame, link->frame + link->pages * link->width);
  }

  // A 0x1CB3 body of one chunk: full flag, number, count, data.
  static void Chunk(uint8_t full, uint8_t number, uint8_t count, const Bytes& data, uint16_t length) {
    ToEngine(MSG_ID_DISPLAY_FRAME, MMI_DISPLAY_FRAME_SIZE, Cat({{full, number, count, 0}, Be16(length), data}));
    tk::RunFor(20);
  }

  // This unit without a display: the geometry read again.
  static void NoDisplay() {
    RunOnTask(TASK_IO_HI, [] {
      io_BoardIdentityTestReset();
      board_SetIdentityByte(0xC8);  // an expander board without the panel
      ASSERT_EQ(io_BoardFlagN(), 0u);
    });
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_DisplayInit(); });
  }

  // A head's geometry report 0x1CB2 of a display of kind 1.
  static void Report(uint16_t width, uint16_t height, uint8_t maxLevel = 1) {
    ToEngine(MSG_ID_DISPLAY_GEOMETRY, MMI_DISPLAY_GEOMETRY_SIZE,
             Cat({Be32(1), Be16(width), Be16(height), {maxLevel, 0}, Be16(252), Be16(252)}), kHead);
    tk::RunFor(20);
  }

  static void Control(uint16_t id, uint32_t word, uint8_t value) {
    ToEngine(id, MMI_DISPLAY_CONTROL_SIZE, Cat({Be32(word), {value}}), kHead);
    tk::RunFor(20);
  }
};

TEST_F(DisplayLinkTest, GeometryOfTheDriverAndTheDefaults) {
  uint32_t kind = 0, width = 0, height = 0, pages = 0;
  mmi_DisplayGeometryGet(&kind, &width, &height, &pages);
  EXPECT_EQ((std::vector<uint32_t>{kind, width, height, pages}), (std::vector<uint32_t>{1, 128, 60, 8}));
  EXPECT_TRUE(mmi_DisplayPresent());
  EXPECT_FLOAT_EQ(mmi_DisplayAspect(), 1.0f);
  EXPECT_EQ(mmi_DisplayGeometry().maxLevel, 1) << "the board's light limit";

  NoDisplay();
  mmi_DisplayGeometryGet(&kind, &width, &height, &pages);
  EXPECT_EQ(kind, 0u);
  EXPECT_FALSE(mmi_DisplayPresent());
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_DisplayDefaults(); });
  mmi_DisplayGeometryGet(&kind, &width, &height, &pages);
  EXPECT_EQ((std::vector<uint32_t>{kind, width, height, pages}), (std::vector<uint32_t>{1, 96, 60, 8}));
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_MirrorBuffersAlloc(); });
  EXPECT_EQ(Received().size(), 768u);
}

TEST_F(DisplayLinkTest, QueryIsAnsweredFromItsReceiverWithTheGeometry) {
  const uint8_t N = sys_LocalNodeId();
  HeardList().clear();
  ToEngine(MSG_ID_DISPLAY_QUERY, MMI_DISPLAY_QUERY_SIZE, {80}, 9, 2, 3);  // from node 9 port 2, to port 3
  tk::RunFor(20);
  std::vector<Bytes> replies;
  for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_DISPLAY_GEOMETRY)) replies.push_back(h.body);
  ASSERT_EQ(replies.size(), 1u);
  const Bytes want = {N,    3,    N,    0,    0,    0,    0,    1,    0x00, 0x80, 0x00, 0x3C,
                      0x01, 0x00, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00};
  EXPECT_EQ(replies[0], want);
  EXPECT_EQ(io_DisplayLevelPercent(), 80) << "the query's contrast applied";
}

TEST_F(DisplayLinkTest, LightIsLimitedSentOnceAndHeldUntilTheHeadReports) {
  // This unit's display takes at most level 1; a repeat changes nothing.
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_DisplayLightSet(5); });
  EXPECT_EQ(mmi_DisplayCurrentLevel(), 1);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_DisplayLightSet(0); });
  EXPECT_EQ(mmi_DisplayCurrentLevel(), 0);

  // Without a display of its own the unit waits for the head's report.
  NoDisplay();
  EXPECT_TRUE(Heard(TASK_PERS, MSG_ID_DISPLAY_CONTROL, [] { mmi_DisplayLightSet(3); }).empty());
  HeardList().clear();
  Report(128, 64, 4);
  std::vector<Bytes> sent;
  for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_DISPLAY_CONTROL)) sent.push_back(h.body);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Bytes(sent[0].begin() + 4, sent[0].begin() + 9), Cat({Be32(MMI_DISPLAY_OP_LIGHT), {3}}));
  EXPECT_TRUE(mmi_DisplayRemote());
  EXPECT_TRUE(Heard(TASK_PERS, MSG_ID_DISPLAY_CONTROL, [] { mmi_DisplayLightSet(3); }).empty());
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_DISPLAY_CONTROL, [] { mmi_DisplayLightSet(2); }).size(), 1u);
}

TEST_F(DisplayLinkTest, ControlOperations) {
  struct Case {
    uint32_t operation;
    uint8_t value;
    std::vector<std::string> calls;  // of the engine's stand-ins
    std::vector<Bytes> replies;      // 0x1CB5 to the PERS task, payload
  };
  const std::vector<Case> cases = {
      {0, 1, {}, {}},
      {0, 9, {}, {}},
      {2, 3, {}, {}},
      {4, 1, {}, {}},
      {4, 0, {}, {}},
      {5, 0, {}, {Cat({Be32(1), {0, 0, 0, 0}})}},
      {6, 1, {}, {}},
      {7, 1, {}, {}},
  };
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_MirrorBuffersAlloc(); });  // the frame the fill writes
  ASSERT_NE(mmi_MirrorEngineLink()->allocated, 0);
  for (const Case& c : cases) {
    calls_.clear();
    HeardList().clear();
    Control(MSG_ID_DISPLAY_CONTROL, c.operation, c.value);
    std::vector<Bytes> replies;
    for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_DISPLAY_REPLY)) replies.emplace_back(h.body.begin() + 4, h.body.end());
    EXPECT_EQ(calls_, c.calls) << c.operation << " " << int(c.value);
    EXPECT_EQ(replies, c.replies) << c.operation << " " << int(c.value);
    const MirrorLink* link = mmi_MirrorEngineLink();
    if (c.operation == MMI_DISPLAY_OP_FILL) {
      const uint8_t want = c.value != 0 ? 0xFF : 0x00;
      const uint32_t n = link->pages * link->width;
      EXPECT_EQ(std::count(link->frame, link->frame + n, want), static_cast<std::ptrdiff_t>(n)) << int(c.value);
    }
  }
  // State B stops the panel traffic, state A resumes it; contrast goes straight to the driver.
  Control(MSG_ID_DISPLAY_CONTROL, 0, 3);
  EXPECT_EQ(io_DisplayIsDisabled(), 1);
  Control(MSG_ID_DISPLAY_CONTROL, 0, 2);
  Control(MSG_ID_DISPLAY_CONTROL, 3, 20);
  EXPECT_EQ(io_DisplayIsDisabled(), 0);
  EXPECT_EQ(board_LcdContrast(), 20);
  // The head's answer to a control: accept or reject by its value, other kinds nothing.
  EXPECT_EQ(CallsOf([] {}), std::vector<std::string>{});
  for (const auto& [kind, value, want] :
       std::vector<std::tuple<uint32_t, uint8_t, std::string>>{{0, 1, "ind 1 5 0"}, {0, 0, "ind 1 6 0"}, {1, 1, ""}}) {
    calls_.clear();
    Control(MSG_ID_DISPLAY_REPLY, kind, value);
    EXPECT_EQ(calls_, want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want}) << kind;
  }
}

TEST_F(DisplayLinkTest, SenderAndReceiverSideBySide) {
  // A head of 200 x 100 (13 pages): a changed frame of 2600 bytes codes to
  // more than one chunk.
  Report(200, 100);
  ReceiveInto(g_output);
  const uint32_t n = 13 * 200;
  const auto pattern = [n](uint32_t seed, bool noisy) {
    Bytes f = Pattern(seed, noisy);
    f.resize(n);
    for (uint32_t i = kFrame; i < n; i++) f[i] = f[i - kFrame] ^ (noisy ? static_cast<uint8_t>(i) : 0);
    return f;
  };
  const auto send = [](const Bytes& frame) {
    static Bytes drawn;
    drawn = frame;
    return Heard(TASK_PERS, MSG_ID_DISPLAY_FRAME,
                 [] { mmi_MirrorLinkFlush(&g_sender, {0, 0, 200, 13, drawn.data()}); });
  };
  EXPECT_TRUE(send(Bytes(n, 0)).empty()) << "an unchanged frame sends nothing";

  const Bytes first = pattern(1, false);
  std::vector<Bytes> chunks = send(first);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0][4], 0) << "not full";
  EXPECT_EQ(Received(), first);
  EXPECT_EQ(Bytes(g_output, g_output + n), first);
  EXPECT_TRUE(mmi_MirrorFrameReceived());
  EXPECT_TRUE(send(first).empty());

  const Bytes noisy = pattern(2, true);
  chunks = send(noisy);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ((Bytes{chunks[0][5], chunks[0][6], chunks[2][5], chunks[2][6]}), (Bytes{1, 3, 3, 3}));
  EXPECT_EQ(sys_GetBe16(chunks[0].data() + 8), MMI_DISPLAY_CHUNK_MAX);
  EXPECT_EQ(Received(), noisy);

  // After each 15 s tick the next frame goes whole.
  for (uint32_t tick = 0; tick < 2; tick++) {
    tk::RunFor(MMI_DISPLAY_REFRESH_MS + 20);
    Bytes next = noisy;
    next[tick] ^= 0x80;
    chunks = send(next);
    ASSERT_EQ(chunks.size(), 3u) << tick;
    EXPECT_EQ(chunks[0][4], 1) << tick;
    EXPECT_EQ(Received(), next);
    chunks = send(noisy);
    ASSERT_EQ(chunks.size(), 1u) << "only the change";
    EXPECT_EQ(chunks[0][4], 0);
  }
  EXPECT_EQ(Received(), noisy);
}

// Only engine mode 11 sends the drawn frame; there the frames the PERS
// task copies back are this unit's own and are not taken.
TEST_F(DisplayLinkTest, EngineModeElevenSendsAndTakesNoFrames) {
  static Bytes drawn;
  drawn = Pattern(7, false);
  const auto flush = [] {
    return Heard(TASK_PERS, MSG_ID_DISPLAY_FRAME, [] { mmi_MirrorFlush({0, 0, kColumns, kPages, drawn.data()}); });
  };
  EXPECT_TRUE(flush().empty());
  EXPECT_EQ(Received(), drawn) << "drawn into the frame all the same";
  mmi_EngineModeStore(MMI_DISPLAY_ENGINE_MODE_SENDER);
  drawn[0] ^= 1;
  EXPECT_EQ(flush().size(), 1u);
  EXPECT_FALSE(mmi_MirrorFrameReceived());
  EXPECT_EQ(Received(), drawn);
}

// A peer's chunk must not write past the reassembly buffer: a length above
// 1282 or above its message, or an offset past the end, drops the frame, and
// the next frame still decodes. A frame of the wrong size keeps the picture.
TEST_F(DisplayLinkTest, RegressionChunkPastTheBufferIsDropped) {
  ReceiveInto(g_output);
  const Bytes first = Pattern(3, false);
  ASSERT_EQ(Send(first).size(), 1u);
  const uint32_t dropped = mmi_MirrorEngineLink()->dropped;

  Chunk(0, 1, 1, Bytes(MMI_DISPLAY_CHUNK_MAX, 0x11), MMI_DISPLAY_CHUNK_MAX + 1);
  Chunk(0, 1, 3, Bytes(MMI_DISPLAY_CHUNK_MAX, 0x11), MMI_DISPLAY_CHUNK_MAX);
  Chunk(0, 2, 3, Bytes(MMI_DISPLAY_CHUNK_MAX, 0x22), MMI_DISPLAY_CHUNK_MAX);  // passes 1 + 2n
  Chunk(0, 4, 3, Bytes(4, 0), 4);
  EXPECT_EQ(mmi_MirrorEngineLink()->dropped, dropped + 3);
  EXPECT_TRUE(tk::Logged(MMI_LOG_DISPLAY_CHUNK));
  EXPECT_EQ(Received(), first);
  // A short message naming more data than it carries.
  ToEngine(MSG_ID_DISPLAY_FRAME, 40, Cat({{0, 1, 1, 0}, Be16(600)}));
  tk::RunFor(20);
  EXPECT_EQ(mmi_MirrorEngineLink()->dropped, dropped + 4);

  // A whole frame that decodes to 500 bytes (marker 00, a run of 500 x 7E):
  // dropped, the picture stays.
  Chunk(1, 1, 1, {0x00, 0x00, 0x81, 0xF3, 0x7E}, 5);
  EXPECT_EQ(Received(), first);

  const Bytes next = Pattern(4, true);
  ASSERT_EQ(Send(next).size(), 1u);
  EXPECT_EQ(Received(), next);
}

// A head's report after the buffers exist may grow the geometry, but the link
// keeps the pages and width it was allocated with; a report above 255 x 256
// is logged and ignored.
TEST_F(DisplayLinkTest, RegressionGeometryGrowthAfterAllocation) {
  ReceiveInto(g_output);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_MirrorLinkAlloc(&g_sender); });
  Report(300, 60);
  EXPECT_TRUE(tk::Logged(MMI_LOG_DISPLAY_GEOMETRY));
  EXPECT_EQ(mmi_DisplayWidth(), 128u);
  EXPECT_FALSE(mmi_DisplayRemote());
  Report(200, 100);
  EXPECT_EQ(mmi_DisplayWidth(), 200u);
  EXPECT_EQ(mmi_DisplayPages(), 13u);
  for (const MirrorLink* link : std::vector<const MirrorLink*>{mmi_MirrorEngineLink(), &g_sender}) {
    EXPECT_EQ(link->width, kColumns);
    EXPECT_EQ(link->pages, kPages);
  }
  const Bytes next = Pattern(5, true);
  ASSERT_EQ(Send(next).size(), 1u);
  EXPECT_EQ(Received(), next);
  EXPECT_EQ(Bytes(g_output, g_output + kFrame), next);
}

// This engine's own requests come back through the PERS task's copy: its
// geometry answer does not make it a linked head, and a state control to a
// head does not come round again.
TEST_F(DisplayLinkTest, RegressionOwnRequestsComingBackAreIgnored) {
  ToEngine(MSG_ID_DISPLAY_QUERY, MMI_DISPLAY_QUERY_SIZE, {50}, kHead);
  tk::RunFor(100);
  EXPECT_FALSE(mmi_DisplayRemote());
  Report(128, 64);
  ASSERT_TRUE(mmi_DisplayRemote());
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_DISPLAY_CONTROL, [] { mmi_DisplayStateA(); }).size(), 1u);
  HeardList().clear();
  tk::RunFor(200);
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_DISPLAY_CONTROL).empty());
}

// The output copy is clipped to the display's pages and width after the log.
TEST_F(DisplayLinkTest, RegressionOutputCopyClippedToTheDisplay) {
  std::vector<uint8_t> out(kFrame, 0);  // exactly the display's frame: a longer copy shows under ASan
  std::vector<uint8_t> big((kPages + 2) * (kColumns + 8), 0x5A);
  std::vector<uint8_t*> rows;
  for (uint32_t p = 0; p < kPages + 2; p++) rows.push_back(big.data() + p * (kColumns + 8));
  RunOnTask(TASK_UIMMI_ENGINE, [&] {
    mmi_MirrorOutputSet(out.data());
    mmi_MirrorOutput(rows.data(), kPages + 2, kColumns + 8);
  });
  EXPECT_TRUE(tk::Logged(MMI_LOG_DISPLAY_OUTPUT));
  EXPECT_EQ(out, std::vector<uint8_t>(kFrame, 0x5A));
  EXPECT_EQ(board_LcdFrame(7, 127), 0x5A) << "redrawn";
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_MirrorOutputReset(); });
}

// End to end on the LCD model: the receiving link's output buffer is the
// driver's frame; after the redraw the panel memory holds the pattern.
TEST_F(DisplayLinkTest, PatternSentByOneLinkReachesThePanelOfTheOther) {
  ReceiveInto(g_output);
  const Bytes pattern = Pattern(6, true);
  ASSERT_EQ(Send(pattern).size(), 1u);
  for (uint32_t p = 0; p < kPages; p++) {
    for (uint32_t c = 0; c < kColumns; c++) {
      ASSERT_EQ(board_LcdFrame(p, c), pattern[p * kColumns + c]) << p << " " << c;
    }
  }
}

}  // namespace
