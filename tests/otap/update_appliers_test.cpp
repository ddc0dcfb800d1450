// Update appliers with files the host tool wrote: plain and compressed
// copies, BZDIFF40 golden cases, refusals, a patch cut by power failures and
// resumed, and the bounds that keep a crafted patch inside the second copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flash_regions.h"
#include "core/task.h"
#include "otap/otap_files.h"
#include "otap/update_appliers.h"
#include "otap/update_targets.h"
#include "platform/board/nor_flash.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/update_steps_kit.h"
#include "tools/otap_file/otap_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kr_otap_file::PatchPlan;
using kr_otap_file::Triple;

constexpr const char* kFile = "ru/t/0000AB01.dat";
constexpr uint32_t kFirst = 0x360000;   // target 2's first copy (region 8)
constexpr uint32_t kSecond = 0x3B0000;  // its second copy (region 9)
constexpr uint32_t kPatchPaceMs = 1'100;

Bytes SecondCopy(uint32_t offset, uint32_t n) {
  Bytes b(n);
  board_NorPeek(kSecond + offset, b.data(), n);
  return b;
}

Bytes Software(uint8_t method, uint8_t target, uint32_t base, const Bytes& data) {
  Bytes payload = kr_otap_file::MethodRecord(method, target, base);
  payload.insert(payload.end(), data.begin(), data.end());
  return kr_otap_file::Wrap(0xAB01, 0, {}, payload);
}

Bytes Seeded(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& v : b) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

class UpdateAppliersTest : public BootedTest {
 protected:
  void TearDown() override {
    otap_test::Pace::Stop();
    BootedTest::TearDown();
  }
  // Writes file, applies it and waits for done: 1 ok, 0 failed, -1 refused.
  static int Apply(const Bytes& file, uint32_t wait_ms = 60'000) {
    otap_test::WriteFile(kFile, file);
    return ApplyWritten(wait_ms);
  }
  static int ApplyWritten(uint32_t wait_ms = 60'000) {
    otap_test::StepDone::Reset();
    bool started = false;
    RunOnTask(TASK_FS_CLIENT, [&] { started = otap_ApplyStart(kFile, otap_test::StepDone::RecordBool); });
    if (!started) return -1;
    EXPECT_EQ(tk::RunUntil([] { return otap_test::StepDone::Calls() != 0; }, wait_ms), KERN_RUN_CONDITION);
    EXPECT_FALSE(fs_Exists(OTAP_PATCH_STATE_PATH));
    return static_cast<int>(otap_test::StepDone::Last());
  }
  static Bytes Patch(const PatchPlan& plan, uint32_t base = 0) {
    return Software(2, 2, base, kr_otap_file::PatchFromPlan(plan));
  }
  static void EraseSecondCopy() {
    RunOnTask(TASK_DATABASE, [] {
      for (uint32_t b = 0; b < 5; b++) ASSERT_NE(sys_FlashEraseBlock(OTAP_TARGET2_WRITE_REGION, b), 0);
    });
  }
};

