// Flash steps of a software update on the flash models: the state files on
// the virtual clock, erase and copy cut by power failures and started again
// (the result compared whole with an uninterrupted run), and the image check
// of tool-made images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/flash_regions.h"
#include "core/task.h"
#include "otap/flash_steps.h"
#include "otap/otap_files.h"
#include "otap/state_files.h"
#include "otap/update_targets.h"
#include "platform/board/factory_image.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/update_steps_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRegion8 = 0x360000;
constexpr uint32_t kRegion9 = 0x3B0000;
constexpr uint32_t kRegionSize = 0x50000;
constexpr uint32_t kPaceMs = 300;
// Units that fit in the 10 s between two saves at this pace (a unit takes at
// least one pace), and one more for the save in flight.
constexpr uint32_t kRedoUnits = 10'000 / kPaceMs + 2;

Bytes Nor(uint32_t at, uint32_t n) {
  Bytes b(n);
  board_NorPeek(at, b.data(), n);
  return b;
}

Bytes Serial(uint32_t at, uint32_t n) {
  Bytes b(n);
  board_SpiFlashPeek(at, b.data(), n);
  return b;
}

class FlashStepsTest : public BootedTest {
 protected:
  void TearDown() override {
    otap_test::Pace::Stop();
    BootedTest::TearDown();
  }

  // Runs the image check of a target's second copy: its report, or -1 when
  // it did not start.
  int RunCheck(uint8_t target, uint32_t within_ms) {
    otap_test::StepDone::Reset();
    bool started = false;
    RunOnTask(TASK_FS_CLIENT, [&] { started = otap_CheckStart(target, otap_test::StepDone::Record); });
    if (!started) return -1;
    EXPECT_EQ(tk::RunUntil([] { return otap_test::StepDone::Calls() != 0; }, within_ms), KERN_RUN_CONDITION);
    return static_cast<int>(otap_test::StepDone::Last());
  }

  // Runs a step started on FS_CLIENT by start, cutting the power every
  // cut_ms of virtual time until it reports. After each cut, stored() (the
  // progress the state file holds, in units) must be within kRedoUnits of
  // reached() (the progress the flash shows) and never fall back. Returns
  // the boots it took.
  uint32_t RunWithCuts(const std::function<bool()>& start, const std::function<uint32_t()>& reached,
                       const std::function<uint32_t()>& stored, uint32_t cut_ms) {
    uint32_t boots = 0;
    uint32_t last_stored = 0;
    for (;;) {
      EXPECT_LT(++boots, 12u);
      if (boots >= 12) return boots;
      otap_test::StepDone::Reset();
      bool started = false;
      RunOnTask(TASK_FS_CLIENT, [&] {
        started = start();
        otap_test::Pace::Start(kPaceMs);
      });
      EXPECT_TRUE(started);
      if (!started) return boots;
      if (tk::RunUntil([] { return otap_test::StepDone::Calls() != 0; }, cut_ms) == KERN_RUN_CONDITION) break;
      const uint32_t at_cut = reached();
      const uint32_t saved = stored();
      EXPECT_LE(at_cut, saved + kRedoUnits) << "boot " << boots;
      EXPECT_GE(saved, last_stored) << "boot " << boots;
      last_stored = saved;
      otap_test::PowerCutAndBoot();
    }
    otap_test::Pace::Stop();
    EXPECT_EQ(otap_test::StepDone::Last(), 1u);
    return boots;
  }
};

