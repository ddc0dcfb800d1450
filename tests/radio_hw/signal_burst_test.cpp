// Signalling burst codec: the transmit burst, the Viterbi decoder's round trip
// and error correction, its tie rule, and the receive steps with their report.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "calls/received_classify.h"
#include "core/bitfield.h"
#include "core/crc.h"
#include "cp/audio/audio_clients.h"
#include "cp/core/radio_owner_test_hooks.h"
#include "cp/core/radio_owner.h"
#include "cp/cp_seq_services.h"
#include "cp/network/network_context.h"
#include "cp/network/radio_state.h"
#include "radio_hw/signal_burst.h"
#include "radio_hw/signal_burst_test_hooks.h"
#include "tests/radio_hw/signalling_fixture.h"

namespace {

TEST(SignalBurstCodec, ByteBitReverseAndEncoderPreamble) {
  EXPECT_EQ(sig_ByteBitReverse16(0x0102), 0x8040);
  EXPECT_EQ(sig_ByteBitReverse16(0x8001), 0x0180);
  uint16_t out[SIG_BURST_WORDS];
  sig_BurstEncode(0xD000, 1234, out);
  const uint16_t head[6] = {0x0000, 0x0000, 0xFFFF, 0xFFFB, 0x7240, 0x99A7};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], head[i]) << i;
  // The differential step, undone, gives the interleaved code words.
  uint16_t coded[SIG_BURST_CODED_WORDS];
  sig_BurstCodeWords(0xD000, sig_ByteBitReverse16(1234), coded);
  uint32_t prev = 1;
  for (int k = 0; k < 7; k++) {
    uint16_t w = 0;
    for (int bit = 15; bit >= 0; bit--) {
      const uint32_t x = (out[6 + k] >> bit) & 1;
      const uint32_t b = (x ^ 1) ^ prev;
      w = static_cast<uint16_t>(w | b << bit);
      prev = b;
    }
    EXPECT_EQ(w, coded[k]) << k;
  }
}

TEST(SignalBurstCodec, AllZeroPayloadCodesToTheCrcOnly) {
  // Code 0, identity 0: data bits are zero up to the CRC of four zero bytes.
  uint16_t coded[SIG_BURST_CODED_WORDS];
  sig_BurstCodeWords(0, 0, coded);
  const uint8_t zero[4] = {};
  const uint16_t crc = sys_Crc16(zero, 4);
  uint16_t from_words = 0;
  for (uint32_t i = 0; i < 16; i++) {
    const uint32_t n = 32 + i;
    from_words = static_cast<uint16_t>(from_words << 1 | ((coded[n % 7] >> (15 - n / 7)) & 1));
  }
  EXPECT_EQ(from_words, crc);
}

TEST(SignalBurstCodec, RoundTripAndEverySingleBitErrorCorrected) {
  std::mt19937 rng(27);
  for (int trial = 0; trial < 40; trial++) {
    const auto code = static_cast<uint16_t>(rng());
    const auto id = static_cast<uint16_t>(rng());
    uint16_t coded[SIG_BURST_CODED_WORDS];
    sig_BurstCodeWords(code, id, coded);
    uint16_t c = 0, i = 0;
    ASSERT_TRUE(sig_BurstDecode(coded, &c, &i));
    EXPECT_EQ(c, code);
    EXPECT_EQ(i, id);
    for (int bit = 0; bit < 112; bit++) {
      uint16_t bad[SIG_BURST_CODED_WORDS];
      for (int k = 0; k < 7; k++) bad[k] = coded[k];
      bad[bit / 16] = static_cast<uint16_t>(bad[bit / 16] ^ (1u << (bit % 16)));
      c = i = 0;
      ASSERT_TRUE(sig_BurstDecode(bad, &c, &i)) << trial << " bit " << bit;
      EXPECT_EQ(c, code);
      EXPECT_EQ(i, id);
    }
  }
}

