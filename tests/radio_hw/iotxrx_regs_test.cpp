#include "tests/radio_hw/iotxrx_fixture.h"

#include <cstring>

namespace {

using RegsTest = RfTest;
using BandTest = RfTest;

uint32_t LastWrite(uint32_t reg) {
  const auto& t = board_RfFpgaTrace();
  for (auto it = t.rbegin(); it != t.rend(); ++it) {
    if (it->write && it->reg == reg) return it->value;
  }
  return 0xDEADDEAD;
}

TEST_F(RegsTest, AnalogOutputsPerType) {
  struct Case {
    uint32_t type, value, result;
    int32_t channel;  // DAC channel written, -1 none
    bool wide;
  };
  const Case cases[] = {
      {7, 1023, 0, 0, true}, {7, 1024, 2, -1, false}, {3, 5, 1, -1, false},  {8, 256, 2, -1, false},
      {8, 5, 1, -1, false},  {0, 255, 0, 2, false},   {1, 200, 0, 3, true},  {2, 17, 0, 3, false},
      {4, 9, 0, 1, false},   {9, 5, 1, -1, false},    {10, 5, 1, -1, false}, {11, 0, 1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const uint32_t before = board_RfFpgaDacCommands();
    EXPECT_EQ(iotxrx_SetAnalog(c.type, c.value), c.result);
    if (c.channel < 0) {
      EXPECT_EQ(board_RfFpgaDacCommands(), before) << "nothing written";
      continue;
    }
    EXPECT_EQ(board_RfFpgaDacValue(c.channel), c.value);
    EXPECT_EQ(board_RfFpgaDacWide(c.channel), c.wide);
    EXPECT_EQ(iotxrx_GetAnalog(c.type), c.value);
  }
  iotxrx_SetAnalog(7, 1023);
  EXPECT_EQ(LastWrite(IOTXRX_REG_DAC), 0x00021FFCu);
  // Types 5 and 6 are receive-control bits; 6 reads back from the register.
  EXPECT_EQ(iotxrx_SetAnalog(5, 3), 0u);
  EXPECT_EQ(iotxrx_SetAnalog(6, 0xA5), 0u);
  EXPECT_EQ((board_RfFpgaReg(IOTXRX_REG_RX_CONTROL) >> 13) & 0x1FF, 0x14Bu);
  EXPECT_EQ(iotxrx_GetAnalog(6), 0xA5u);
  // Millivolts at 3000 mV full scale, halves rounded down.
  EXPECT_EQ(iotxrx_SetAnalogMv(7, 1500), 0u);
  EXPECT_EQ(board_RfFpgaDacValue(0), 511u);
  EXPECT_EQ(iotxrx_GetAnalogMv(7), 1499u);
  EXPECT_EQ(iotxrx_AnalogValueOf(0, 100), 8u) << "8.5: a half rounds down";
  EXPECT_EQ(iotxrx_AnalogValueOf(12, 77), 77u);
  EXPECT_EQ(iotxrx_GetAnalogMv(12), 0u);
}

TEST_F(RegsTest, WideOutputsOnlyOnWideOutputBoards) {
  sys_PlatformNameSet("VAVA510UA1SB1");
  EXPECT_EQ(iotxrx_SetAnalog(9, 1023), 0u);
  EXPECT_EQ(iotxrx_SetAnalog(10, 1), 0u);
  EXPECT_EQ(board_RfFpgaDacValue(2), 1023u);
  EXPECT_EQ(board_RfFpgaDacValue(1), 1u);
  EXPECT_TRUE(board_RfFpgaDacWide(1));
}

TEST_F(RegsTest, DacWaitsForReadyAndStopsAfterTenMilliseconds) {
  board_RfFpgaSetDacBusyReads(5);
  EXPECT_EQ(iotxrx_SetAnalog(4, 9), 0u);
  EXPECT_EQ(board_RfFpgaDacValue(1), 9u);
  board_RfFpgaSetDacBusyReads(UINT32_MAX);
  EXPECT_FATAL(iotxrx_SetAnalog(4, 10), 1, 0x000150A0);
}

TEST_F(RegsTest, FieldsOfFullWidth) {
  iotxrx_FieldWrite(IOTXRX_REG_TEST_WORD, 32, 0, 0xDEADBEEF);
  EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_TEST_WORD), 0xDEADBEEFu);
  EXPECT_EQ(iotxrx_FieldRead(IOTXRX_REG_TEST_WORD, 32, 0), 0xDEADBEEFu);
  iotxrx_FieldWrite(IOTXRX_REG_TEST_WORD, 4, 28, 0x1F);
  EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_TEST_WORD), 0xFEADBEEFu) << "the value is cut to the field";
  EXPECT_FATAL(iotxrx_FieldRead(IOTXRX_REG_TEST_WORD, 33, 0), 33, 0);
}