TEST_F(FlashStepsTest, StateFileSavesAtMostEveryTenSeconds) {
  constexpr const char* kPath = "/ru/t/test_state";
  otap_test::StepDone::Reset();
  StateFile* sf = nullptr;
  uint8_t v[4] = {0, 0, 0, 5};
  RunOnTask(TASK_FS_CLIENT, [&] { sf = otap_StateFileOpen(kPath, v, 4, otap_test::StepDone::RecordBool); });
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(otap_test::ReadVolumeFile(kPath), Bytes({0, 0, 0, 5}));
  tk::RunFor(9'000);
  v[3] = 6;
  RunOnTask(TASK_FS_CLIENT, [&] {
    otap_StateFileSave(sf, v, 4);
    EXPECT_EQ(otap_test::StepDone::Calls(), 1u);  // confirmed at once
  });
  EXPECT_EQ(otap_test::StepDone::Last(), 1u);
  EXPECT_EQ(otap_test::ReadVolumeFile(kPath), Bytes({0, 0, 0, 5}));
  tk::RunFor(1'100);
  v[3] = 7;
  RunOnTask(TASK_FS_CLIENT, [&] {
    otap_StateFileSave(sf, v, 4);
    v[3] = 8;  // the write took its own copy
    EXPECT_EQ(otap_test::StepDone::Calls(), 1u);
  });
  ASSERT_EQ(tk::RunUntil([] { return otap_test::StepDone::Calls() == 2; }, 2'000), KERN_RUN_CONDITION);
  EXPECT_EQ(otap_test::StepDone::Last(), 1u);
  EXPECT_EQ(otap_test::ReadVolumeFile(kPath), Bytes({0, 0, 0, 7}));
  RunOnTask(TASK_FS_CLIENT, [&] { otap_StateFileSave(sf, v, 4); });
  EXPECT_EQ(otap_test::StepDone::Calls(), 3u);
  EXPECT_EQ(otap_test::ReadVolumeFile(kPath), Bytes({0, 0, 0, 7}));
  bool closed = false;
  RunOnTask(TASK_FS_CLIENT, [&] { closed = otap_StateFileClose(&sf); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(sf, nullptr);
  EXPECT_FALSE(fs_Exists(kPath));

  // A stored value is a resume; a file of another size counts as absent.
  otap_test::WriteFile(kPath, {0x11, 0x22, 0x33, 0x44});
  uint8_t got[4] = {};
  RunOnTask(TASK_FS_CLIENT, [&] { sf = otap_StateFileOpen(kPath, got, 4, nullptr); });
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(Bytes(got, got + 4), Bytes({0x11, 0x22, 0x33, 0x44}));
  RunOnTask(TASK_FS_CLIENT, [&] { (void)otap_StateFileClose(&sf); });
  otap_test::WriteFile(kPath, {0x11, 0x22, 0x33});
  uint8_t fresh[4] = {0, 0, 0, 9};
  RunOnTask(TASK_FS_CLIENT, [&] { sf = otap_StateFileOpen(kPath, fresh, 4, nullptr); });
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(Bytes(fresh, fresh + 4), Bytes({0, 0, 0, 9}));
  EXPECT_EQ(otap_test::ReadVolumeFile(kPath), Bytes({0, 0, 0, 9}));
  RunOnTask(TASK_FS_CLIENT, [&] { (void)otap_StateFileClose(&sf); });
  EXPECT_FATAL(otap_StateFileSave(nullptr, v, 4), 0u, 0u);
}

TEST_F(FlashStepsTest, CopyOfTarget2TakesItsStepsAndResumesAfterPowerCuts) {
  // Region 8 holds the DSP's boot image (a length word at 256, then that
  // many bytes), which every boot after a cut loads: it stays, and every
  // 1 KiB piece of the copy gets a byte that erased flash does not hold, so
  // the copied part shows on the flash.
  Bytes image = Nor(kRegion8, OTAP_TARGET2_SIZE);
  const uint32_t dsp_end = 260 + (static_cast<uint32_t>(image[258]) << 8 | image[259]) +
                           (static_cast<uint32_t>(image[256]) << 24 | static_cast<uint32_t>(image[257]) << 16);
  ASSERT_LT(dsp_end, OTAP_TARGET2_SIZE);
  image[0] = 0x5A;
  for (uint32_t at = 0; at < OTAP_TARGET2_SIZE; at += 1024) {
    if (at + 1023 >= dsp_end) image[at + 1023] = static_cast<uint8_t>((at >> 10) & 0x7F);
    ASSERT_NE(Bytes(image.begin() + at, image.begin() + at + 1024), Bytes(1024, 0xFF)) << at;
  }
  board_NorPoke(kRegion8, image.data(), OTAP_TARGET2_SIZE);
  Bytes expected = image;
  expected.resize(kRegionSize, 0xFF);

  // Uninterrupted: 256 steps of 1024 bytes.
  otap_test::StepDone::Reset();
  bool started = false;
  RunOnTask(TASK_FS_CLIENT, [&] { started = otap_CopyStart(2, otap_test::StepDone::Record); });
  ASSERT_TRUE(started);
  ASSERT_EQ(tk::RunUntil([] { return otap_test::StepDone::Calls() != 0; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_EQ(otap_test::StepDone::Last(), 1u);
  EXPECT_EQ(otap_CopyStepCount(), 256u);
  EXPECT_TRUE(Nor(kRegion9, kRegionSize) == expected);
  EXPECT_FALSE(fs_Exists(OTAP_COPY_STATE_PATH));

  // Cut every 25 s of paced work, on an erased second copy.
  RunOnTask(TASK_DATABASE, [] {
    for (uint32_t b = 0; b < 5; b++) ASSERT_NE(sys_FlashEraseBlock(9, b), 0);
  });
  auto copied = [&image] {
    const Bytes now = Nor(kRegion9, OTAP_TARGET2_SIZE);
    uint32_t chunk = 0;
    while (chunk * 1024 < OTAP_TARGET2_SIZE &&
           std::equal(image.begin() + chunk * 1024, image.begin() + (chunk + 1) * 1024, now.begin() + chunk * 1024)) {
      chunk++;
    }
    return chunk;
  };
  const uint32_t boots = RunWithCuts([] { return otap_CopyStart(2, otap_test::StepDone::Record); }, copied,
                                     [] { return otap_test::StoredWord(OTAP_COPY_STATE_PATH) / 1024; }, 25'000);
  EXPECT_GE(boots, 3u);
  EXPECT_TRUE(Nor(kRegion9, kRegionSize) == expected);
  EXPECT_FALSE(fs_Exists(OTAP_COPY_STATE_PATH));
}

TEST_F(FlashStepsTest, EraseOfFlash0ResumesAfterPowerCuts) {
  // Region 9 and target 1's second copy (bank bit clear: 0xAC0000) hold data.
  const Bytes zeros(kRegionSize, 0);
  board_NorPoke(kRegion9, zeros.data(), kRegionSize);
  const Bytes serial_zeros(OTAP_TARGET1_SIZE, 0);
  board_SpiFlashPoke(OTAP_TARGET1_HIGH, serial_zeros.data(), OTAP_TARGET1_SIZE);
  auto erased_units = [] {
    uint32_t n = 0;
    for (uint32_t b = 0; b < 5; b++) n += Nor(kRegion9 + b * 0x10000, 1)[0] == 0xFF ? 1 : 0;
    for (uint32_t s = 0; s < OTAP_TARGET1_SIZE / 0x10000; s++) {
      n += Serial(OTAP_TARGET1_HIGH + s * 0x10000, 1)[0] == 0xFF ? 1 : 0;
    }
    return n;
  };
  auto stored_units = [] {
    if (!fs_Exists(OTAP_ERASE_STATE_PATH)) return 0u;
    const uint32_t phase = otap_test::StoredWord(OTAP_ERASE_STATE_PATH, 0);
    const uint32_t position = otap_test::StoredWord(OTAP_ERASE_STATE_PATH, 4);
    return phase == 0 ? position : 5 + (position - OTAP_TARGET1_HIGH) / 0x10000;
  };
  EXPECT_GE(RunWithCuts([] { return otap_EraseStart(0, otap_test::StepDone::Record); }, erased_units, stored_units, 25'000), 2u);
  Bytes region9(kRegionSize, 0xFF);
  region9[kRegionSize - 4] = 0xFF;
  region9[kRegionSize - 3] = 0xFE;  // the second copy's word: state 1
  EXPECT_TRUE(Nor(kRegion9, kRegionSize) == region9);
  EXPECT_TRUE(Serial(OTAP_TARGET1_HIGH, OTAP_TARGET1_SIZE) == Bytes(OTAP_TARGET1_SIZE, 0xFF));
  EXPECT_FALSE(fs_Exists(OTAP_ERASE_STATE_PATH));
  EXPECT_TRUE(otap_SlotIsL(0));
}

TEST_F(FlashStepsTest, EraseOfFlash1MarksTheSecondSlotReady) {
  const Bytes zeros(0x80000, 0);
  board_SpiFlashPoke(0x100000, zeros.data(), zeros.size());  // slot 2: the second copy
  otap_test::StepDone::Reset();
  bool started = false;
  RunOnTask(TASK_FS_CLIENT, [&] { started = otap_EraseStart(1, otap_test::StepDone::Record); });
  ASSERT_TRUE(started);
  ASSERT_EQ(tk::RunUntil([] { return otap_test::StepDone::Calls() != 0; }, 10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(otap_test::StepDone::Last(), 1u);
  Bytes want(0x80000, 0xFF);
  want[0x7FFFD] = 0xFE;
  EXPECT_TRUE(Serial(0x100000, 0x80000) == want);
  EXPECT_TRUE(otap_SlotIsL(1));
  EXPECT_FATAL(otap_EraseStart(2, otap_test::StepDone::Record), 2u, 0u);
}

TEST_F(FlashStepsTest, ImageCheck) {
  const Bytes image = kr_otap_file::TargetImage(2, OTAP_TARGET2_SIZE, 3);
  auto check = [this](const Bytes& img) -> int {
    board_NorPoke(kRegion9, img.data(), static_cast<uint32_t>(img.size()));
    return RunCheck(2, 20'000);
  };
  auto word = [](const Bytes& b, uint32_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
  };
  auto put = [](Bytes& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // The segment table address follows the image text.
  const uint32_t tp = kr_otap_file::ImageTableAddressAt(std::strlen(kr_otap_file::kDefaultImageText));
  const uint32_t table = tp + 4;
  EXPECT_EQ(check(image), 1);
  // One changed byte in any of the five segments.
  for (uint32_t k = 0; k < 5; k++) {
    SCOPED_TRACE("segment " + std::to_string(k));
    Bytes bad = image;
    const uint32_t start = word(image, table + 12 * k + 4) - kRegion8;
    bad[start + word(image, table + 12 * k) * 2] ^= 0x10;
    EXPECT_EQ(check(bad), 0);
  }
  const struct {
    const char* what;
    std::function<void(Bytes&)> change;
  } refused[] = {
      {"magic", [](Bytes& b) { b[7] ^= 1; }},
      {"table index 48", [&](Bytes& b) { put(b, tp, kRegion8 + 4 * 48); }},
      {"table below the block", [&](Bytes& b) { put(b, tp, kRegion8 - 4); }},
      {"six segments", [&](Bytes& b) { put(b, table + 12 * 5, 1); }},
      {"segment past the link range", [&](Bytes& b) { put(b, table + 4, kRegion8 + OTAP_TARGET2_SIZE - 4); }},
      {"segment before the link range", [&](Bytes& b) { put(b, table + 4, kRegion8 - 4); }},
      {"no text end", [&](Bytes& b) { std::fill(b.begin() + 8, b.begin() + 48, 0x41); }},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    Bytes bad = image;
    r.change(bad);
    EXPECT_EQ(check(bad), -1);
    EXPECT_EQ(otap_test::StepDone::Calls(), 0u);
  }
  // Target 0's block lies 256 bytes before the end of its slot.
  const Bytes image0 = kr_otap_file::TargetImage(0, 0x7FFFC, 5);
  board_SpiFlashPoke(0x100000, image0.data(), static_cast<uint32_t>(image0.size()));
  EXPECT_EQ(RunCheck(0, 60'000), 1);
}

// The factory's running image (slot 1) carries a whole block: copied into
// the second copy as it stands, it passes the image check.
TEST_F(FlashStepsTest, FactoryImagePassesTheImageCheck) {
  FactoryImage f;
  f.running_text = FACTORY_IMAGE_TEXT;
  board_FactoryImageWrite(f);
  // Target 0's image: the slot but its status word.
  std::vector<uint8_t> slot(0x7FFFC);
  board_SpiFlashPeek(0x80000, slot.data(), static_cast<uint32_t>(slot.size()));
  board_SpiFlashPoke(0x100000, slot.data(), static_cast<uint32_t>(slot.size()));
  char text[32] = {};
  board_SpiFlashPeek(0x100000 + 0x80000 - 246, text, sizeof text - 1);
  EXPECT_STREQ(text, FACTORY_IMAGE_TEXT);
  EXPECT_EQ(RunCheck(0, 60'000), 1);
}

}  // namespace