TEST_F(UpdateAppliersTest, PlainAndCompressedCopies) {
  for (const size_t n : {100u, 128u, 1000u}) {
    SCOPED_TRACE("plain " + std::to_string(n));
    EraseSecondCopy();
    const Bytes data = Seeded(n, static_cast<uint32_t>(n));
    EXPECT_EQ(Apply(Software(0, 2, 0x1000, data)), 1);
    EXPECT_EQ(SecondCopy(0x1000, static_cast<uint32_t>(n)), data);
    EXPECT_EQ(SecondCopy(0x1000 + static_cast<uint32_t>(n), 4), Bytes(4, 0xFF));
  }
  // Compressed: an end with the last full step or on a step of its own, and
  // an end inside a step.
  for (const size_t n : {256u, 1024u, 300u}) {
    SCOPED_TRACE("compressed " + std::to_string(n));
    EraseSecondCopy();
    const Bytes data = Seeded(n, static_cast<uint32_t>(n) + 1);
    EXPECT_EQ(Apply(Software(1, 2, 0x20, kr_otap_file::Deflate(data))), 1);
    EXPECT_EQ(SecondCopy(0x20, static_cast<uint32_t>(n)), data);
  }
  // A stream that breaks off, and one of no bytes at all.
  Bytes cut = kr_otap_file::Deflate(Seeded(2000, 5));
  cut.resize(cut.size() / 2);
  EXPECT_EQ(Apply(Software(1, 2, 0, cut)), 0);
  EXPECT_EQ(Apply(Software(1, 2, 0, kr_otap_file::Deflate({}))), 0);
  // Past the end of the copy, or a base that wraps in 32 bits: nothing written.
  EraseSecondCopy();
  EXPECT_EQ(Apply(Software(0, 2, OTAP_TARGET2_SIZE - 50, Seeded(100, 1))), 0);
  EXPECT_EQ(Apply(Software(1, 2, 0xFFFFFFC0u, kr_otap_file::Deflate(Seeded(100, 1)))), 0);
  EXPECT_TRUE(SecondCopy(0, OTAP_TARGET2_SIZE) == Bytes(OTAP_TARGET2_SIZE, 0xFF));
}

TEST_F(UpdateAppliersTest, CopiesResumeWhereTheirProgressFileSays) {
  const Bytes data = Seeded(1024, 77);
  for (const uint8_t method : {0, 1}) {
    SCOPED_TRACE("method " + std::to_string(method));
    EraseSecondCopy();
    // The file says 512 bytes went out before a restart: they are not
    // written again (the erased bytes stay), the rest is.
    otap_test::WriteFile(OTAP_PATCH_STATE_PATH, {0, 0, 2, 0});
    EXPECT_EQ(Apply(Software(method, 2, 0, method == 0 ? data : kr_otap_file::Deflate(data))), 1);
    EXPECT_EQ(SecondCopy(0, 512), Bytes(512, 0xFF));
    EXPECT_EQ(SecondCopy(512, 512), Bytes(data.begin() + 512, data.end()));
  }
}

