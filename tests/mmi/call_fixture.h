// A booted machine for the call display and the radio enable state: the
// engine's stand-ins and both modules reset, every stand-in call in calls_,
// notifications built as byte images and run through the dispatch on the
// engine task, and the call actions 0x1C15 the PERS task heard.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/engine/notice_machine.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/notification_dispatch.h"
#include "mmi/engine/radio_enable.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/low/backlight.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/ui/ui_taps.h"

using Calls = std::vector<std::string>;

// A notification of `size` bytes to this unit's head (byte 10 the local node).
struct Msg {
  std::vector<uint8_t> bytes;
  Msg(uint16_t id, uint32_t size) : bytes(size, 0) {
    auto* m = reinterpret_cast<TaskMessage*>(bytes.data());
    m->size = static_cast<uint16_t>(size);
    m->id = id;
    bytes[8] = sys_LocalNodeId();
    bytes[10] = sys_LocalNodeId();
  }
  // Payload word n and byte k (from byte 12).
  Msg& Word(uint32_t n, uint32_t v) { return Put32(12 + 4 * n, v); }
  Msg& Byte(uint32_t k, uint8_t v) {
    bytes[12 + k] = v;
    return *this;
  }
  Msg& Put32(uint32_t at, uint32_t v) {
    sys_PutBe32(bytes.data() + at, v);
    return *this;
  }
  Msg& Put16(uint32_t at, uint16_t v) {
    sys_PutBe16(bytes.data() + at, v);
    return *this;
  }
  const TaskMessage* m() const { return reinterpret_cast<const TaskMessage*>(bytes.data()); }
};

// A call frame 0x1C13 (636 bytes) of class `cls`, activity word `activity`,
// call id `id` and handle 1; the rest set by the caller through Frame(...).
struct Frame : Msg {
  Frame(uint32_t cls, uint32_t activity, uint8_t id) : Msg(0x1C13, 636) {
    Field32(32, cls);
    Field32(616, activity);
    Field8(36, id);
    Field16(604, 1);
  }
  Frame& Field32(uint32_t at, uint32_t v) {
    Put32(12 + at, v);
    return *this;
  }
  Frame& Field16(uint32_t at, uint16_t v) {
    Put16(12 + at, v);
    return *this;
  }
  Frame& Field8(uint32_t at, uint8_t v) {
    bytes[12 + at] = v;
    return *this;
  }
  Frame& Flags(uint32_t v) { return Field32(12, v); }
  Frame& Type(uint32_t v) { return Field32(16, v); }
  Frame& Display(uint16_t v) { return Field16(28, v); }
};

// A call indication 0x1C0F (32 bytes).
inline Msg Indication(uint32_t kind, uint32_t code, uint32_t value = 0, uint32_t w = 0) {
  Msg m(0x1C0F, 32);
  m.Word(0, kind).Word(1, code).Word(2, value).Word(3, w);
  return m;
}

class CallFixture : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    Reset();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    ui_TestTaps()->log = nullptr;
    BootedTest::TearDown();
  }
  void Reset() {
    ui_TestTapsReset();
    Engine([] {
      mmi_CallDisplayTestReset();
      mmi_RadioEnableTestReset();
      mmi_UiRequestsTestReset();
      mmi_NoticeMachineTestReset();
      // A started backlight, so that the call's light hold counts.
      mmi_BacklightInit();
      mmi_BacklightStart();
    });
    // The local head as the fixture registered it: kind 0, current.
    SetHeadKind(0, 0);
    if (mmi_CurrentHeadIndex() != 0) Engine([] { mmi_HeadActivate(0); });
    ui_TestTaps()->log = &calls_;
    Clear();
  }
  // Light holds the backlight counts now.
  static uint32_t Holds() { return mmi_BacklightStateGet()->holdCount; }
  void Clear() {
    calls_.clear();
    HeardList().clear();
    tk::ClearLogs();
  }
  static void Engine(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }
  // Runs a notification through the dispatch on the engine task.
  static void Note(const Msg& msg) {
    static const Msg* note;
    note = &msg;
    Engine([] { (void)mmi_OnPersNotification(note->m()); });
  }
  // The call actions 0x1C15 the PERS task heard as (action, call id).
  static std::vector<std::pair<uint32_t, uint8_t>> SentActions() {
    tk::RunFor(20);
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (const Heard& h : HeardOf(TASK_PERS, 0x1C15)) out.emplace_back(sys_GetBe32(h.body.data() + 4), h.body[10]);
    return out;
  }
  static uint8_t CallIdOf(uint32_t slot) { return mmi_CallRecordOf(slot)[36]; }

  Calls calls_;
};
