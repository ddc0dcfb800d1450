#include "tests/radio_hw/iotxrx_fixture.h"

namespace {

// The start-up's reference values and parameters (instance 0 not open: the
// power-on values).
class SynthTest : public RfTest {
 protected:
  void SetUp() override {
    RfTest::SetUp();
    iotxrx_RefLoad();
  }
};

// Power-on parameters: F_ref 107 MHz, R 5, MOD 4,194,301, C_tx 11, P_tx 0, Q 15.
TEST_F(SynthTest, TransmitWordsForTheReferenceFrequencies) {
  struct Case {
    uint32_t hz, s, n_int, frac;
    uint16_t mod_word;
    uint32_t word[7];
    uint32_t ref_word;
  };
  const Case cases[] = {
      {450'000'000,
       0,
       21,
       117'597,
       17'184,
       {0x7B0C87, 0x3C000D, 0xFFC1CB, 0x20C549, 0x83C285, 0x05FFD3, 0x04B6BA},
       0x41D89D8A},
      // g = 200,000 exactly takes the spur offset: the test is strict.
      {471'000'000,
       50'000,
       21,
       4'190'383,
       16'426,
       {0x7B0C87, 0x3C000D, 0xFFFFFB, 0x20C549, 0x83C285, 0x05FFD3, 0x04A15E},
       0x41E07E08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    SynthRecord r;
    iotxrx_SynthForTx(c.hz, &r);
    EXPECT_EQ(r.spur_offset, c.s);
    EXPECT_EQ(r.n_int, c.n_int);
    EXPECT_EQ(r.frac, c.frac);
    EXPECT_EQ(iotxrx_GetInt(), c.n_int);
    EXPECT_EQ(iotxrx_GetFrac(), c.frac);
    EXPECT_EQ(r.mod_word, c.mod_word);
    for (uint32_t w = 0; w < 7; w++) EXPECT_EQ(r.word[w], c.word[w]) << "word " << w;
    EXPECT_EQ(r.ref_word, c.ref_word);
    EXPECT_EQ(r.tx, 1);
  }
}

// 7000 x 107 MHz x 2^25 passes 2^64: a 64-bit product gives 4,571 and 4,375.
TEST_F(SynthTest, ModulationNumeratorDoesNotOverflow) {
  EXPECT_EQ(iotxrx_ModWord(0), 7'733'006'020'920ull);
  EXPECT_EQ((iotxrx_ModWord(0) + 225'000'000) / 450'000'000, 17'184u);
}

// Rounding FRAC up reached MOD itself (INT 19, FRAC 4,194,301): carried.
TEST_F(SynthTest, FracRoundedUpToModCarriesIntoInt) {
  SynthRecord r;
  iotxrx_SynthForTx(428'199'999, &r);
  EXPECT_EQ(r.n_int, 20u);
  EXPECT_EQ(r.frac, 0u);
}

TEST_F(SynthTest, PrescalerSplitsIntIntoWordSix) {
  struct Case {
    uint32_t m, low, high;
  };
  const Case cases[] = {{8, 0x3, 0x24}, {16, 0x3, 0x12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    OpenCodeplug({{0x02B10, c.m}});
    iotxrx_RefLoad();
    ASSERT_EQ(iotxrx_GetPrescaler(), c.m);
    ASSERT_TRUE(iotxrx_SetTxR(63));  // INT 0x123 within 32-bit frequencies
    iotxrx_SetSpurOverride(0);
    SynthRecord r;
    iotxrx_SynthForTx(494'240'000, &r);
    ASSERT_EQ(r.n_int, 0x123u);
    const uint32_t low_bits = c.m == 16 ? 0xF : 0x7;
    EXPECT_EQ((r.word[6] >> 13) & low_bits, c.low);
    EXPECT_EQ((r.word[6] >> 17) & 0x7F, c.high);
  }
}

// Codeplug values that would divide by zero or spill into neighbouring word
// bits are logged and the power-on values kept.
TEST_F(SynthTest, CodeplugSynthValuesOutOfRangeKeepPowerOnValues) {
  OpenCodeplug({{0x05200, 0}, {0x05201, 64}, {0x05202, 0}, {0x05204, 16384}, {0x05206, 16}});
  iotxrx_RefLoad();
  EXPECT_EQ(tk::LogCount(IOTXRX_LINE_BAD_SYNTH_VALUE), 5u);
  EXPECT_EQ(iotxrx_GetRxR(), 5u);
  EXPECT_EQ(iotxrx_GetTxR(), 5u);
  EXPECT_EQ(iotxrx_GetMod(), 4'194'301u);
  EXPECT_EQ(iotxrx_GetRxP(), 8500u);
  EXPECT_EQ(iotxrx_GetRxC(), 3u);
  SynthRecord r;
  iotxrx_SynthForTx(450'000'000, &r);
  EXPECT_EQ(r.frac, 117'597u) << "F_ref kept at 107 MHz";
  EXPECT_GT(iotxrx_CalFigure(r), -200'000);
}

TEST_F(SynthTest, SettersRefuseOutOfRangeValues) {
  struct Case {
    bool (*set)(uint32_t);
    uint32_t (*get)();
    uint32_t bad_low, bad_high, good;
  };
  const Case cases[] = {
      {iotxrx_SetMod, iotxrx_GetMod, 0, 0x400000, 0x3FFFFF},
      {iotxrx_SetRxR, iotxrx_GetRxR, 0, 64, 63},
      {iotxrx_SetTxR, iotxrx_GetTxR, 0, 64, 1},
      {iotxrx_SetRxP, iotxrx_GetRxP, 16384, 16384, 16383},
      {iotxrx_SetTxQ, iotxrx_GetTxQ, 16, 16, 0},
      {iotxrx_SetRxC, iotxrx_GetRxC, 16, 16, 15},
  };
  for (const Case& c : cases) {
    const uint32_t before = c.get();
    EXPECT_FALSE(c.set(c.bad_low));
    EXPECT_FALSE(c.set(c.bad_high));
    EXPECT_EQ(c.get(), before) << "a refused value is not stored";
    EXPECT_TRUE(c.set(c.good));
    EXPECT_EQ(c.get(), c.good);
  }
  // MOD folds into words 2 and 5.
  SynthRecord r;
  iotxrx_SynthForTx(450'000'000, &r);
  EXPECT_EQ((r.word[5] >> 4) & 0xFFF, 0xFFFu);
  EXPECT_EQ((r.word[2] >> 14) & 0x3FF, 0x3FFu);
}

TEST_F(SynthTest, ModulationHoldZeroesImageWordsAndRefusesOffsets) {
  SynthRecord r;
  iotxrx_SynthForTx(450'000'000, &r);
  uint32_t image[16] = {};
  iotxrx_SynthToImage(r, image);
  EXPECT_EQ(image[7], 17'184u);
  EXPECT_EQ(image[9], 0xFFFFu) << "no sensitivity table yet";
  ASSERT_TRUE(iotxrx_SetFreqOffsetHz(100));
  ASSERT_TRUE(iotxrx_SetOffsetWord2(0x1234));
  EXPECT_EQ(iotxrx_GetFreqOffsetHz(), 99) << "the offset word's resolution is about 0.1 Hz";
  iotxrx_HoldModulation();
  EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_OFFSET), 0u);
  iotxrx_SynthToImage(r, image);
  EXPECT_EQ(image[7], 0u);
  EXPECT_EQ(image[9], 0u);
  EXPECT_FALSE(iotxrx_SetFreqOffsetHz(100));
  EXPECT_FALSE(iotxrx_SetOffsetWord2(1));
  iotxrx_SetTestWord(7);
  EXPECT_EQ(iotxrx_GetTestWord(), 0u) << "dropped while held";
  iotxrx_ReleaseModulation();
  EXPECT_TRUE(iotxrx_IsModulationFree());
}

// The offset word is signed: a negative offset read back unsigned gave 6247.
TEST_F(SynthTest, NegativeFrequencyOffsetReadsBackNegative) {
  ASSERT_TRUE(iotxrx_SetFreqOffsetHz(-100));
  EXPECT_EQ(iotxrx_GetOffsetWord1Raw(), 0x10000u - 1031);
  EXPECT_EQ(iotxrx_GetFreqOffsetHz(), -100);
}

// 450 MHz high side: local oscillator 495.1 MHz. 34062 x (INT x MOD + FRAC)
// is about 3.3e12: a 32-bit product loses it (96955).
TEST_F(SynthTest, ReceiveWordsAndCalibrationFigure) {
  iotxrx_IfRead();
  SynthRecord r;
  iotxrx_SynthForRx(450'000'000, &r);
  EXPECT_EQ(r.high_side, 1);
  EXPECT_EQ(r.synth_hz, 495'100'000u);
  EXPECT_EQ(r.n_int, 23u);
  EXPECT_EQ(r.frac, 568'387u);
  EXPECT_EQ(r.word[0], 0x730C87u) << "C_rx 3";
  EXPECT_EQ(r.word[1], 0x3C000Du | 8500u << 4) << "P_rx 8500, Q_rx 15";
  EXPECT_EQ(r.mod_word, 0u);
  EXPECT_EQ(r.tx, 0);
  EXPECT_EQ(iotxrx_CalFigure(r), 96'340);
  r.high_side = 0;
  EXPECT_EQ(iotxrx_CalFigure(r), -96'955 - 615);
}

TEST_F(SynthTest, ReceiveTrimRoundsHalvesAwayFromZero) {
  struct Case {
    int32_t off;
    uint8_t trim;
  };
  // -32767 x off / 96000: 3 -> -1.02 -> -1; -3 -> 1; 1 -> -0.34 -> 0; a large
  // offset passes 32 bits before the division.
  const Case cases[] = {{0, 0}, {1, 0}, {3, 0xFF}, {-3, 1}, {-2, 1}, {200'000, static_cast<uint8_t>(-68265)}};
  for (const Case& c : cases) EXPECT_EQ(iotxrx_RxTrimOf(c.off), c.trim) << c.off;
  iotxrx_SetRxRefOffset(-3);
  EXPECT_EQ((board_RfFpgaReg(IOTXRX_REG_LOCK_TRIM) >> 16) & 0xFF, 1u);
}

}  // namespace
