// The data link objects on the CP task: creation from codeplug table 0x151,
// the 0x1850-0x1853 messages, the hold timer, the handles, and the mends
// (data length, frame length, operation sets given back).
#include <gtest/gtest.h>

#include "cp/channel/conv_requests.h"
#include "cp/core/radio_owner.h"
#include "cp/network/burst_sender.h"
#include "cp/network/network_context.h"
#include "tests/calls/data_link_fixture.h"

namespace {

constexpr uint32_t kFrameLengthField = 0x15109;
constexpr uint32_t kTypeField = 0x15108;
constexpr uint32_t kModeField = 0x1510A;
constexpr uint32_t kFrequencyField = 0x15100;

TEST_F(DataLinkTest, CreationReportsByRecordAndType) {
  struct Case {
    const char* what;
    Rows rows;
    uint16_t record;
    uint32_t code;
    bool link;
    uint32_t log;
  };
  const Case cases[] = {
      {"framed record", {}, 0, LINK_EV_CREATED, true, 0},
      {"slotted record", {}, 1, LINK_EV_CREATED, true, 0},
      {"record at the count", {}, 2, LINK_EV_INVALID, false, 0},
      {"record far beyond", {}, 0xFFFF, LINK_EV_INVALID, false, 0},
      {"type 2", {{{kTypeField, 0}, 2}}, 0, LINK_EV_CREATED, false, LINK_LOG_TYPE},
      {"mode 7 taken as 0", {{{kModeField, 0}, 7}}, 0, LINK_EV_CREATED, true, LINK_LOG_MODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug(c.rows);
    tk::ClearLogs();
    const Report r = Create(c.record, 6);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.link != 0, c.link);
    EXPECT_EQ(r.value, 6u);  // the client handle comes back
    if (c.log != 0) {
      EXPECT_TRUE(tk::Logged(c.log));
    }
  }
  // A receiver handle that names no call-back refuses the create (never
  // called); handle 0 is a link without a receiver.
  Plug({});
  for (const uint32_t receiver : {LINK_RECEIVERS + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(receiver);
    tk::ClearLogs();
    EXPECT_EQ(Create(0, 6, receiver), (Report{LINK_EV_INVALID, 0, 6}));
    EXPECT_TRUE(tk::Logged(LINK_LOG_RECEIVER));
  }
  const Report none = Create(0, 6, 0);
  EXPECT_EQ(none.code, LINK_EV_CREATED);
  EXPECT_NE(none.link, 0u);
}

TEST_F(DataLinkTest, ChannelDescriptionFromTheRecord) {
  struct Case {
    uint32_t frequency;
    bool kept;
  };
  const Case cases[] = {{451000000, true}, {462750000, false}, {100000000, false}, {150000000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    Plug({{{kFrequencyField, 0}, c.frequency}, {{0x15101, 0}, 451000000}, {{0x15102, 0}, 451000500},
          {{0x15103, 0}, 9}, {{0x15105, 0}, 1}, {{0x15107, 0}, 1}});
    DataLinkArgs a{};
    bool built = false;
    OnCp([&] { built = link_BuildArgs(0, OnFrame, &a); });
    ASSERT_TRUE(built);
    const uint8_t* d = a.channelDescription;
    EXPECT_EQ(sys_GetBe32(d + 24), c.kept ? c.frequency : 0u);
    EXPECT_EQ(sys_GetBe32(d + 12), c.kept ? 451000000u : 0u);
    EXPECT_EQ(sys_GetBe32(d + 4), c.kept ? 451000500u : 0u);
    EXPECT_EQ(sys_GetBe32(d + 28), 9u);
    EXPECT_EQ(sys_GetBe32(d + 20), 1u);
    EXPECT_EQ(d[16], 1);
    EXPECT_EQ(d[17], 0);
    EXPECT_EQ(d[63], 1);
    EXPECT_EQ(d[65], 1);
    EXPECT_EQ(a.syncWord, 0xB433);
    EXPECT_EQ(a.frameLength, 8u);
    EXPECT_EQ(a.scramble, 1);
  }
}

TEST(FrequencyAllowed, BandsAndExclusions) {
  struct Case {
    uint32_t hz;
    bool allowed;
  };
  const Case cases[] = {{149999999, false}, {150000000, true},  {173999999, true},  {174000000, false},
                        {420999999, false}, {421000000, true},  {469999999, true},  {470000000, false},
                        {152007500, false}, {152007501, true},  {462925000, false}, {465000000, false},
                        {464999999, true},  {157450000, false}, {0, false}};
  for (const Case& c : cases) EXPECT_EQ(cp_FrequencyAllowed(c.hz), c.allowed) << c.hz;
}

TEST_F(DataLinkTest, DataLengthAgainstTheFrameAndTheMessage) {
  struct Case {
    const char* what;
    uint32_t frameLength;
    uint16_t record;
    uint16_t length;
    bool code8;
    uint32_t queued;
  };
  const Case cases[] = {
      {"equal", 8, 0, 8, false, 8},
      {"longer: the frame length sent", 8, 0, 12, true, 8},
      {"shorter: refused", 8, 0, 5, true, 0},
      {"200 read as 82 at most", 82, 0, 200, true, 82},
      {"slotted: no frame length", 8, 1, 4, false, LINK_REPORT_SENT},
      {"slotted: 200 bytes, one report", 8, 1, 200, false, LINK_REPORT_SENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug({{{kFrameLengthField, 0}, c.frameLength}});
    const uint32_t link = Create(c.record).link;
    ASSERT_NE(link, 0u);
    Data(link, Bytes(LINK_DATA_BYTES_MAX, 0x5A), c.length);
    bool code8 = false;
    for (const Report& r : Reports()) code8 |= r.code == LINK_EV_LENGTH;
    EXPECT_EQ(code8, c.code8);
    EXPECT_EQ(RingCount(link), c.queued);
  }
}

TEST_F(DataLinkTest, FrameLengthOutsideTheBufferIsLoggedAndDropsEverything) {
  for (uint32_t length : {0u, 129u}) {
    SCOPED_TRACE(length);
    Plug({{{kFrameLengthField, 0}, length}});
    tk::ClearLogs();
    const uint32_t link = Create(0).link;
    ASSERT_NE(link, 0u);
    EXPECT_TRUE(tk::Logged(LINK_LOG_FRAME_LENGTH));
    // A sync word and 200 bytes: nothing is delivered, nothing is stored.
    WithLink(link, [](DataLink* l) {
      Bytes in = {0xB4, 0x33};
      in.resize(202, 0x11);
      framed_Receive(l, 0, static_cast<uint32_t>(in.size()), in.data());
      EXPECT_EQ(l->frames.framed.position, 0u);
    });
    EXPECT_TRUE(Frames().empty());
    Data(link, Bytes(LINK_DATA_BYTES_MAX, 1), static_cast<uint16_t>(length));
    EXPECT_EQ(RingCount(link), 0u);
  }
}

TEST_F(DataLinkTest, HandlesNameOneGenerationOfASlot) {
  const uint32_t first = Create(0).link;
  ASSERT_NE(first, 0u);
  Handle(LINK_MSG_CLOSE, first);
  EXPECT_EQ(TakeLast(), (Report{LINK_EV_CLOSED, first, 0}));
  tk::ClearLogs();
  Data(first, Bytes(8, 1), 8);  // the closed link's handle
  EXPECT_TRUE(tk::Logged(LINK_LOG_HANDLE));
  const uint32_t second = Create(0).link;
  EXPECT_EQ(second & 0xFF, first & 0xFF);  // the slot is taken again
  EXPECT_NE(second, first);
  tk::ClearLogs();
  Control(')', 1, first);  // stale: logged, nothing reported
  EXPECT_TRUE(tk::Logged(LINK_LOG_HANDLE));
  EXPECT_TRUE(Reports().empty());
  for (uint32_t bad : {0u, 0x0000FFu, 0x12345678u}) {
    tk::ClearLogs();
    Handle(LINK_MSG_CLAIM, bad);
    EXPECT_TRUE(tk::Logged(LINK_LOG_HANDLE)) << bad;
  }
  EXPECT_EQ(View().live, 1u);
}

TEST_F(DataLinkTest, ControlAsksForTheChannelOnlyWithoutACurrentLink) {
  const uint32_t a = Create(0).link;
  const uint32_t b = Create(1).link;
  Bodies().clear();
  Control(')', 1, a);
  EXPECT_EQ(TakeLast(), (Report{LINK_EV_WANTS_CHANNEL, a, 0}));
  WithLink(b, [](DataLink* l) { link_Configure(l); });  // b holds the channel
  Bodies().clear();
  Control(')', 1, a);
  EXPECT_TRUE(Reports().empty());
  tk::ClearLogs();
  Control('?', 1, a);
  EXPECT_TRUE(tk::Logged(LINK_LOG_CONTROL));
  Control('+', 5, b);  // a slotted link has no key operation
  EXPECT_TRUE(tk::Logged(LINK_LOG_REFUSED));
}

TEST_F(DataLinkTest, ClaimStartsTheLinkARefusedClaimReleases) {
  const uint32_t a = Create(0).link;
  const uint32_t b = Create(0).link;
  Bodies().clear();
  // The second claim finds the channel's owner slot taken: b is released.
  OnCp([a, b] {
    link_Claim(a);
    link_Claim(b);
  });
  const std::vector<Report> reports = Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), (Report{LINK_EV_RELEASED, b, 0}));
  tk::RunFor(200);
  EXPECT_EQ(StateOf(a), LINK_LISTENING);
  EXPECT_EQ(StateOf(b), LINK_IDLE);
  EXPECT_EQ(cp_RadioOwnerGet(), LINK_OWNER);
  uint32_t activities = 0;
  OnCp([&] { activities = cp_DataActivities(); });
  EXPECT_EQ(activities, 1u << LINK_ACTIVITY);
  DataLink* current = View().current;
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->handle, a);
}

TEST_F(DataLinkTest, StopAndCloseOfTheCurrentLink) {
  const uint32_t link = Create(0).link;
  Handle(LINK_MSG_CLAIM, link);
  tk::RunFor(200);
  ASSERT_EQ(StateOf(link), LINK_LISTENING);
  Bodies().clear();
  Control(')', 0, link);  // stop: idle, and idle releases
  EXPECT_EQ(StateOf(link), LINK_IDLE);
  EXPECT_EQ(TakeLast(), (Report{LINK_EV_RELEASED, link, 0}));
  EXPECT_EQ(cp_RadioOwnerGet(), 0u);
  Control(')', 0, link);  // nothing current: nothing happens
  EXPECT_TRUE(Reports().empty());
  Handle(LINK_MSG_CLOSE, link);
  EXPECT_EQ(TakeLast(), (Report{LINK_EV_CLOSED, link, 0}));
  EXPECT_EQ(View().live, 0u);
  // Closed while it holds the channel: stopped and released first.
  const uint32_t held = Create(0).link;
  Handle(LINK_MSG_CLAIM, held);
  tk::RunFor(200);
  ASSERT_EQ(StateOf(held), LINK_LISTENING);
  Bodies().clear();
  Handle(LINK_MSG_CLOSE, held);
  EXPECT_EQ(Reports(), (std::vector<Report>{{LINK_EV_RELEASED, held, 0}, {LINK_EV_CLOSED, held, 0}}));
  EXPECT_EQ(cp_RadioOwnerGet(), 0u);
  EXPECT_EQ(View().current, nullptr);
}

// On the conventional channel: the claim starts the link, '+' keys it, the
// channel's transmit start reaches it through the hook, and the queued frame
// goes to the in-band burst layer behind its head and the selection; the
// stop gives the request layer's entry back.
TEST_F(DataLinkTest, KeyedFrameReachesTheBurstLayer) {
  const uint32_t link = Create(0).link;
  Handle(LINK_MSG_CLAIM, link);
  tk::RunFor(200);
  ASSERT_EQ(StateOf(link), LINK_LISTENING);
  const Bytes frame = {1, 2, 3, 4, 5, 6, 7, 8};
  Data(link, frame, 8);
  Control('+', 0, link);
  tk::RunFor(100);
  EXPECT_EQ(StateOf(link), LINK_SENDING);
  const BurstView burst = cp_BurstView();
  ASSERT_EQ(burst.total, 2u + 4u);
  EXPECT_EQ(burst.buffer[0], CP_BURST_HEADER);
  EXPECT_EQ(burst.buffer[1], 0xB433);  // the selection is the sync word
  Bytes sent = frame;
  uint32_t at = 0;
  link_Scramble(sent.data(), 8, &at);
  for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(burst.buffer[2 + w], sent[2 * w] << 8 | sent[2 * w + 1]) << w;
  EXPECT_NE(View().physHandle, LINK_PHYS_NONE);
  Control(')', 0, link);
  tk::RunFor(20);
  EXPECT_EQ(View().physHandle, LINK_PHYS_NONE);
  OnCp([] {
    static constexpr ConvClientOps kNone{};
    uint32_t got[CP_CONV_CLIENTS];
    for (uint32_t& g : got) g = cp_ConvClientRegisterDefault(&kNone);
    for (uint32_t g : got) cp_ConvClientFree(g);
  });
}

TEST_F(DataLinkTest, PlusKeysAFramedLinkWithQueuedData) {
  const uint32_t link = Create(0).link;
  Control('+', 0, link);  // nothing queued, nothing current: refused
  EXPECT_TRUE(tk::Logged(LINK_LOG_REFUSED));
  Handle(LINK_MSG_CLAIM, link);
  tk::RunFor(200);
  ASSERT_EQ(StateOf(link), LINK_LISTENING);
  Data(link, Bytes(8, 0x42), 8);
  tk::ClearLogs();
  Control('+', 0, link);
  EXPECT_FALSE(tk::Logged(LINK_LOG_REFUSED));
  EXPECT_GE(StateOf(link), LINK_KEYING);
  EXPECT_EQ(dsp_SoundGenSound(1), LINK_DSP_SERVICE);
}

TEST_F(DataLinkTest, HoldExpiryStopsTheCurrentLinkOrReleases) {
  const uint32_t link = Create(0).link;
  WithLink(link, [](DataLink* l) { l->p.holdTime = 300; });
  Handle(LINK_MSG_CLAIM, link);
  tk::RunFor(100);
  EXPECT_TRUE(View().holdTimerRunning);
  ASSERT_EQ(StateOf(link), LINK_LISTENING);
  tk::RunFor(400);
  EXPECT_EQ(StateOf(link), LINK_IDLE);
  EXPECT_EQ(View().current, nullptr);
  // A link without the SIBT path holds no radio owner, so its release keeps
  // the hold timer: the expiry finds no current link and only releases.
  Plug({{{kModeField, 0}, 0}});
  const uint32_t plain = Create(0).link;
  WithLink(plain, [](DataLink* l) { l->p.holdTime = 300; });
  Handle(LINK_MSG_CLAIM, plain);
  tk::RunFor(100);
  ASSERT_EQ(StateOf(plain), LINK_LISTENING);
  Handle(LINK_MSG_CLOSE, plain);
  Bodies().clear();
  tk::RunFor(400);
  EXPECT_EQ(Reports(), (std::vector<Report>{{LINK_EV_RELEASED, 0, 0}}));
}

TEST_F(DataLinkTest, OperationSetsComeBackWhateverTheLinkMode) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    Plug({{{kModeField, 0}, mode}});
    const uint32_t link = Create(0).link;
    for (int i = 0; i < 11; ++i) {
      WithLink(link, [](DataLink* l) {
        (void)link_ChannelAcquire(l);
        link_ChannelRelease(l);
      });
    }
    // Every entry is free again: ten can be taken.
    OnCp([] {
      static constexpr ConvClientOps kNone{};
      uint32_t got[CP_CONV_CLIENTS];
      for (uint32_t& g : got) g = cp_ConvClientRegisterDefault(&kNone);
      for (uint32_t g : got) cp_ConvClientFree(g);
    });
    EXPECT_EQ(View().physHandle, LINK_PHYS_NONE);
  }
  tk::ClearLogs();
  OnCp([] { cp_ConvMsg1008Send(LINK_PHYS_EVENT, 12); });
  EXPECT_TRUE(tk::Logged(CP_LOG_CONV_GIVE_BACK));
}

}  // namespace

