// A booted machine whose PERS start-up was skipped (mode 0, hub mode 0), for
// the hub's tests: the calls of the stand-ins the hub reaches in one log, the
// PERS and UILOW messages heard, a way to run the hub on a message, and a
// codeplug instance 1 whose text fields of the identity and channel queries
// are declared as texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "tests/doubles/call_record.h"
#include "location/loc_pers_reporting.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_list_service.h"
#include "pers/core/pers_routing.h"
#include "pers/core/sys_messages.h"
#include "pers/pers_post.h"
#include "pers/pers_task_services.h"
#include "pers/services/pers_channel_info.h"
#include "pers/services/alert_outputs.h"
#include "pers/services/io_functions.h"
#include "tests/doubles/pers/alerts_message_tap.h"
#include "tests/doubles/pers/engine_copy_tap.h"
#include "tests/doubles/pers/io_function_taps.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/doubles/pers/sup_entry_log.h"
#include "tests/doubles/pers/sys_message_tap.h"
#include "tests/doubles/ui/list_slots_tap.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_pers_services.h"
#include "ui/lists/zone_lists.h"

class HubTest : public tk::MachineTest {
 protected:
  using Bytes = std::vector<uint8_t>;
  struct Heard {
    uint16_t id;
    Bytes body;  // after the 8-byte head
  };

  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
    Pers().clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { Pers().push_back({id, {b, b + n}}); });
    LogStandins();
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    pers_EngineCopyTap(nullptr);
    ui_ListSlotsEventTap(nullptr);
    pers_SetPostTap(nullptr);
    pers_IndexedOpDispatchTap(nullptr);
    pers_SysMessageTap(nullptr);
    pers_AlertsMessageTap(nullptr);
    tk::MachineTest::TearDown();
  }

  static std::vector<Heard>& Pers() {
    static std::vector<Heard> v;
    return v;
  }
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> v;
    return v;
  }
  // The logged calls of one stand-in (their text starts with name).
  static std::vector<std::string> CallsOf(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& c : Calls())
      if (c.rfind(name + " ", 0) == 0 || c == name) out.push_back(c);
    return out;
  }
  static void LogStandins() {
    Calls().clear();
    scp_tap::Taps()->log = &Calls();
    SupEntryLogInto(&Calls());
    // The system messages and the alert outputs are built: the hub's step
    // order shows through their taps.
    pers_SysMessageTap([](const TaskMessage* m) { Calls().push_back("pers_SysMessage " + tk_MessageIdShort(m)); });
    pers_AlertsMessageTap([](const TaskMessage* m) { Calls().push_back("pers_AlertsOnMessage " + tk_MessageIdShort(m)); });
    // The hub's steps that are built record what they send in the same log:
    // the copy for the MMI engine and the list open's reply.
    pers_EngineCopyTap([](const TaskMessage* m) { Calls().push_back("engine copy " + tk_MessageIdShort(m)); });
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id == LIST_MSG_OPEN_REPLY) Calls().push_back("list open reply " + tk_MessageIdShort(m));
    });
    pers_IndexedOpDispatchTap([](const TaskMessage* m) { Calls().push_back("pers_IndexedOpDispatch " + tk_MessageIdShort(m)); });
    // The events offered to the open lists.
    ui_ListSlotsEventTap([](const TaskMessage* m) {
      Calls().push_back("ui_ListSlotsOnEvent " + tk_MessageIdShort(m) + " " + std::to_string(m->size));
    });
  }

  // A message: id, size, the requester (node, port) at 8 and 9, then words
  // and bytes at their offsets.
  struct Msg {
    uint16_t id;
    uint16_t size = 32;
    std::vector<std::pair<uint32_t, uint32_t>> words = {};
    std::vector<std::pair<uint32_t, uint8_t>> bytes = {};
    uint8_t node = 9;
    uint8_t port = 2;
  };
  static Bytes Build(const Msg& m) {
    // The buffer holds every field given; the size field may say less (a
    // short message).
    size_t room = m.size < 12 ? 12 : m.size;
    for (const auto& w : m.words) room = std::max<size_t>(room, w.first + 4);
    for (const auto& b : m.bytes) room = std::max<size_t>(room, b.first + 1);
    Bytes b(room, 0);
    *reinterpret_cast<TaskMessage*>(b.data()) = {m.size, m.id, 0};
    b[8] = m.node;
    b[9] = m.port;
    for (const auto& [at, v] : m.words) sys_PutBe32(b.data() + at, v);
    for (const auto& [at, v] : m.bytes) b[at] = v;
    return b;
  }
  // Runs the hub on the message on the PERS task, then lets what it posted
  // arrive. The replies it posted take the hub's road in their turn: the
  // calls of the hub's own run are kept apart (HubCalls).
  static void Hub(const Msg& m, uint32_t flag = 0) {
    static Bytes b;
    static uint32_t f;
    b = Build(m);
    f = flag;
    RunOnTask(TASK_PERS, [] {
      pers_Hub(reinterpret_cast<TaskMessage*>(b.data()), f);
      HubCallCount() = Calls().size();
    });
    tk::RunFor(20);
  }
  static size_t& HubCallCount() {
    static size_t n;
    return n;
  }
  static std::vector<std::string> HubCalls() {
    const auto& c = Calls();
    return {c.begin(), c.begin() + static_cast<std::ptrdiff_t>(std::min(HubCallCount(), c.size()))};
  }
  static void SetHubMode(uint32_t mode) {
    static uint32_t v;
    v = mode;
    RunOnTask(TASK_PERS, [] { pers_HubModeSet(v); });
  }
  static std::vector<Heard> HeardOf(uint16_t id) {
    std::vector<Heard> out;
    for (const auto& h : Pers())
      if (h.id == id) out.push_back(h);
    return out;
  }

  // ---- Codeplug ---------------------------------------------------------------------

  using Format = FcFieldRun;  // {1, width, prefix, count}
  // Instance 1 of the factory schema with fields re-declared (field id ->
  // format) and values added or replaced (numbers and texts).
  struct Text {
    uint32_t id;
    uint16_t record;
    const char* text;
  };
  struct Number {
    uint32_t id;
    uint16_t record;
    uint32_t value;
  };
  // Tables in `records` (instance 1 table -> records) are grown to that many.
  static const FcInstance& Plugged(const std::vector<std::pair<uint32_t, Format>>& formats,
                                   const std::vector<Number>& numbers, const std::vector<Text>& texts,
                                   const std::vector<std::pair<uint8_t, uint16_t>>& records = {}) {
    static FcInstance one;
    static std::vector<FcTable> tables;
    static std::vector<std::vector<FcFieldRun>> runs;
    static std::vector<FcValue> values;
    one = fc_FactoryInstance(1);
    tables.assign(one.tables, one.tables + one.tableCount);
    runs.clear();
    runs.reserve(tables.size());
    for (FcTable& t : tables) {
      for (const auto& [table, count] : records)
        if (table == t.table) t.records = count;
      // The table's fields one by one, then the re-declared ones, then runs again.
      std::vector<FcFieldRun> fields;
      for (uint8_t r = 0; r < t.runCount; ++r)
        for (uint8_t i = 0; i < t.runs[r].fields; ++i) fields.push_back({1, t.runs[r].width, t.runs[r].prefix, t.runs[r].count});
      bool changed = false;
      for (const auto& [id, f] : formats) {
        if ((id >> 8 & 0xFF) != t.table || (id >> 16) != 1) continue;
        const uint8_t field = id & 0xFF;
        while (fields.size() <= field) fields.push_back({1, 1, 0, 1});
        fields[field] = f;
        changed = true;
      }
      if (!changed) {
        runs.emplace_back();
        continue;
      }
      std::vector<FcFieldRun> packed;
      for (const FcFieldRun& f : fields) {
        FcFieldRun* last = packed.empty() ? nullptr : &packed.back();
        if (last != nullptr && last->width == f.width && last->prefix == f.prefix && last->count == f.count &&
            last->fields < 255) {
          ++last->fields;
        } else {
          packed.push_back(f);
        }
      }
      runs.push_back(packed);
      t.runs = runs.back().data();
      t.runCount = static_cast<uint8_t>(packed.size());
      if (t.fieldCount < fields.size()) t.fieldCount = static_cast<uint8_t>(fields.size());
    }
    values.assign(one.values, one.values + one.valueCount);
    auto put = [](const FcValue& v) {
      for (FcValue& old : values) {
        if (old.id == v.id && old.record == v.record) {
          old = v;
          return;
        }
      }
      values.push_back(v);
    };
    for (const Number& n : numbers) put({n.id, n.record, n.value, nullptr, nullptr, 0});
    for (const Text& t : texts) put({t.id, t.record, 0, t.text, nullptr, 0});
    one.tables = tables.data();
    one.values = values.data();
    one.valueCount = static_cast<uint32_t>(values.size());
    return one;
  }
  static void Plug(const std::vector<std::pair<uint32_t, Format>>& formats, const std::vector<Number>& numbers,
                   const std::vector<Text>& texts) {
    const FcInstance& one = Plugged(formats, numbers, texts);
    ASSERT_EQ(BuildCodeplugInstance(1, one), 0u);
    tk::ClearLogs();
  }
};
