// A booted machine for the backlight and the user feedback helpers: the
// indication fixture with the raised indications recorded into calls_ ("ind
// on id arg") beside the stand-ins' calls, the backlight's three outputs
// recorded in order ("out A|D|K value"), and codeplug instance 2 built (the
// factory's, or with changed record-0 fields when a test asks).
#pragma once

#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "mmi/low/backlight.h"
#include "storage/nv_store.h"
#include "tests/mmi/indication_fixture.h"

class FeedbackTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    TapIndicationsIntoCalls();
    static std::vector<std::string>* calls;
    calls = &calls_;
    static const BacklightOutputOps ops = {
        [](uint32_t v) { calls->push_back("out A " + std::to_string(v)); },
        [](uint32_t v) { calls->push_back("out D " + std::to_string(v)); },
        [](uint32_t v) { calls->push_back("out K " + std::to_string(v)); },
    };
    mmi_BacklightOutputOpsSet(&ops);
    // The booted test machine has no instance 2 until one is built.
    Codeplug({});
    tk::ClearLogs();
  }
  void TearDown() override {
    Engine([] { mmi_BacklightStop(); });
    mmi_BacklightOutputOpsSet(nullptr);
    IndicationTest::TearDown();
  }

  // Rebuilds codeplug instance 2 with the given (field, value) pairs of
  // record 0 in place of the factory's.
  static void Codeplug(const std::vector<std::pair<uint32_t, uint32_t>>& fields) {
    BuildInstance2([&](FcValue& v) {
      for (const auto& [id, number] : fields)
        if (v.id == id && v.record == 0) v.number = number;
    });
  }

  // A persistent u32 (big-endian) or byte variable; -1 while it reads its default.
  static int64_t Var32(uint16_t index) {
    uint8_t b[4];
    return nv_Read(index, b, sizeof b) ? int64_t{sys_GetBe32(b)} : -1;
  }
  static int64_t Var8(uint16_t index) {
    uint8_t b = 0;
    return nv_Read(index, &b, 1) ? int64_t{b} : -1;
  }
  static void SetVar32(uint16_t index, uint32_t value) {
    Engine([=] {
      uint8_t b[4];
      sys_PutBe32(b, value);
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(index, b, sizeof b);
      nv_EndUpdate(nullptr);
    });
  }
  static void SetVar8(uint16_t index, uint8_t value) {
    Engine([=] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Write(index, &value, 1);
      nv_EndUpdate(nullptr);
    });
  }

  // The calls recorded by fn, run on the engine (the posted records and
  // messages included).
  std::vector<std::string> Record(std::function<void()> fn) {
    Clear();
    Do(std::move(fn));
    return calls_;
  }
};