TEST_F(UpdateAppliersTest, StartRefusals) {
  const Bytes ok = Software(0, 2, 0, Seeded(10, 1));
  EXPECT_EQ(Apply(kr_otap_file::Wrap(0xAB01, 1, {}, Bytes(ok.begin() + 18, ok.end()))), -1);  // type 1
  Bytes record = ok;
  record[18] = 1;  // version
  EXPECT_EQ(Apply(kr_otap_file::Wrap(0xAB01, 0, {}, Bytes(record.begin() + 18, record.end()))), -1);
  EXPECT_EQ(Apply(Software(3, 2, 0, {})), -1);          // method
  EXPECT_EQ(Apply(Software(0, 3, 0, {1, 2, 3})), -1);   // target
  EXPECT_EQ(Apply(kr_otap_file::Wrap(0xAB01, 0, {}, {0, 0, 2})), -1);  // a short record
  Bytes bad_crc = ok;
  bad_crc[2] ^= 1;  // the header check
  EXPECT_EQ(Apply(bad_crc), -1);
  otap_test::StepDone::Reset();
  bool started = false;
  RunOnTask(TASK_FS_CLIENT, [&] { started = otap_ApplyStart("ru/t/none.dat", otap_test::StepDone::RecordBool); });
  EXPECT_FALSE(started);
  // One application at a time.
  otap_test::WriteFile(kFile, Software(0, 2, 0, Seeded(4000, 1)));
  bool second = true;
  RunOnTask(TASK_FS_CLIENT, [&] {
    started = otap_ApplyStart(kFile, otap_test::StepDone::RecordBool);
    second = otap_ApplyStart(kFile, otap_test::StepDone::RecordBool);
  });
  EXPECT_TRUE(started);
  EXPECT_FALSE(second);
  ASSERT_EQ(tk::RunUntil([] { return otap_test::StepDone::Calls() != 0; }, 60'000), KERN_RUN_CONDITION);
  EXPECT_EQ(otap_test::StepDone::Calls(), 1u);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_APPLY_REFUSED));
  // The record as the software update request reads it.
  otap_test::WriteFile(kFile, Software(1, 2, 0x01020304, {9}));
  RunOnTask(TASK_FS_CLIENT, [] {
    FsFile* f = nullptr;
    ASSERT_EQ(fs_Open(&f, kFile), FS_OK);
    OtapFileHeader* h = otap_CheckFileHeader(f);
    ASSERT_NE(h, nullptr);
    OtapMethodRecord* r = otap_MethodRecordRead(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(otap_MethodRecordTarget(r), 2u);
    EXPECT_EQ(r->method, 1u);
    EXPECT_EQ(r->base, 0x01020304u);
    EXPECT_EQ(r->data_offset, OTAP_HEADER_FIXED + 7);
    otap_MethodRecordFree(r);
    EXPECT_EQ(otap_MethodRecordRead(f), nullptr);  // one byte left
    otap_FreeFileHeader(h);
    fs_Close(&f);
  });
}

TEST_F(UpdateAppliersTest, PatchGoldenCases) {
  board_NorPoke(kFirst + 0x1000, "abcdefgh", 8);
  // N = 0 finishes at once: a control stream that is no zlib is never read.
  {
    Bytes patch = {'B', 'Z', 'D', 'I', 'F', 'F', '4', '0'};
    uint8_t n[8];
    for (const int64_t v : {4, 0, 0}) {
      kr_otap_file::EncodeNumber(v, n);
      patch.insert(patch.end(), n, n + 8);
    }
    patch.insert(patch.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(Apply(Software(2, 2, 0, patch)), 1);
  }
  // x = 0 and y = 0 only move the old position, backwards too.
  {
    EraseSecondCopy();
    PatchPlan plan;
    plan.triples.push_back(Triple{2, 0, 6, {1, 1}, {}});
    plan.triples.push_back(Triple{0, 0, -6, {}, {}});
    plan.triples.push_back(Triple{2, 1, 0, {0, 0x10}, {'!'}});
    EXPECT_EQ(Apply(Patch(plan, 0x1000)), 1);
    EXPECT_EQ(SecondCopy(0x1000, 6), Bytes({'b', 'c', 'c', 't', '!', 0xFF}));
  }
  const struct {
    const char* what;
    PatchPlan plan;
    uint32_t base;
  } corrupt[] = {
      {"a triple past N", {{Triple{8, 0, 0, Bytes(8, 0), {}}}, true, false, false, 4, 0, 0}, 0x1000},
      {"y past N", {{Triple{2, 4, 0, Bytes(2, 0), Bytes(4, 0)}}, true, false, false, 4, 0, 0}, 0x1000},
      // The new position is 4: x = -2 would wrap back inside N in 32 bits.
      {"negative x", {{Triple{4, 0, 0, Bytes(4, 0), {}}, Triple{-2, 0, 0, {}, {}}}, true, false, false, 8, 0, 0},
       0x1000},
      {"negative C", {{Triple{1, 0, 0, {0}, {}}}, false, true, false, 0, -1, 0}, 0},
      {"old position before the image", {{Triple{0, 0, -1, {}, {}}, Triple{1, 0, 0, {0}, {}}}, false, false, false, 0, 0, 0},
       0},
      {"short diff", {{Triple{4, 0, 0, Bytes(2, 0), {}}}, false, false, false, 0, 0, 0}, 0},
      // base + position wraps in 32 bits back into the copy.
      {"base past the copy", {{Triple{4, 0, 0, Bytes(4, 0), {}}}, false, false, false, 0, 0, 0}, 0xFFFFFFFEu},
  };
  for (const auto& c : corrupt) {
    SCOPED_TRACE(c.what);
    EraseSecondCopy();
    EXPECT_EQ(Apply(Patch(c.plan, c.base)), 0);
    EXPECT_EQ(SecondCopy(0x1004, 0x10), Bytes(0x10, 0xFF));
  }
  Bytes magic = kr_otap_file::PatchFromPlan(PatchPlan{});
  magic[7] = '1';
  EXPECT_EQ(Apply(Software(2, 2, 0, magic)), 0);
  EXPECT_EQ(Apply(Software(2, 2, 0, {'B', 'Z'})), 0);  // an unreadable head
}

TEST_F(UpdateAppliersTest, PatchOfTheWholeImage) {
  // The first copy is region 8 as the boot left it; the new image changes
  // bytes throughout and its last 64 KiB entirely.
  Bytes old_image(OTAP_TARGET2_SIZE);
  board_NorPeek(kFirst, old_image.data(), OTAP_TARGET2_SIZE);
  Bytes new_image = old_image;
  for (size_t i = 0; i < new_image.size(); i += 97) new_image[i] = static_cast<uint8_t>(new_image[i] + 1 + i % 5);
  const Bytes tail = Seeded(0x10000, 3);
  std::copy(tail.begin(), tail.end(), new_image.end() - 0x10000);
  EXPECT_EQ(Apply(Software(2, 2, 0, kr_otap_file::PatchBetween(old_image, new_image)), 120'000), 1);
  EXPECT_TRUE(SecondCopy(0, OTAP_TARGET2_SIZE) == new_image);
}

TEST_F(UpdateAppliersTest, PatchCutByPowerFailuresEndsAsAnUninterruptedRun) {
  // An 8 KiB region of the image, changed and extended, patched at base 0x8000.
  Bytes old_part(0x2000);
  board_NorPeek(kFirst + 0x8000, old_part.data(), 0x2000);
  Bytes new_part = old_part;
  for (size_t i = 0; i < new_part.size(); i += 3) new_part[i] ^= 0x5A;
  new_part.resize(0x2100, 0x42);  // and 256 bytes inserted
  const Bytes file = Software(2, 2, 0x8000, kr_otap_file::PatchBetween(old_part, new_part));
  EXPECT_EQ(Apply(file), 1);
  const Bytes uninterrupted = SecondCopy(0, 0x50000);
  ASSERT_EQ(SecondCopy(0x8000, 0x2100), new_part);

  // Steps take at least one 1.1 s pace, so a save comes about every 9th
  // step; the cut comes 15 s after the replay (whose end saves at once,
  // being more than 10 s after the start), after the next save.
  EraseSecondCopy();
  otap_test::WriteFile(kFile, file);
  uint32_t boots = 0;
  for (;;) {
    ASSERT_LT(++boots, 20u);
    const uint32_t saved = otap_test::StoredWord(OTAP_PATCH_STATE_PATH);
    otap_test::StepDone::Reset();
      bool started = false;
    RunOnTask(TASK_FS_CLIENT, [&] {
      started = otap_ApplyStart(kFile, otap_test::StepDone::RecordBool);
      otap_test::Pace::Start(kPatchPaceMs);
    });
    ASSERT_TRUE(started);
    // The replayed steps touch no target.
    const uint64_t programs = board_NorProgramCount();
    const uint32_t accesses = otap_PatchView().target_accesses;
    ASSERT_EQ(tk::RunUntil(
                  [saved] {
                    const OtapPatchView v = otap_PatchView();
                    return v.steps >= saved && v.saved_steps >= saved;
                  },
                  120'000),
              KERN_RUN_CONDITION);
    EXPECT_EQ(board_NorProgramCount(), programs) << "boot " << boots << " replaying " << saved << " steps";
    EXPECT_EQ(otap_PatchView().target_accesses, accesses);
    if (tk::RunUntil([] { return otap_test::StepDone::Calls() != 0; }, 15'000) == KERN_RUN_CONDITION) break;
    otap_test::PowerCutAndBoot();
  }
  otap_test::Pace::Stop();
  EXPECT_EQ(otap_test::StepDone::Last(), 1u);
  EXPECT_GE(boots, 4u);
  EXPECT_FALSE(fs_Exists(OTAP_PATCH_STATE_PATH));
  EXPECT_TRUE(SecondCopy(0, 0x50000) == uninterrupted);
}

}  // namespace