TEST_F(RegsTest, PagesAndSlots) {
  iotxrx_PagesReset();
  for (uint32_t p = 1; p < 16; p++) EXPECT_EQ(iotxrx_PageAlloc(), p);
  EXPECT_EQ(iotxrx_PageAlloc(), IOTXRX_PAGE_NONE) << "the sixteenth page";
  iotxrx_PageFree(7);
  iotxrx_PageFree(0);  // ignored: page 0 stays in use
  EXPECT_EQ(iotxrx_PageAlloc(), 7u);
  iotxrx_PagesReset();
  EXPECT_FALSE(iotxrx_PageWrite(3, 0, 1)) << "not in use";
  uint32_t v = 0;
  EXPECT_FALSE(iotxrx_PageFieldRead(0, 0, 24, 9, &v));
  EXPECT_FALSE(iotxrx_PageFieldWrite(0, 16, 1, 0, 1));
  uint32_t image[16] = {};
  EXPECT_FALSE(iotxrx_ImageFieldWrite(0, 15, 8, 24, 42, image));
  EXPECT_TRUE(iotxrx_ImageFieldWrite(IOTXRX_IMAGE_PAGE, 15, 8, 24, 42, image));
  EXPECT_EQ(image[15], 42u << 24);

  // A load into a slot whose directory field is empty fails without writing.
  for (uint32_t w = 0; w < 16; w++) image[w] = 0x1000 + w;
  EXPECT_FALSE(iotxrx_SlotLoad(IOTXRX_SIDE_RX, image));
  for (uint32_t i = 0; i < 256; i++) EXPECT_EQ(board_RfFpgaPageWord(i / 16, i % 16), 0u) << i;
  EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_RX_CONTROL), 0u);

  ASSERT_TRUE(iotxrx_SlotAlloc(IOTXRX_SIDE_RX, 0));
  ASSERT_TRUE(iotxrx_SlotAlloc(IOTXRX_SIDE_RX, 1));
  EXPECT_FALSE(iotxrx_SlotAlloc(IOTXRX_SIDE_RX, 1)) << "taken";
  ASSERT_TRUE(iotxrx_SlotAlloc(IOTXRX_SIDE_TX, 0));
  EXPECT_EQ(board_RfFpgaPageWord(0, 0), 0x21u);
  EXPECT_EQ(board_RfFpgaPageWord(0, 1), 0x3u);
  EXPECT_EQ(board_RfFpgaPageWord(3, 15), 240u << 24 | 2u << 22);
  ASSERT_TRUE(iotxrx_SlotLoad(IOTXRX_SIDE_RX, image));
  EXPECT_EQ(board_RfFpgaPageWord(2, 3), 0x1003u) << "the idle slot 1 holds page 2";
  EXPECT_EQ(board_RfFpgaPageWord(2, 15) >> 24, 42u);
  EXPECT_EQ((board_RfFpgaReg(IOTXRX_REG_RX_CONTROL) >> 4) & 7, 1u);
  ASSERT_TRUE(iotxrx_SlotLoad(IOTXRX_SIDE_RX, image));
  EXPECT_EQ(iotxrx_ActiveSlot(IOTXRX_SIDE_RX), 0u);
  iotxrx_SlotFree(IOTXRX_SIDE_RX, 1);
  EXPECT_EQ(board_RfFpgaPageWord(0, 0), 0x1u);
  EXPECT_EQ(iotxrx_PageAlloc(), 2u);
}

