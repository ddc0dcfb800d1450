// A started radio on the factory codeplug with conventional channel 0
// selected and listening (StartedRadioTest), the data links fresh, and
// helpers that rebuild codeplug instance 1 with some fields changed, send
// the link messages to the CP task through its routing, read back the 0x0C48
// reports and collect the frames the links deliver to their receive
// call-back.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "calls/datalink/data_link.h"
#include "calls/datalink/link_machine.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/data_activity.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/dsp_sound_gen.h"
#include "tests/cp/started_radio_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/doubles/pers/pers_routing_taps.h"

class DataLinkTest : public StartedRadioTest {
 protected:
  using Bytes = std::vector<uint8_t>;
  using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;
  struct Report {
    uint32_t code;
    uint32_t link;
    uint32_t value;
    bool operator==(const Report&) const = default;
  };

  void SetUp() override {
    StartedRadioTest::SetUp();
    SelectChannelZero();
    Reset();
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) OnCp([] { ResetLink(); });
    StartedRadioTest::TearDown();
  }
  static void Reset() {
    OnCp([] {
      ResetLink();
      cp_DataActivityTestReset();
      dsp_SoundGenTestReset();
    });
    Frames().clear();
    Bodies().clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == LINK_MSG_EVENT) Bodies().emplace_back(body, body + n);
    });
    tk::ClearLogs();
  }

  static void OnCp(std::function<void()> fn, uint64_t ms = 5) {
    RunOnTask(TASK_CP, std::move(fn));
    tk::RunFor(ms);
  }
  // Instance 1 as the factory builds it with (id, record) -> number replaced
  // or added; the links are reset.
  static void Plug(const Rows& rows) {
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
    Reset();
  }
  // The 0x0C48 bodies (from byte 8) heard.
  static std::vector<Bytes>& Bodies() {
    static std::vector<Bytes> v;
    return v;
  }
  static std::vector<Bytes>& Frames() {
    static std::vector<Bytes> v;
    return v;
  }
  static void OnFrame(uint32_t n, const uint8_t* b) { Frames().emplace_back(b, b + n); }

  // The message in b goes to the CP task as a copy, through its routing.
  static void ToCp(const uint8_t* b) {
    OnCp([b] { sys_SendCopy(TASK_CP, reinterpret_cast<const TaskMessage*>(b)); });
  }
  static std::vector<Report> Reports() {
    std::vector<Report> out;
    for (const Bytes& b : Bodies()) {
      out.push_back({sys_GetBe32(b.data()), sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 8)});
    }
    return out;
  }
  static Report TakeLast() {
    const std::vector<Report> r = Reports();
    Bodies().clear();
    return r.empty() ? Report{99, 99, 99} : r.back();
  }
  // 0x184E for the record; the report it brought.
  static Report Create(uint16_t record, uint32_t client = 4, uint32_t receiver = link_ReceiverHandle(OnFrame)) {
    alignas(8) uint8_t b[LINK_CREATE_BYTES];
    linkmsg_PutCreate(b, {record, receiver, client});
    Bodies().clear();
    ToCp(b);
    return TakeLast();
  }
  static void Data(uint32_t link, const Bytes& bytes, uint16_t length) {
    alignas(8) uint8_t b[LINK_DATA_BYTES];
    linkmsg_PutData(b, link, bytes.data(), static_cast<uint16_t>(bytes.size()));
    sys_PutBe16(b + 12, length);
    ToCp(b);
  }
  static void Handle(uint16_t id, uint32_t link) {
    alignas(8) uint8_t b[LINK_HANDLE_BYTES];
    linkmsg_PutHandle(b, id, link);
    ToCp(b);
  }
  static void Control(uint32_t command, uint8_t value, uint32_t link) {
    alignas(8) uint8_t b[LINK_CONTROL_BYTES];
    linkmsg_PutControl(b, {command, value, link});
    ToCp(b);
  }
  // Runs fn with the live link of the handle on the CP task.
  static void WithLink(uint32_t handle, const std::function<void(DataLink*)>& fn, uint64_t ms = 5) {
    OnCp(
        [handle, &fn] {
          DataLink* l = link_Find(handle);
          ASSERT_NE(l, nullptr);
          fn(l);
        },
        ms);
  }
  static uint32_t StateOf(uint32_t handle) {
    uint32_t s = 99;
    WithLink(handle, [&s](DataLink* l) { s = l->state; }, 1);
    return s;
  }
  static uint32_t RingCount(uint32_t handle) {
    uint32_t n = 0;
    WithLink(handle, [&n](DataLink* l) { n = link_RingCount(l); }, 1);
    return n;
  }
  static DataLinkView View() {
    DataLinkView v{};
    OnCp([&v] { v = link_View(); }, 1);
    return v;
  }
};
