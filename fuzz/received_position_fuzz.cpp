// Fuzz target of the received position store and the tracked units: the
// user interface's messages 0x1CFA, 0x1CFB and 0x1CFC of any length and
// bytes to the PERS task of a running radio, location texts of any bytes
// with any sender record handed to the store, and the tracked units'
// requests 0x1CFD and text notices 0x2C41. Input: records {u8 kind (0
// 0x1CFA, 1 0x1CFB, 2 0x1CFC, 3 a stored text, 4 0x1CFD, 5 0x2C41), u8
// length n, n bytes}; a message is the head and those bytes, a text record
// is the 20-byte sender and the text. No stop is allowed and nothing may be
// read past a message or a text.
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/units/received_positions.h"
#include "location/units/tracked_units.h"
#include "platform/testkit/machine.h"
#include "platform/testkit/testkit.h"
#include "storage/nv_store.h"

namespace {

std::vector<uint8_t> g_input;
bool g_done;
bool g_value, g_data;

void Records() {
  loc_ReceivedCallbacksSet([](uint32_t) {}, [](uint32_t) { g_data = true; },
                           [](const LocReceivedSender*) { g_value = true; });
  static constexpr uint16_t kIds[3] = {LOC_MSG_VIEW_STATE, LOC_MSG_UNIT_POSITION, LOC_MSG_POSITION_REQUEST};
  size_t at = 0;
  while (at + 2 <= g_input.size()) {
    const uint8_t kind = g_input[at] % 6;
    size_t n = g_input[at + 1];
    at += 2;
    if (n > g_input.size() - at) n = g_input.size() - at;
    const uint8_t* p = g_input.data() + at;
    if (kind >= 4) {
      // Handed to the tracked units as the PERS dispatch hands them.
      std::vector<uint8_t> m(sizeof(TaskMessage) + n);
      *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), kind == 4 ? uint16_t{0x1CFD}
                                                                                              : uint16_t{0x2C41},
                                                   MSG_KIND_PLAIN};
      std::memcpy(m.data() + sizeof(TaskMessage), p, n);
      if (kind == 4) {
        loc_UnitsRequest(reinterpret_cast<TaskMessage*>(m.data()));
      } else {
        loc_UnitTextNotice(reinterpret_cast<TaskMessage*>(m.data()));
      }
    } else if (kind < 3) {
      std::vector<uint8_t> m(sizeof(TaskMessage) + n);
      *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), kIds[kind], MSG_KIND_PLAIN};
      std::memcpy(m.data() + sizeof(TaskMessage), p, n);
      sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
    } else {
      LocReceivedSender sender{};
      std::memcpy(&sender, p, n < sizeof sender ? n : sizeof sender);
      // The text: exactly its bytes and a terminator, as a caller hands it.
      std::vector<char> text(p + (n < sizeof sender ? n : sizeof sender), p + n);
      text.push_back(0);
      loc_ReceivedPositionStore(&sender, text.size() > 1 ? text.data() : nullptr, (n & 1) != 0);
    }
    at += n;
  }
}

void RunInput(const uint8_t* data, size_t size) {
  g_input.assign(data, data + size);
  g_value = g_data = false;
  try {
    static uint8_t before[LOC_RECEIVED_RECORD_BYTES];
    (void)nv_Read(LOC_NV_RECEIVED_POSITION, before, sizeof before);
    const uint32_t shortBefore = tk::LogCount(LOC_LOG_RECEIVED_SHORT);
    const uint32_t unitsShortBefore = tk::LogCount(LOC_LOG_UNITS_SHORT);
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      Records();
      g_done = true;
    });
    if (tk::RunUntil([] { return g_done; }, 1'000) != KERN_RUN_CONDITION)
      fz::Finding("received_position", "input", "the records were not handled");
    tk::RunFor(1'200);  // the messages, the posts they made and the guard
    uint8_t after[LOC_RECEIVED_RECORD_BYTES] = {};
    (void)nv_Read(LOC_NV_RECEIVED_POSITION, after, sizeof after);
    if (std::memcmp(before, after, sizeof after) != 0) fz::Reach("received: position stored");
    if (g_value) fz::Reach("received: unit handed over");
    if (g_data) fz::Reach("received: data call");
    if (tk::LogCount(LOC_LOG_RECEIVED_SHORT) != shortBefore) fz::Reach("received: short message dropped");
    if (tk::LogCount(LOC_LOG_UNITS_SHORT) != unitsShortBefore) fz::Reach("units: short message dropped");
    static uint16_t watched, others;
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      // The whole table less the units not watched.
      others = loc_StoreSection2Count();
      watched = static_cast<uint16_t>(loc_StoreSection1Count() - others);
      g_done = true;
    });
    (void)tk::RunUntil([] { return g_done; }, 1'000);
    if (watched != 0) fz::Reach("units: unit watched");
    if (others != 0) fz::Reach("units: unit heard from");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("received_position", "input", stop);
  }
}

}  // namespace

int kr_FuzzReceivedPosition(const uint8_t* data, size_t size) {
  fz::RunOnCopy("received_position", fz::kRadioRunning, RunInput, data, size);
  return 0;
}
