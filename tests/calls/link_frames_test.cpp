// The data links' frames: the check, the scrambling, the framed receiver
// and sender, the slotted polls, slot timer and report frame.
#include <gtest/gtest.h>

#include <cstring>

#include "cp/core/whitening.h"
#include "tests/calls/data_link_fixture.h"
#include "tests/core/boot_resets.h"

namespace {

class LinkFramesTest : public DataLinkTest {
 protected:
  // A framed link of length 8 with scrambling as given.
  uint32_t Framed(uint32_t scramble) {
    Plug({{{0x1510B, 0}, scramble}});
    Frames().clear();
    return Create(0).link;
  }
  static void Feed(uint32_t link, const Bytes& in, uint32_t now_us = 0) {
    WithLink(link, [&](DataLink* l) { l->p.onData(l, now_us, static_cast<uint32_t>(in.size()), in.data()); }, 1);
  }
  // A poll as heard after the sync word, scrambled as the slotted link
  // expects: 12 bytes, then the check word continuing the sequence.
  static Bytes Poll(uint32_t code, uint32_t slot, uint32_t address, bool good_crc = true) {
    Bytes p(LINK_POLL_BYTES, 0);
    p[0] = static_cast<uint8_t>(code << 6 | (slot >> 4 & 0x3F));
    p[1] = static_cast<uint8_t>((slot & 0xF) << 4 | (address >> 16 & 0xF));
    p[2] = static_cast<uint8_t>(address >> 8);
    p[3] = static_cast<uint8_t>(address);
    for (uint32_t i = 4; i < LINK_POLL_BYTES; ++i) p[i] = static_cast<uint8_t>(0x30 + i);
    const uint16_t crc = link_FrameCrc(p.data(), LINK_POLL_BYTES) ^ (good_crc ? 0 : 1);
    p.push_back(static_cast<uint8_t>(crc >> 8));
    p.push_back(static_cast<uint8_t>(crc));
    uint32_t at = 0;
    link_Scramble(p.data(), static_cast<uint32_t>(p.size()), &at);
    p.insert(p.begin(), {0xB4, 0x33});
    return p;
  }
  static uint32_t SlotRemainingMs(uint32_t link) {
    uint32_t ms = 0;
    WithLink(link, [&ms](DataLink* l) { ms = sys_TimerRemainingMs(l->frames.slotTimer); }, 1);
    return ms;
  }
};

TEST(LinkFrameCheck, CheckValueAndScrambleRoundTrip) {
  const char* digits = "123456789";
  // CRC-16/USB 0xB4C8, carried low byte first.
  EXPECT_EQ(link_FrameCrc(reinterpret_cast<const uint8_t*>(digits), 9), 0xC8B4);
  uint8_t frame[LINK_FRAME_MAX + 1];
  for (uint32_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 3);
  for (uint32_t n : {1u, 2u, 7u, 128u, 129u}) {
    uint8_t copy[sizeof frame];
    std::memcpy(copy, frame, n);
    uint32_t at = 0;
    link_Scramble(copy, n, &at);
    EXPECT_EQ(at, (n + 1) / 2);
    EXPECT_EQ(copy[0], frame[0] ^ (cp_WhitenSequence()[0] >> 8));
    at = 0;
    link_Scramble(copy, n, &at);
    EXPECT_EQ(0, std::memcmp(copy, frame, n)) << n;
  }
  // 147 words and back to word 0.
  uint8_t longer[2 * CP_WHITEN_LENGTH + 2] = {};
  uint32_t at = 0;
  link_Scramble(longer, sizeof longer, &at);
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(longer[2 * CP_WHITEN_LENGTH], longer[0]);
}

TEST(LinkFrameCheck, CycleTimesInSinglePrecision) {
  const uint32_t own[] = {9855, 19860, 29864, 59879};
  for (uint32_t code = 0; code < 4; ++code) EXPECT_EQ(link_OwnSlotMs(link_CycleSlots(code)), own[code]) << code;
  EXPECT_EQ(link_SlotDistanceMs(10, 7, 150), 200u);  // 3 x 66.7 = 200.1
  EXPECT_EQ(link_SlotDistanceMs(7, 10, 150), 9804u);  // 147 x 66.7
}

TEST_F(LinkFramesTest, FramedFramesBackToBackAndTheSyncSearch) {
  struct Case {
    const char* what;
    Bytes in;
    uint32_t frames;
  };
  const Bytes a = {1, 2, 3, 4, 5, 6, 7, 8}, b = {9, 10, 11, 12, 13, 14, 15, 16};
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Case cases[] = {
      {"two frames back to back", join({{0xB4, 0x33}, a, {0xB4, 0x33}, b}), 2},
      {"wrong low byte, then a sync", join({{0xB4, 0x12, 0xB4, 0x33}, a}), 1},
      {"the wrong low byte is not looked at again", join({{0xB4, 0xB4, 0x33}, a}), 0},
      {"a short frame waits", join({{0xB4, 0x33}, {1, 2, 3}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t link = Framed(0);
    for (size_t at = 0; at < c.in.size(); at += LINK_RX_BYTES) {
      const size_t n = std::min<size_t>(LINK_RX_BYTES, c.in.size() - at);
      Feed(link, Bytes(c.in.begin() + static_cast<long>(at), c.in.begin() + static_cast<long>(at + n)));
    }
    ASSERT_EQ(Frames().size(), c.frames);
    if (c.frames >= 1) {
      EXPECT_EQ(Frames()[0], a);
    }
    if (c.frames == 2) {
      EXPECT_EQ(Frames()[1], b);
    }
  }
}

TEST_F(LinkFramesTest, FramedScrambledBothWays) {
  const uint32_t link = Framed(1);
  const Bytes plain = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  Data(link, plain, 8);
  Bytes sent;
  WithLink(link, [&sent](DataLink* l) { sent.assign(l->p.ring, l->p.ring + link_RingCount(l)); }, 1);
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[0], 0x12 ^ 0xEB);
  EXPECT_EQ(sent[1], 0x34 ^ 0x62);
  Bytes in = {0xB4, 0x33};
  in.insert(in.end(), sent.begin(), sent.end());
  Feed(link, in);
  ASSERT_EQ(Frames().size(), 1u);
  EXPECT_EQ(Frames()[0], plain);
}

TEST_F(LinkFramesTest, SlottedPollsSetTheSlotTimer) {
  struct Case {
    const char* what;
    uint32_t code;
    uint32_t slot;
    bool crc;
    uint32_t timer_ms;  // 0: left as it was
    bool delivered;
  };
  const Case cases[] = {
      {"own slot, code 0", 0, 0, true, 9855, true},  {"own slot, code 1", 1, 0, true, 19860, true},
      {"own slot, code 2", 2, 0, true, 29864, true}, {"own slot, code 3", 3, 0, true, 59879, true},
      {"three slots ahead", 0, 147, true, 0, false}, {"far slot", 0, 100, true, 3334 - 150, false},
      {"bad check", 1, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnCp([] { ResetLink(); });
    Frames().clear();
    const uint32_t link = Create(1).link;  // slot 0, address 0
    ASSERT_NE(link, 0u);
    Feed(link, Poll(c.code, c.slot, 0x12345, c.crc));
    const uint32_t left = SlotRemainingMs(link);
    if (c.timer_ms == 0) {
      EXPECT_LE(left, LINK_SLOT_FIRST_MS + 20);  // ticks of 10 ms
    } else {
      EXPECT_LE(left, c.timer_ms + 20);
      EXPECT_GE(left + 20, c.timer_ms);
    }
    EXPECT_EQ(Frames().size(), c.delivered ? 1u : 0u);
  }
}

TEST_F(LinkFramesTest, SlotTimerAsksForTheChannel) {
  const uint32_t link = Create(1).link;
  tk::RunFor(LINK_SLOT_FIRST_MS + 50);
  EXPECT_EQ(TakeLast(), (Report{LINK_EV_WANTS_CHANNEL, link, 0}));
  EXPECT_GT(SlotRemainingMs(link), LINK_SLOT_REPEAT_MS - 100);
  Handle(LINK_MSG_CLOSE, link);  // the timer goes with the link
  tk::RunFor(50);
}

TEST_F(LinkFramesTest, ReportFrameGolden) {
  const uint32_t link = Create(1).link;
  const Bytes payload = {0xDE, 0xAD, 0xBE, 0xEF};
  struct Case {
    uint8_t scramble;
    Bytes sent;
  };
  const Case cases[] = {
      {0, {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0xB9, 0xF6}},
      {1, {0x35, 0xCF, 0x8D, 0xE2, 0x87, 0x77, 0x1B, 0xBF, 0xED, 0x3A, 0x63, 0xCC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scramble));
    Bytes sent;
    WithLink(link, [&](DataLink* l) {
      l->p.scramble = c.scramble;
      l->frames.lastCode = 2;
      l->frames.ownSlot = 0x2A5;
      l->frames.address = 0xABCDE;
      EXPECT_TRUE(slotted_Send(l, payload.data(), static_cast<uint32_t>(payload.size())));
      sent.assign(l->p.ring, l->p.ring + link_RingCount(l));
    }, 1);
    EXPECT_EQ(sent, c.sent);
  }
}

}  // namespace