TEST(SignalBurstCodec, TieKeepsThePredecessorWithParityZeroForInputZero) {
  // All-zero received bits with every pair erased to the same distance: the
  // first step from the all-equal metrics (state 0 at 0) is not a tie, but an
  // all-ones word set makes input 1 and 0 cost the same on each branch pair.
  // With the words 0x00FF (data 0, parity 1) every branch out of a state
  // costs 1 either way for one input, so ties decide; the decoder must keep
  // the rule's predecessor and so return the all-zero payload's mirror.
  uint16_t words[SIG_BURST_CODED_WORDS];
  for (auto& w : words) w = 0x00FF;
  uint16_t c1 = 0, i1 = 0, c2 = 0, i2 = 0;
  (void)sig_BurstDecode(words, &c1, &i1);
  (void)sig_BurstDecode(words, &c2, &i2);
  EXPECT_EQ(c1, c2);  // deterministic
  // Reference decode with the rule written out independently.
  uint32_t metric[64];
  for (uint32_t s = 0; s < 64; s++) metric[s] = s == 0 ? 0 : 14;
  uint8_t surv[56][64];
  auto parity = [](uint32_t p, uint32_t u) { return (u ^ (p >> 1) ^ (p >> 4) ^ (p >> 5)) & 1; };
  for (uint32_t n = 0; n < 56; n++) {
    uint32_t next[64];
    for (uint32_t s = 0; s < 64; s++) {
      const uint32_t u = s & 1, a = s >> 1, b = a + 32;
      const uint32_t sa = metric[a] + u + (parity(a, u) ^ 1);
      const uint32_t sb = metric[b] + u + (parity(b, u) ^ 1);
      uint32_t keep = sa < sb ? a : b;
      if (sa == sb) keep = parity(a, 0) == 0 ? a : b;
      next[s] = sa < sb ? sa : sb;
      surv[n][s] = static_cast<uint8_t>(keep);
    }
    for (uint32_t s = 0; s < 64; s++) metric[s] = next[s];
  }
  uint64_t bits = 0;
  uint32_t s = 0;
  for (uint32_t n = 56; n-- > 0;) {
    bits |= static_cast<uint64_t>(s & 1) << (55 - n);
    s = surv[n][s];
  }
  EXPECT_EQ(c1, static_cast<uint16_t>(bits >> 40));
  EXPECT_EQ(i1, static_cast<uint16_t>(bits >> 24));
  // State 4's predecessors are 2 and 34; 34's bits 1, 4, 5 XOR to 0.
  EXPECT_EQ(parity(34, 0), 0u);
  EXPECT_EQ(parity(2, 0), 1u);
}

// Calls of the registry owner's decoder-command slot: the burst receiver's
// release hook.
uint32_t g_release_hooks;
void CountReleaseHook() { ++g_release_hooks; }
const RadioOwnerCallbacks kCountingOwner = [] {
  RadioOwnerCallbacks c{};
  c.decoder_command = CountReleaseHook;
  return c;
}();

class SignalBurstRx : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    sig_BurstTestReset();
    cp_RadioOwnerTestReset();
    g_release_hooks = 0;
    cp_PendingChannelSet(1, 0x0102);
    cp_NetworkLastBuiltSet(0x3456, 0, 0);
  }
  // Feeds the sync word and the 7 coded words on the CP task; the last state.
  uint32_t Feed(uint16_t code, uint16_t unit, bool corrupt_crc = false) {
    static std::vector<uint16_t> words;
    static uint32_t state;
    uint16_t coded[SIG_BURST_CODED_WORDS];
    sig_BurstCodeWords(code, sig_ByteBitReverse16(unit), coded);
    if (corrupt_crc) {
      // Flip a data bit and its parity bits in the CRC field: a code word
      // that no longer matches, not a single correctable error.
      coded[4] ^= 0xFFFF;
    }
    words.assign({SIG_BURST_SYNC});
    for (uint16_t w : coded) words.push_back(w);
    state = SIG_BURST_WAIT_SYNC;
    OnCp([] {
      for (uint16_t w : words) state = sig_BurstReceive(state, w);
    });
    return state;
  }
  static std::vector<uint8_t> Report() {
    const uint8_t* r = sig_BurstLastReport();
    return {r, r + SIG_BURST_REPORT_BYTES};
  }
};

