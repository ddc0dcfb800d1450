// A booted machine for the indications, lamps and notices: the PERS and
// UIMMI_ENGINE tasks tapped, the engine's stand-ins and the indication
// modules reset (the refresh running again from its start), and the notices
// 0x1CA0, reports 0x1CE6 and other messages the engine sent readable.
#pragma once

#include <tuple>
#include <vector>

#include "drivers/leds.h"
#include "mmi/engine/indication_map.h"
#include "storage/factory_codeplug.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/preview.h"
#include "mmi/engine/status_indications.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/low/indications.h"
#include "platform/board/shared_part_model.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/ui/ui_taps.h"

// category, type, value1, value2, forced
using HeardNotice = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

class IndicationTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    mmi_IndicationMapTestReset();
    Engine([] {
      mmi_IndicationsTestReset();
      mmi_EventRecordsTestReset();
      mmi_FunctionLightsTestReset();
      mmi_StatusIndicationsTestReset();
      mmi_IndicationInit();
      mmi_PreviewTestReset();  // the heads' live channel notifications
    });
    ui_TestTapsReset();
    calls_.clear();
    ui_TestTaps()->log = &calls_;
    TapBoth();
    tk::ClearLogs();
  }
  void TearDown() override {
    mmi_IndicationMapTestReset();
    mmi_EventRecordTap(nullptr);
    UntapBoth();
    ui_TestTaps()->log = nullptr;
    BootedTest::TearDown();
  }

  // Records indications into calls_ as the stand-ins' call text: "ind on id
  // arg" (until the tear-down takes the tap away).
  void TapIndicationsIntoCalls() {
    static std::vector<std::string>* calls;
    calls = &calls_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION)
        calls->push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value) + " " + std::to_string(r.arg));
    });
  }

  static void Engine(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }
  // Runs on the engine task, then lets the posted records and messages run.
  static void Do(std::function<void()> fn) {
    Engine(std::move(fn));
    tk::RunFor(20);
  }
  void Clear() {
    HeardList().clear();
    calls_.clear();
    tk::ClearLogs();
  }

  static std::vector<HeardNotice> Notices() {
    std::vector<HeardNotice> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_UI_NOTICE)) {
      EXPECT_EQ(h.body.size(), UI_NOTICE_SIZE - 8);
      const uint8_t* b = h.body.data();
      out.emplace_back(sys_GetBe32(b + 4), sys_GetBe32(b + 8), sys_GetBe16(b + 12), sys_GetBe16(b + 14),
                       sys_GetBe32(b + 16));
    }
    return out;
  }
  static HeardNotice On(uint32_t id) { return {1, 0, id, 0xFFFF, 0}; }
  static HeardNotice Off(uint32_t id) { return {1, 0, id, 0xFFFF, 1}; }

  // Indicator reports 0x1CE6: (channel, value).
  static std::vector<std::pair<uint32_t, uint32_t>> Reports() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_MEASURE_ANSWER)) {
      const uint8_t* b = h.body.data();
      EXPECT_EQ(sys_GetBe32(b + 4), 9u);
      EXPECT_EQ(sys_GetBe32(b + 16), 0u);
      out.emplace_back(sys_GetBe32(b + 8), sys_GetBe32(b + 12));
    }
    return out;
  }

  // Indicator settings records of codeplug instance 2 (the others as the
  // factory has them: channel 7, no light), built into the running radio.
  struct Setting {
    uint16_t record;
    uint32_t pattern, duration, channel;
  };
  static void Settings(const std::vector<Setting>& rows) {
    BuildInstance2([&](FcValue& v) {
      for (const Setting& s : rows) {
        if (v.record != s.record) continue;
        if (v.id == MMI_FIELD_PATTERN) v.number = s.pattern;
        if (v.id == MMI_FIELD_DURATION) v.number = s.duration;
        if (v.id == MMI_FIELD_CHANNEL) v.number = s.channel;
      }
    });
  }
  // Builds codeplug instance 2 into the running radio: the factory's values,
  // each passed through change first.
  static void BuildInstance2(const std::function<void(FcValue&)>& change) { BuildChangedInstance(2, change); }
  static std::vector<uint32_t> Listed(uint32_t channel) {
    uint32_t ids[8] = {};
    const uint32_t n = mmi_IndicatorListIds(channel, ids, 8);
    return {ids, ids + n};
  }
  static bool Lamp8Lit() { return (board_ExpanderOutput(2) & 0x8) != 0; }
  static bool Lamp7Lit() { return (board_ExpanderOutput(0) & 0x8) != 0; }

  std::vector<std::string> calls_;  // the stand-ins' calls, in order
};
