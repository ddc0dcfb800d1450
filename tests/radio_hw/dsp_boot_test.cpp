#include "core/time_base.h"
#include "platform/board/dsp_image.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "tests/radio_hw/dsp_fixture.h"

namespace {

// Loads the DSP again in a thread of its own, the link closed first.
class DspBootTest : public DspTest {
 protected:
  uint8_t Load() {
    uint8_t r = 0xEE;
    InThread([&] {
      dsp_LinkStop();
      r = dsp_BootLoad();
    }, 10'000);
    return r;
  }
  // Runs a load expected to stop with info2 = limit and info1 above it.
  void ExpectTimeout(uint32_t limit) {
    tk::detail::BeforeExpectedStop();
    try {
      Load();
      ADD_FAILURE() << "no stop";
    } catch (const tk::FatalStop& s) {
      EXPECT_EQ(s.info2, limit);
      EXPECT_GT(s.info1, limit);
      EXPECT_LT(s.info1, limit + 1000);
    }
  }
};

TEST_F(DspBootTest, ImageIsLoadedWithAndWithoutFifoPressure) {
  struct Case {
    uint32_t program_words;
    uint32_t min_peak, max_peak;
  };
  // 100 words never fill the FIFO: the DSP is released only after the last
  // chunk, so all 102 image words wait in it. 700 words fill it first.
  const Case cases[] = {{100, 102, 102}, {700, 192, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_words);
    board_FactoryDspImageWrite(c.program_words);
    EXPECT_EQ(Load(), 1);
    EXPECT_TRUE(board_DspRunning());
    EXPECT_EQ(board_DspImageWordsLoaded(), DSP_IMAGE_HEADER_WORDS + c.program_words);
    EXPECT_GE(board_DspPeakFifo(), c.min_peak);
    EXPECT_LE(board_DspPeakFifo(), c.max_peak);
  }
  EXPECT_TRUE(board_DspViolations().empty());
}

TEST_F(DspBootTest, WrongHandshakeAnswerOrUnreadableImageFails) {
  board_DspWrongEcho(true);
  EXPECT_EQ(Load(), 0);
  board_DspWrongEcho(false);
  const uint8_t erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  board_NorPoke(DSP_IMAGE_FLASH, erased, 4);
  EXPECT_EQ(Load(), 0);
  const uint8_t beyond[4] = {0x00, 0x10, 0x00, 0x00};  // past the end of region 8
  board_NorPoke(DSP_IMAGE_FLASH, beyond, 4);
  EXPECT_EQ(Load(), 0);
}

TEST_F(DspBootTest, NeverReadyStopsAfterTwoSeconds) {
  board_DspNeverReady(true);
  ExpectTimeout(DSP_BOOT_LIMIT_US);
}

TEST_F(DspBootTest, FifoDrainingTooSlowlyStopsAfterTwoSeconds) {
  board_FactoryDspImageWrite(3000);
  board_DspDrainRate(1);  // one word per millisecond: 3000 words take 3 s
  ExpectTimeout(DSP_BOOT_LIMIT_US);
}

TEST_F(DspBootTest, MissingHandshakeEchoStopsAfterOneHundredMilliseconds) {
  board_DspNoEcho(true);
  ExpectTimeout(DSP_HANDSHAKE_LIMIT_US);
}

TEST_F(DspBootTest, SlowButSufficientDrainStillLoads) {
  board_DspDrainRate(1000);
  EXPECT_EQ(Load(), 1);
}

}  // namespace
