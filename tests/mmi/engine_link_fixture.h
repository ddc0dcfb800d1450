// A booted machine with the PERS and UIMMI_ENGINE tasks tapped, for the
// accessory link, the selectors and the small engine modules: messages sent
// to the engine as another unit would send them, the messages each task
// heard since a mark, and codeplug instances rebuilt with a few values
// changed.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "core/node_id.h"
#include "drivers/accessory_keys.h"
#include "platform/board/accessory_key_model.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/low/event_records.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "tests/ui/ui_taps.h"

using Bytes = std::vector<uint8_t>;

// The 0x1D01 state through the engine's own note of the message: clear
// (true) after a 0 in its word at byte 28, set after anything else.
inline void State1D01Set(uint32_t clear) {
  alignas(8) uint8_t b[32] = {};
  auto* m = reinterpret_cast<TaskMessage*>(b);
  m->size = sizeof b;
  m->id = 0x1D01;
  b[31] = clear != 0 ? 0 : 1;
  mmi_Note1D01(m);
}

class EngineLinkTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    ui_TestTapsReset();
    calls_.clear();
    Calls() = &calls_;
    ui_TestTaps()->log = &calls_;
    // Indications as "ind on id arg", in order with the stand-ins' calls.
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION)
        Calls()->push_back("ind " + std::to_string(r.on) + " " + std::to_string(r.value) + " " +
                           std::to_string(r.arg));
    });
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    mmi_EventRecordTap(nullptr);
    ui_TestTaps()->log = nullptr;
    Calls() = nullptr;
    BootedTest::TearDown();
  }

  // Runs fn on the engine with the calls log cleared; returns what it logged.
  std::vector<std::string> CallsOf(std::function<void()> fn) {
    calls_.clear();
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
    return calls_;
  }

  // Runs fn on the engine, then lets the messages it sent arrive; returns
  // the bodies (after the 8-byte head) of what `task` heard with `id`.
  static std::vector<Bytes> Heard(uint32_t task, uint16_t id, std::function<void()> fn = nullptr) {
    HeardList().clear();
    if (fn) RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
    std::vector<Bytes> out;
    for (const ::Heard& h : HeardOf(task, id)) out.push_back(h.body);
    return out;
  }

  // A message of `size` bytes to the engine: the address bytes (sender node
  // and port, receiver node and port), then `payload` from byte 12 on.
  static void ToEngine(uint16_t id, uint32_t size, Bytes payload, uint8_t sender = 0xFF, uint8_t senderPort = 0,
                       uint8_t receiverPort = 0) {
    const uint8_t local = sys_LocalNodeId();
    Bytes body = {sender == 0xFF ? local : sender, senderPort, local, receiverPort};
    body.insert(body.end(), payload.begin(), payload.end());
    body.resize(size - 8, 0);
    SendBytes(TASK_UIMMI_ENGINE, id, body);
  }

  // Rebuilds `instance` as the factory's with the given (id, record 0 value)
  // pairs in place of the factory's.
  static void BuildWith(uint32_t instance, std::initializer_list<std::pair<uint32_t, uint32_t>> changes) {
    static std::vector<FcValue> values;
    static FcInstance inst;
    const FcInstance& base = fc_FactoryInstance(instance);
    values.assign(base.values, base.values + base.valueCount);
    for (const auto& [id, value] : changes) {
      bool found = false;
      for (FcValue& v : values) {
        if (v.id != id || v.record != 0) continue;
        v.number = value;
        found = true;
      }
      ASSERT_TRUE(found) << std::hex << id;
    }
    inst = base;
    inst.values = values.data();
    inst.valueCount = static_cast<uint32_t>(values.size());
    ASSERT_EQ(BuildCodeplugInstance(instance, inst), 0u);
  }

  // What the key driver wrote to the accessory key controller since the last
  // clear: "irq v" (the key interrupt enabled while a call-back is
  // registered), "light v" (level lines, 4 the on line), "switch v".
  static std::vector<std::string> DriverWrites() {
    std::vector<std::string> out;
    for (const auto& [addr, value] : board_AccessoryKeyWrites()) {
      const char* name = addr == ACCKEY_IRQ_ENABLE ? "irq " : addr == ACCKEY_LIGHT ? "light " : "switch ";
      out.push_back(name + std::to_string(value));
    }
    return out;
  }

  static std::vector<std::string>*& Calls() {
    static std::vector<std::string>* calls;
    return calls;
  }
  std::vector<std::string> calls_;
};

// Big-endian bytes of a u32 / u16.
inline Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
// The engine's copy of the notice flags record (0x1D13) with only the byte
// at `at` set (0: all clear). UIMMI_ENGINE task.
inline void Notice1D13(uint32_t at) {
  alignas(TaskMessage) uint8_t record[MMI_RECORD_1D13_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(record);
  m->size = MMI_RECORD_1D13_SIZE;
  m->id = 0x1D13;
  if (at >= sizeof(TaskMessage) && at < MMI_RECORD_1D13_SIZE) record[at] = 1;
  mmi_OnNotify1D13(m);
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