TEST_F(RegsTest, HardwareTimers) {
  iotxrx_PagesReset();
  struct Case {
    uint32_t id, us, result;
  };
  // 349,526 us x 12288 wraps 32 bits to 100 ticks: refused only in 64 bits.
  const Case cases[] = {{204, 4001, 3}, {204, 4000, 0}, {106, 5333, 0}, {106, 349'526, 4},
                        {106, 5334, 4}, {113, 0, 4},    {212, 100, 0},  {203, 0, 4}};
  for (const Case& c : cases) EXPECT_EQ(iotxrx_SetHwTimer(c.id, c.us), c.result) << c.id << " " << c.us;
  EXPECT_EQ(board_RfFpgaPageWord(0, 6) & 0xFFFF, 65531u);
  EXPECT_EQ(board_RfFpgaPageWord(0, 12) >> 16, 1228u);
  uint32_t us = 0;
  EXPECT_EQ(iotxrx_GetHwTimer(106, &us), 0u);
  EXPECT_EQ(us, 5333u);
  EXPECT_EQ(iotxrx_GetHwTimer(113, &us), 5u);
  EXPECT_EQ(us, 0xFFFFu);
  EXPECT_EQ(iotxrx_LoadHwTimerDefaults(), 0u);
  EXPECT_EQ(board_RfFpgaPageWord(0, 4), 6144u << 16 | 49152u) << "104 and 204 at 4000 and 500 us";
  EXPECT_STREQ(g_IotxrxHwTimers[2].name, "TX_ENABLE_ASSERT_DELAY");
  EXPECT_STREQ(IOTXRX_HWT_GROUP, "TXRX_HARDWARE_TIMER");
}

TEST_F(BandTest, BandIndexFromThePlatformName) {
  struct Case {
    const char* name;
    int32_t band;  // -1: fatal
    uint32_t info1, info2;
  };
  const Case cases[] = {
      {"TKR5100UA1SB1", 4, 0, 0},
      {"TKR5100SA1SB1", 13, 0, 0},
      {"TKR5100VA", 0, 0, 0},
      {"", -1, 0, 0},
      {"ZADA4", -1, 0, 15},
      {"TKR5100U", -1, 0, 15},
      {"TKR5100QQ1", -1, 'Q' << 8 | 'Q', 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iotxrx_BandTestReset();
    sys_PlatformNameSet(c.name);
    if (c.band >= 0) {
      EXPECT_EQ(iotxrx_GetBandIndex(), static_cast<uint32_t>(c.band));
    } else {
      EXPECT_FATAL(iotxrx_GetBandIndex(), c.info1, c.info2);
    }
  }
  iotxrx_BandTestReset();
  sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
  ASSERT_EQ(iotxrx_GetBandIndex(), 4u);
  sys_PlatformNameSet("TKR5100SA1SB1");
  EXPECT_EQ(iotxrx_GetBandIndex(), 4u) << "resolved once";
  EXPECT_EQ(iotxrx_GetTestLevels(4)[0], 3250u);
  EXPECT_FATAL(iotxrx_GetTestLevels(0), 0, 3);
}

TEST_F(BandTest, FrequencyQuestions) {
  struct Raster {
    uint32_t hz;
    bool near;
  };
  const Raster raster[] = {{448'007'999, true},  {448'008'000, false}, {447'992'001, true},
                           {447'992'000, false}, {448'000'000, true},  {0, false}};
  for (const Raster& r : raster) EXPECT_EQ(iotxrx_IsFrequencyOnRaster(r.hz), r.near) << r.hz;
  struct IfCase {
    uint32_t hz, cls;
  };
  const IfCase classes[] = {{21'405'000, 0}, {21'405'001, 3}, {21'395'000, 0}, {21'394'999, 3},
                            {45'095'000, 1}, {45'105'000, 1}, {45'105'001, 3}};
  for (const IfCase& c : classes) EXPECT_EQ(iotxrx_IfClassOf(c.hz), c.cls) << c.hz;
  iotxrx_IfRead();
  EXPECT_EQ(iotxrx_GetIfHz(), 45'100'000u) << "the band's IF without a codeplug";
  EXPECT_TRUE(iotxrx_IsHighSide(900'000'000));
  EXPECT_EQ(iotxrx_GetRangeLow(), 0u);
  EXPECT_EQ(iotxrx_GetLimit776M(), 776'000'000u);

  iotxrx_BandTestReset();
  sys_PlatformNameSet("TKR5100SA1SB1");
  EXPECT_TRUE(iotxrx_IsHighSide(815'000'000));
  EXPECT_FALSE(iotxrx_IsHighSide(815'000'001));
}

TEST_F(BandTest, RangeAndIfFromTheCodeplug) {
  OpenCodeplug({{0x02B0C, 1}, {0x02B0F, 21'400'000}});
  iotxrx_IfRead();
  EXPECT_EQ(iotxrx_GetIfClass(), 0u);
  EXPECT_FALSE(iotxrx_IsHighSide(450'000'000)) << "injection flag 1: low side";
  EXPECT_EQ(iotxrx_GetRangeLow(), 380'000'000u);
  EXPECT_EQ(iotxrx_GetRangeHigh(), 470'000'000u);
  EXPECT_EQ(iotxrx_GetRangeSpan(), 16'000'000u);
}

}  // namespace
