// A booted machine whose PERS task and UIMMI_ENGINE task are tapped: every
// message either handler receives is recorded in one list, in the order the
// handlers saw them, with its time on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "core/node_id.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/ui_tasks.h"
#include "pers/core/pers_routing.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_fixture.h"

struct Heard {
  uint32_t task;
  uint16_t id;
  uint64_t ms;
  std::vector<uint8_t> body;  // after the 8-byte head
};

inline std::vector<Heard>& HeardList() {
  static std::vector<Heard> heard;
  return heard;
}

inline void TapBoth() {
  HeardList().clear();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    HeardList().push_back({TASK_PERS, id, kern_Now() / KERN_COUNTS_PER_MS, {b, b + n}});
  });
  mmi_EngineMessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    HeardList().push_back({TASK_UIMMI_ENGINE, id, kern_Now() / KERN_COUNTS_PER_MS, {b, b + n}});
  });
}

inline void UntapBoth() {
  pers_MessageTap(nullptr);
  mmi_EngineMessageTap(nullptr);
}

// The heard messages of one task with one id.
inline std::vector<Heard> HeardOf(uint32_t task, uint16_t id) {
  std::vector<Heard> out;
  for (const Heard& h : HeardList())
    if (h.task == task && h.id == id) out.push_back(h);
  return out;
}

// A message of the given size, id and body bytes (from byte 8 on), copied to a task.
inline void SendBytes(uint32_t task, uint16_t id, std::vector<uint8_t> body) {
  std::vector<uint8_t> buf(8 + body.size());
  auto* m = reinterpret_cast<TaskMessage*>(buf.data());
  m->size = static_cast<uint16_t>(buf.size());
  m->id = id;
  m->kind = 0;
  std::memcpy(buf.data() + 8, body.data(), body.size());
  sys_SendCopy(task, m);
}

// Builds codeplug instance index into the running radio: the factory's
// values, each passed through change first.
inline void BuildChangedInstance(uint8_t index, const std::function<void(FcValue&)>& change) {
  static std::vector<FcValue> values;
  static FcInstance built;
  built = fc_FactoryInstance(index);
  values.assign(built.values, built.values + built.valueCount);
  for (FcValue& v : values) change(v);
  built.values = values.data();
  built.valueCount = static_cast<uint32_t>(values.size());
  ASSERT_EQ(BuildCodeplugInstance(index, built), 0u);
}

// Builds codeplug instance 1 with the factory's values and these zone keys
// (0x10700, 1-based) for zone-channel entries 0, 1 and 2: a head whose
// channel report named entry e has the channel index zones[e] - 1.
inline void BuildEntryZones(const std::array<uint16_t, 3>& zones) {
  static std::array<uint16_t, 3> keys;
  keys = zones;
  BuildChangedInstance(1, [](FcValue& v) {
    if (v.id == 0x10700 && v.record < keys.size()) v.number = keys[v.record];
  });
}

// Builds codeplug instance 2 into the running radio with the factory's
// values and these UI texts (field 0x25A00 by text id) in place of the
// factory's texts of the same ids.
inline void BuildUiTexts(const std::vector<std::pair<uint16_t, std::string>>& texts) {
  static std::deque<std::string> keep;  // the values point into these
  static std::vector<FcValue> values;
  static FcInstance built;
  keep.clear();
  built = fc_FactoryInstance(2);
  values.clear();
  for (uint32_t i = 0; i < built.valueCount; i++) {
    const FcValue& v = built.values[i];
    bool replaced = false;
    for (const auto& [id, text] : texts) replaced = replaced || (v.id == 0x25A00 && v.record == id);
    if (!replaced) values.push_back(v);
  }
  for (const auto& [id, text] : texts) {
    keep.push_back(text);
    values.push_back({0x25A00, id, 0, keep.back().c_str(), nullptr, 0});
  }
  built.values = values.data();
  built.valueCount = static_cast<uint32_t>(values.size());
  ASSERT_EQ(BuildCodeplugInstance(2, built), 0u);
}

// Registers a control head the way the radio does: the start-up report
// 0x1C6A handed to the UIMMI_ENGINE task's handler on that task, addressed
// from and to the head's node (kind code at 12, multi-head flag at 32). A
// kind code of 0..2 takes an engine still in mode 0 to mode 2. Without the
// settings instance (a machine booted without a codeplug, which the radio's
// codeplug check never lets reach the start-up screen) the engine is put in
// mode 2 as it stands: the start-up screen's opening needs that instance.
inline void RegisterHead(uint8_t node, uint32_t kindCode, uint8_t multiHeadFlag = 1) {
  if (mmi_EngineMode() == MMI_MODE_INITIAL && kindCode <= 2 && !db_IsInstanceOpen(2)) {
    mmi_EngineModeStore(MMI_MODE_STARTUP_SCREEN);
  }
  static std::vector<uint8_t> buf;
  buf.assign(36, 0);
  auto* m = reinterpret_cast<TaskMessage*>(buf.data());
  m->size = 36;
  m->id = 0x1C6A;
  buf[8] = node;
  buf[9] = 8;
  buf[10] = node;
  sys_PutBe32(buf.data() + 12, kindCode);
  sys_PutBe32(buf.data() + 16, 2);  // reduced state: none
  buf[32] = multiHeadFlag;
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeMessage(reinterpret_cast<TaskMessage*>(buf.data())); });
}

// The local unit's head as a default start registers it (kind code 2, the
// full user interface), unless the start already did.
inline void RegisterLocalHead() {
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(sys_LocalNodeId(), &slot)) RegisterHead(sys_LocalNodeId(), 2);
}

// The local head registered and the engine in mode 4 (start of operation),
// whose message operation serves the engine modules' messages, as a radio
// that has started.
inline void LocalHeadOperating() {
  RegisterLocalHead();
  mmi_EngineModeStore(MMI_MODE_START_OPERATION);
}

// The state record of a registered head (kinds 0..2) for a test to set.
inline HeadState& HeadRecordOf(uint8_t slot) {
  static HeadState none;
  HeadState* s = mmi_HeadStateOf(slot);
  EXPECT_NE(s, nullptr) << "slot " << static_cast<int>(slot) << " holds no state record";
  return s != nullptr ? *s : none;
}
inline HeadState& CurrentHeadRecord() { return HeadRecordOf(mmi_CurrentHeadIndex()); }

// Gives a registered head another kind (a kind no kind code maps to, say).
inline void SetHeadKind(uint8_t slot, uint32_t kind) { mmi_HeadRecord(slot)->kind = kind; }
