// Fuzz target of the MMI engine's inputs from other units: notifications of
// the 0x1C00 class (any length, addressed to this unit's head), relayed keys
// (0x1CA5), key codes, key overrides, key timers, keypad indices and dump
// commands, to the UIMMI_ENGINE task of a radio booted with its factory
// codeplug. Every stop is a finding, except the dump's two test commands
// (5 and 6), which stop the radio by design and are left out.
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "mmi/engine/dump_service.h"
#include "mmi/low/key_input.h"
#include "mmi/ui_tasks.h"
#include "ui/ui_engine_standins.h"

namespace {

constexpr size_t kBodyMax = 600;
constexpr uint16_t kKeyIds[] = {MSG_ID_KEY_CODE, MSG_ID_KEY_OVERRIDE, MSG_ID_KEY_TIMER, MSG_ID_KEYPAD_INDEX};

bool g_key_event;

// Records: u16 id, u16 length, the body (bytes from 8 on). An id of the
// 0x8000 class picks one of the key messages; any other id is taken into
// 0x1C00..0x1DFF. Byte 10 (the receiver node) is this unit's.
void RunMessages(const uint8_t* data, size_t size) {
  g_key_event = false;
  mmi_EngineMessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == MSG_ID_MMI_EVENT) g_key_event = true;
  });
  ui_EngineStandinsTestReset();
  try {
    size_t at = 0;
    while (at + 4 <= size) {
      uint16_t id = sys_GetBe16(data + at);
      size_t length = sys_GetBe16(data + at + 2) % (kBodyMax + 1);
      at += 4;
      if (length > size - at) length = size - at;
      id = (id & 0x8000) != 0 ? kKeyIds[id % 4] : static_cast<uint16_t>(0x1C00 + id % 0x200);
      std::vector<uint8_t> buf(8 + length, 0);
      std::memcpy(buf.data() + 8, data + at, length);
      at += length;
      if (buf.size() > 10) buf[10] = sys_LocalNodeId();
      if (id == MSG_ID_DUMP_COMMAND && buf.size() >= 16) {
        const uint32_t command = sys_GetBe32(buf.data() + 12);
        if (command == 5 || command == 6) continue;
      }
      auto* m = reinterpret_cast<TaskMessage*>(buf.data());
      m->size = static_cast<uint16_t>(buf.size());
      m->id = id;
      m->kind = 0;
      sys_SendCopy(TASK_UIMMI_ENGINE, m);
      tk::RunFor(20);
    }
    tk::RunFor(1'000);  // key timers, dump chunks
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("mmi_messages", "messages", stop);
  }
  mmi_EngineMessageTap(nullptr);
  if (g_key_event) fz::Reach("mmi: key event");
  for (const std::string& call : ui_EngineFake()->calls) {
    if (call.rfind("ui_EventDeliver", 0) == 0) {
      fz::Reach("mmi: notification delivered");
      break;
    }
  }
}

}  // namespace

int kr_FuzzMmiMessages(const uint8_t* data, size_t size) {
  fz::RunOnCopy("mmi_messages", fz::kBootedWithCodeplug, RunMessages, data, size);
  return 0;
}
