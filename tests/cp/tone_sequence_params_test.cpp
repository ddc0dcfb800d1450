// Sequential tone parameters of sub-types 3 and 5 against a codeplug: the
// working record, the DSP decoder block, host detection's code table and code
// intake, and the encoder request.
#include <gtest/gtest.h>

#include <vector>

#include "core/bitfield.h"
#include "cp/core/cp_task.h"
#include "radio_hw/dsp_service_slots.h"
#include "tests/cp/seq_tone_fixture.h"

namespace {

constexpr uint16_t S = SEQ_TONE_SILENCE;
using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

class ParamsTest : public SeqToneFixture {
 protected:
  // Loads network 0's parameters for channel 0 and applies them in mode.
  void Apply(uint32_t mode) {
    OnCp([mode] {
      SeqToneParams p{};
      cp_SeqToneParamsLoad(0, &p);
      cp_SeqToneOptionsLoad(0, &p);
      cp_SeqToneParamsApply(&p, mode);
    });
  }
  static Words Masks() {
    const SeqToneWorking* w = cp_SeqToneWorkingGet();
    return Words(w->masks, w->masks + SEQ_TONE_ENTRIES);
  }
  void Code(uint16_t code, uint32_t then = 20) {
    const uint8_t b[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    board_DspInjectUnsolicited(104, b, 2);
    tk::RunFor(then);
  }
  // Receive audio comes on with slot 9 requested: its start function runs.
  void SlotNineOn() {
    OnCp([] {
      ioapas_RequestService(SEQ_TONE_SERVICE_SLOT);
      ioapas_StartRequestedServices();
    });
    ASSERT_TRUE(ioapas_IsServiceActive(SEQ_TONE_SERVICE_SLOT));
  }
};

TEST_F(ParamsTest, LoadReadsWindowsAndEncoderTimesInFiftyMsUnits) {
  Plug({{{0x12501, 0}, 1},
        {{0x12502, 0}, 1},
        {{0x12508, 0}, 16},
        {{0x1250A, 0}, 2},
        {{0x1250C, 0}, 8},
        {{0x1250E, 0}, 30},
        {{0x12509, 0}, 24},
        {{0x1250B, 0}, 6},
        {{0x1250D, 0}, 12},
        {{0x1250F, 0}, 50},
        {{0x12516, 0}, 3},
        {{0x12513, 0}, 4},
        {{0x12514, 0}, 5},
        {{0x12515, 0}, 6},
        {{0x12517, 0}, 7},
        {{0x12518, 0}, 1},
        {{0x1050A, 0}, 1}});
  SeqToneParams p{};
  OnCp([&p] {
    cp_SeqToneParamsLoad(0, &p);
    cp_SeqToneOptionsLoad(0, &p);
  });
  EXPECT_EQ(p.variant, 1);
  EXPECT_EQ(p.flag, 1);
  EXPECT_EQ(Words({p.first_min, p.gap_min, p.second_min, p.long_min, p.first_max, p.gap_max, p.second_max, p.long_max}),
            Words({800, 100, 400, 1500, 1200, 300, 600, 2500}));
  EXPECT_EQ(Words({p.pair_a, p.pair_first, p.pair_second, p.single, p.lead, p.hold}),
            Words({150, 200, 250, 300, 350, 100}))
      << "a hold of 50 ms is raised to 100";
  EXPECT_EQ(Words({p.options[0], p.options[1], p.options[2]}), Words({0, 1, 0}));
  EXPECT_EQ(p.table_loaded, 0);
}

TEST_F(ParamsTest, PositionMasksByGroupAndPosition) {
  Plug({}, {{{0x12506, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
            {{0x12503, 0}, {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65}}});
  Apply(5);
  EXPECT_EQ(Masks(), Words({1, 2, 3, 4, 8, 16, 24, 32, 64, 128, 192, 256, 512, 1024, 1536, 2048}));
  EXPECT_EQ(cp_SeqToneWorkingGet()->groups, 4);
  Plug({}, {{{0x12506, 0}, {0, 17}}, {{0x12503, 0}, {50, 51, 52, 53}}});
  Apply(5);
  EXPECT_EQ(Masks(), Words({0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "0 and 17 stay as they are";
  EXPECT_EQ(cp_SeqToneWorkingGet()->groups, 1);
}

TEST_F(ParamsTest, EqualDetectorValuesMergeTheirMasks) {
  Plug({}, {{{0x12504, 0}, {500, 500, 700, 700, 700}},
            {{0x12505, 0}, {1, 2, 3, 4, 5}},
            {{0x12506, 0}, {1, 2, 5, 9, 13}},
            {{0x12503, 0}, {10, 11, 12, 13, 14}}});
  Apply(5);
  const SeqToneWorking* w = cp_SeqToneWorkingGet();
  EXPECT_EQ(Masks(), Words({3, 8 | 64 | 512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Words(w->v04, w->v04 + 3), Words({500, 700, SEQ_TONE_NO_VALUE}));
  EXPECT_EQ(Words(w->v05, w->v05 + 3), Words({1, 3, SEQ_TONE_NO_VALUE}));
  EXPECT_EQ(Words(w->codes, w->codes + 3), Words({10, 12, 0}));
}

TEST_F(ParamsTest, DspDetectionSendsTheDecoderBlock) {
  Plug({{{0x12501, 0}, 1}, {{0x12507, 0}, 50}},
       {{{0x12504, 0}, {1000}}, {{0x12505, 0}, {100}}, {{0x12506, 0}, {1}}, {{0x12503, 0}, {60}}});
  Apply(3);
  EXPECT_TRUE(Sent(70).empty()) << "slot 9 is not active";
  EXPECT_EQ(cp_SeqToneDecoderView().compensation, 40);
  SlotNineOn();
  Bytes want(SEQ_TONE_DECODER_BLOCK, 0);
  auto put = [&want](uint32_t at, uint16_t v) { sys_PutBe16(want.data() + at, v); };
  put(0, 50);
  put(2, 50);
  put(4, 50);
  put(6, 0);  // variant 1
  put(8, 1);
  put(40, 394);     // (1000 - 500 - 19) x 26843 / 32768
  put(72, 0xFEA9);  // (100 - 519) x 26843 / 32768 = -343
  for (uint32_t i = 1; i < 16; ++i) {
    put(40 + 2 * i, 0x6189);  // an empty entry (31000): 24969
    put(72 + 2 * i, 0x6189);
  }
  EXPECT_EQ(Item(70), want);
  EXPECT_TRUE(Sent(132).empty());
  // With the slot active the configuration sends the block itself.
  board_DspClearLogs();
  Apply(3);
  EXPECT_EQ(Item(70), want);
}

TEST_F(ParamsTest, ConvertedValuesOutsideSixteenBitsAreLogged) {
  Plug({{{0x12507, 0}, 6000}}, {{{0x12504, 0}, {0}}, {{0x12506, 0}, {1}}, {{0x12503, 0}, {60}}});
  SlotNineOn();
  Apply(3);
  EXPECT_TRUE(tk::Logged(CP_LOG_SEQ_CONVERTED_RANGE));
}

TEST_F(ParamsTest, VariantFlagOfTheBlock) {
  struct Case {
    uint32_t variant, flag, level, want;
  };
  for (const Case c : {Case{1, 0, 50, 0}, Case{0, 0, 50, 1}, Case{2, 0, 50, 1}, Case{1, 1, 1413, 1},
                       Case{1, 1, 1412, 0}, Case{1, 0, 1413, 0}}) {
    SCOPED_TRACE(testing::Message() << c.variant << " " << c.flag << " " << c.level);
    Plug({{{0x12501, 0}, c.variant}, {{0x12502, 0}, c.flag}, {{0x12507, 0}, c.level}});
    Apply(5);
    EXPECT_EQ(sys_GetBe16(cp_SeqToneDecoderBlock() + 4), c.level);
    EXPECT_EQ(sys_GetBe16(cp_SeqToneDecoderBlock() + 6), c.want);
  }
}

// Host detection: opcode 132 with 1, the code table with partners, no
// compensation, and a 20 ms code cadence turned into segments.
TEST_F(ParamsTest, HostDetectionCodeIntake) {
  Plug({}, {{{0x12506, 0}, {1, 2}}, {{0x12503, 0}, {51, 60}}});
  cp_CpStateSet(CP_STATE_RUNNING);  // the intake drops DSP events while starting up
  Apply(5);
  ASSERT_EQ(Sent(132).size(), 1u);
  EXPECT_EQ(Item(132), (Bytes{0, 1}));
  EXPECT_TRUE(Sent(70).empty());
  EXPECT_EQ(cp_SeqToneDecoderView().compensation, 0);
  // A code every 20 ms for 300 ms: reported at its start and when it stops.
  for (int i = 0; i < 15; ++i) Code(60);
  EXPECT_EQ(Segments(), (std::vector<Segment>{{2, 0}}));
  Code(255, 200);  // no code: silence starts, stamped
  EXPECT_EQ(Segments(), (std::vector<Segment>{{2, 0}, {S, 300}}));
  for (int i = 0; i < 4; ++i) Code(200);  // more silence adds nothing
  // Silence is measured from its stamp: 200 + 4 x 20 ms.
  Code(51);
  EXPECT_EQ(Segments().back(), (Segment{1, 280}));
  Segments().clear();
  // Code 50 is code 51's partner: it matches with tolerance on, not off.
  Code(50);
  EXPECT_TRUE(Segments().empty()) << "the same mask continues";
  OnCp([] { cp_SeqToneTolerancePost(1); });
  tk::RunFor(5);
  Code(50);
  EXPECT_EQ(Segments(), (std::vector<Segment>{{S, 40}}));
  // The end of codes closes a running code and the segment list.
  Code(51, 100);
  OnCp([] { cp_SeqToneCodeEndPost(); });
  tk::RunFor(10);
  EXPECT_EQ(Segments().back(), (Segment{S, 20}));
  EXPECT_EQ(cp_SeqToneDecoderView().count, 0u) << "the list was closed";
  // Reset: the table is no longer ready.
  Segments().clear();
  OnCp([] { cp_SeqToneTableReset(); });
  Code(51);
  EXPECT_TRUE(Segments().empty());
}

class EncoderTest : public ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    // Pair tone A 150, pair first 200, pair second 250, single 300, lead 350,
    // hold 400 ms; call record 1: a pair of 21 and 43; record 2 single 7.
    Plug({{{0x12516, 0}, 3},
          {{0x12513, 0}, 4},
          {{0x12514, 0}, 5},
          {{0x12515, 0}, 6},
          {{0x12517, 0}, 7},
          {{0x12518, 0}, 8},
          {{0x12F02, 1}, 1},
          {{0x12F03, 1}, 21},
          {{0x12F04, 1}, 43}});
    Apply(5);
  }
  void Send(uint16_t source, const char* text, uint32_t flags = 0) {
    OnCp([=] {
      const SeqToneRequest r = {15, 0x1234, 3, 0, 0, source, text, flags};
      cp_SeqToneSend(&r);
    });
  }
  static Words Block() {
    Words w;
    for (uint32_t i = 0; i < 7; ++i) w.push_back(sys_GetBe16(cp_SeqToneEncoderBlock() + 2 * i));
    return w;
  }
};

TEST_F(EncoderTest, BlocksByCodeSource) {
  struct Case {
    uint16_t source;
    const char* text;
    Words block;
  };
  const std::vector<Case> cases = {
      {SEQ_TONE_SOURCE_FIXED, nullptr, {1, 68, 0, 0, 1000, 0, 0}},
      {SEQ_TONE_SOURCE_TEXT, "1234", {3, 12, 255, 34, 200, 150, 250}},
      {SEQ_TONE_SOURCE_TEXT, "1200", {1, 12, 0, 0, 300, 0, 0}},
      {1, nullptr, {3, 21, 255, 43, 200, 150, 250}},
      {0, nullptr, {1, 0, 0, 0, 300, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Starts().clear();
    Send(c.source, c.text, 1u << 27);
    EXPECT_EQ(Block(), c.block);
    ASSERT_EQ(Starts().size(), 1u);
    const ConvRequest& op = Starts()[0];
    EXPECT_EQ(op.kind, 0x1234u);
    EXPECT_EQ(op.client, 3);
    EXPECT_EQ(op.type, 2u);
    EXPECT_EQ(op.activity_kind, 6u);
    EXPECT_EQ(op.start_delay_ms, 350) << "the lead time";
    EXPECT_EQ(op.end_delay_ms, 400) << "the hold time";
    EXPECT_EQ(op.no_check, 1) << "flag bit 27";
    EXPECT_EQ(op.flag_c, 0) << "flag bit 28";
  }
  // Bit 29 leaves the lead time out; without a tone A the pair is mode 2.
  Plug({{{0x12513, 0}, 4}, {{0x12514, 0}, 5}, {{0x12515, 0}, 6}});
  Apply(5);
  Starts().clear();
  Send(SEQ_TONE_SOURCE_TEXT, "1234", 1u << 29 | 1u << 28);
  EXPECT_EQ(Block(), (Words{2, 12, 34, 0, 200, 250, 0}));
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Starts()[0].start_delay_ms, 0);
  EXPECT_EQ(Starts()[0].flag_c, 1);
}

TEST_F(EncoderTest, BadTextOrNoFirstDurationRefuses) {
  for (const char* text : {static_cast<const char*>(nullptr), "12a4", "123", "12345"}) {
    Send(SEQ_TONE_SOURCE_TEXT, text, 1u << 28);
  }
  EXPECT_EQ(cp_SeqToneReplyView().count, 4u);
  EXPECT_EQ(cp_SeqToneReplyView().handle, 0x1234u);
  EXPECT_EQ(cp_SeqToneReplyView().flag28, 1);
  EXPECT_EQ(cp_SeqToneReplyView().flag27, 0);
  Plug({});  // every time 0
  Apply(5);
  Send(1, nullptr);
  EXPECT_EQ(cp_SeqToneReplyView().count, 5u);
  EXPECT_TRUE(Starts().empty());
  // (requester, handle, 2, 6, flag 27, flag 28, 0x800) as the failure listener sees it.
  ASSERT_EQ(Refusals().size(), 5u);
  EXPECT_EQ(Refusals()[0].request.kind, 0x1234u);
  EXPECT_EQ(Refusals()[0].request.client, 3);
  EXPECT_EQ(Refusals()[0].request.activity_kind, 6u);
  EXPECT_EQ(Refusals()[0].request.flag_c, 0) << "flag 27";
  EXPECT_EQ(Refusals()[0].request.no_check, 1) << "flag 28";
  EXPECT_EQ(Refusals()[0].bits, 0x800u);
}

TEST_F(EncoderTest, TheDspEndsTheTransmission) {
  cp_CpStateSet(CP_STATE_RUNNING);
  Send(SEQ_TONE_SOURCE_FIXED, nullptr);
  OnCp([] { cp_SeqToneSendStart(); });
  EXPECT_EQ(cp_SeqToneSendActive(), 1u);
  OnCp([] { cp_SeqToneSendStart(); });
  EXPECT_EQ(Sent(130).size(), 1u) << "sent once while active";
  EXPECT_EQ(Item(130), (Bytes{0, 1, 0, 68, 0, 0, 0, 0, 0x03, 0xE8, 0, 0, 0, 0}));
  tk::RunFor(1100);  // message 103 after the block's 1000 ms ends the send
  EXPECT_EQ(cp_SeqToneSendActive(), 0u);
  // The end cleared the block: a start now sends nothing and ends at once.
  OnCp([] { cp_SeqToneSendStart(); });
  tk::RunFor(5);
  EXPECT_EQ(Sent(130).size(), 1u);
  EXPECT_EQ(cp_SeqToneSendActive(), 0u);
  // Stop: opcode 131 cancels the DSP's end report, so the block stays.
  Send(SEQ_TONE_SOURCE_FIXED, nullptr);
  OnCp([] { cp_SeqToneSendStart(); });
  OnCp([] { cp_SeqToneSendStop(); });
  EXPECT_EQ(Sent(131).size(), 1u);
  EXPECT_EQ(cp_SeqToneSendActive(), 0u);
  tk::RunFor(1100);
  OnCp([] { cp_SeqToneSendStart(); });
  EXPECT_EQ(Sent(130).size(), 3u) << "no message 103 after a stop: the block is still there";
}

}  // namespace