TEST_F(SignalBurstRx, ReportBytesAndStatusClassTable) {
  ASSERT_EQ(cp_RadioOwnerClaim(7, &kCountingOwner), 1u);  // its release hook counts
  struct Case {
    uint16_t code;
    uint32_t status, cls;
  };
  const Case cases[] = {{0xD000, 7, 3}, {0xD030, 8, 3}, {0xD400, 7, 1}, {0xD430, 8, 1}, {0x8000, 6, 1},
                        {0x8001, 6, 1}, {0x0001, 5, 1}, {0x0400, 5, 3}, {0x1234, 0, 1}};
  uint32_t n = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Feed(c.code, 123), SIG_BURST_WAIT_SYNC);
    ASSERT_EQ(sig_BurstReportCount(), ++n) << std::hex << c.code;
    const std::vector<uint8_t> r = Report();
    EXPECT_EQ(sys_GetBe32(&r[68]), c.status) << std::hex << c.code;
    EXPECT_EQ(sys_GetBe32(&r[24]), c.cls) << std::hex << c.code;
  }
  const std::vector<uint8_t> r = Report();
  const std::vector<uint8_t> want_head = {0x00, 0x00, 0x34, 0x56, 0x01, 0x02, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 8, r.begin() + 24), want_head);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[30])), "00123");
  EXPECT_EQ(sys_GetBe16(&r[56]), 5u);
  // The received-message classification reads the identity as the first
  // number, five characters long.
  ReceivedRecord rec{};
  ASSERT_TRUE(call_ParseReceivedRecord(r.data(), SIG_BURST_REPORT_BYTES, &rec));
  EXPECT_EQ(std::string(rec.first, rec.firstLength), "00123");
  EXPECT_EQ((std::vector<uint32_t>{rec.source, rec.channel, rec.flavour, rec.type, rec.delivery, rec.result}),
            (std::vector<uint32_t>{0x3456, 0x0102, 3, 1, 1, 0}));
  EXPECT_EQ(g_release_hooks, 9u);
}

TEST_F(SignalBurstRx, CrcMismatchNoChannelAndHoldRequest) {
  Feed(0xD000, 1, true);
  EXPECT_EQ(sig_BurstReportCount(), 0u) << "a CRC mismatch sends no report";
  cp_PendingChannelSet(0, 0);
  Feed(0xD000, 1);
  EXPECT_EQ(sig_BurstReportCount(), 0u) << "no pending channel";
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 0u);
  cp_PendingChannelSet(1, 0x0102);
  ASSERT_EQ(cp_RadioOwnerClaim(7, &kCountingOwner), 1u);  // a client holds the radio
  Feed(0xD000, 1);
  EXPECT_EQ(sig_BurstReportCount(), 1u);
  EXPECT_EQ(cp_AudioClientsView().inhibit7, 1u) << "the hold request sets inhibit bit 7";
}

TEST_F(SignalBurstRx, NonSyncReleasesAndANinthWordIsNotStored) {
  ASSERT_EQ(cp_RadioOwnerClaim(7, &kCountingOwner), 1u);  // its release hook counts
  static uint32_t state;
  OnCp([] { state = sig_BurstReceive(SIG_BURST_WAIT_SYNC, 0x1234); });
  EXPECT_EQ(state, SIG_BURST_WAIT_SYNC);
  EXPECT_EQ(g_release_hooks, 1u);
  Feed(0xD000, 7);
  ASSERT_EQ(sig_BurstStoredCount(), 8u);
  const uint16_t last = sig_BurstStoredWords()[7];
  OnCp([] { state = sig_BurstReceive(SIG_BURST_COLLECT, 0xAAAA); });
  EXPECT_EQ(sig_BurstStoredCount(), 8u);
  EXPECT_EQ(sig_BurstStoredWords()[7], last);
  EXPECT_EQ(sig_BurstReportCount(), 1u) << "the 9th word decodes nothing";
}

}  // namespace
