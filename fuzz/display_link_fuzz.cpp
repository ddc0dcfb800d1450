// Fuzz target of the remote display link's inputs from a linked head: the
// geometry query 0x1CB1 and report 0x1CB2, the frame chunks 0x1CB3 (their
// numbers, counts, lengths and coded data), the display controls 0x1CB4 and
// their replies 0x1CB5, of any length up to a whole chunk message, to the
// UIMMI_ENGINE task of a radio booted with its factory codeplug whose engine
// has had its start-up reports (mode 4, the local head registered) and whose
// receiving link has its buffers and an output buffer. Every stop is a
// finding.
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "mmi/engine/display_link.h"

namespace {

constexpr size_t kBodyMax = MMI_DISPLAY_FRAME_SIZE - 8;
constexpr uint32_t kOutputBytes = 8 * 128;  // this board's display frame

uint8_t g_output[kOutputBytes];

// Records: u16 selector, u16 length, the body (bytes from 8 on). Selector
// mod 5 picks 0x1CB1..0x1CB5. Byte 10 (the receiver node) is this unit's.
void RunRecords(const uint8_t* data, size_t size) {
  try {
    fz::EngineReportsSend();
    sys_PostCallNoArgs(TASK_UIMMI_ENGINE, [](void*) {
      mmi_MirrorBuffersAlloc();
      mmi_MirrorOutputSet(g_output);
    });
    tk::RunFor(20);
    const uint32_t dropped = mmi_MirrorEngineLink()->dropped;
    bool decoded = false;
    size_t at = 0;
    while (at + 4 <= size) {
      const uint16_t selector = sys_GetBe16(data + at);
      size_t length = sys_GetBe16(data + at + 2) % (kBodyMax + 1);
      at += 4;
      if (length > size - at) length = size - at;
      std::vector<uint8_t> buf(8 + length, 0);
      std::memcpy(buf.data() + 8, data + at, length);
      at += length;
      if (buf.size() > 10) buf[10] = sys_LocalNodeId();
      auto* m = reinterpret_cast<TaskMessage*>(buf.data());
      m->size = static_cast<uint16_t>(buf.size());
      m->id = static_cast<uint16_t>(MSG_ID_DISPLAY_QUERY + selector % 5);
      m->kind = 0;
      const bool wasReceived = mmi_MirrorFrameReceived();
      sys_SendCopy(TASK_UIMMI_ENGINE, m);
      tk::RunFor(20);
      if (mmi_MirrorFrameReceived() && !wasReceived) decoded = true;
    }
    tk::RunFor(MMI_DISPLAY_REFRESH_MS + 100);  // the refresh timer
    if (decoded) fz::Reach("display: frame decoded");
    if (mmi_MirrorEngineLink()->dropped != dropped) fz::Reach("display: chunk dropped");
    if (mmi_DisplayRemote()) fz::Reach("display: head geometry taken");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("display_link", "records", stop);
  }
}

}  // namespace

int kr_FuzzDisplayLink(const uint8_t* data, size_t size) {
  fz::RunOnCopy("display_link", fz::kBootedWithCodeplug, RunRecords, data, size);
  return 0;
}
