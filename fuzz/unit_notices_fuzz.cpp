// Fuzz target of the message notices: unit service events 0x1C42 of any
// length and content (kinds, numbers, text and name lengths, sender ids),
// addressed to this unit's head, handed to the screens' notice handling of
// a radio booted with its factory codeplug whose engine has had its
// start-up reports, then the reminder and repeat timers run out. Every stop
// is a finding.
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "ui/dialogs/output_notices.h"

namespace {

constexpr size_t kBodyMax = UI_NOTICE_BYTES + 40 - 8;

// Records: u16 length, the body (bytes from 8 on). Byte 10 (the addressed
// head's node) is this unit's.
void RunRecords(const uint8_t* data, size_t size) {
  try {
    fz::EngineReportsSend();
    tk::RunFor(20);
    size_t at = 0;
    while (at + 2 <= size) {
      size_t length = sys_GetBe16(data + at) % (kBodyMax + 1);
      at += 2;
      if (length > size - at) length = size - at;
      static std::vector<uint8_t> buf;
      buf.assign(8 + length, 0);
      std::memcpy(buf.data() + 8, data + at, length);
      at += length;
      if (buf.size() > 10) buf[10] = sys_LocalNodeId();
      auto* m = reinterpret_cast<TaskMessage*>(buf.data());
      m->size = static_cast<uint16_t>(buf.size());
      m->id = UI_MSG_UNIT_EVENT;
      static bool stored;
      static bool kept;
      sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) {
        ui_MessageNoticeShow(nullptr, reinterpret_cast<const TaskMessage*>(buf.data()));
        stored = ui_NoticeStoredKind() != 0;
        const HeadState* s = mmi_HeadStateCurrent();
        kept = s != nullptr && s->scratchText2[0] != '\0';
        ui_NoticeTimerStart(1);
        ui_NoticeRepeatTimerStart();
      });
      tk::RunFor(20);
      if (stored) fz::Reach("notice: stored");
      if (kept) fz::Reach("notice: head text kept");
    }
    tk::RunFor(UI_NOTICE_REPEAT_MS + 100);
    sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) { ui_AlertAcknowledge(); });
    tk::RunFor(20);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("unit_notices", "records", stop);
  }
}

}  // namespace

int kr_FuzzUnitNotices(const uint8_t* data, size_t size) {
  fz::RunOnCopy("unit_notices", fz::kBootedWithCodeplug, RunRecords, data, size);
  return 0;
}
