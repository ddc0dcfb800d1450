#include "mmi/engine/dump_service.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "platform/hal/hal.h"
#include "storage/error_dump_file.h"

namespace {

constexpr uint32_t kCommandSize = 16;

struct State {
  uint8_t node;
  uint8_t port;
  uint32_t offset;
  bool sending;
  bool erasing;
  SwStartCount run;  // bumped at each transfer start: a posted step of an earlier one is dropped
  SwTimer* timer;
};

State g;

void Fill(uint8_t* p, uint8_t node, uint8_t port, uint8_t last, uint32_t length) {
  auto* m = reinterpret_cast<TaskMessage*>(p);
  m->size = DUMP_REPLY_SIZE;
  m->id = MSG_ID_DUMP_REPLY;
  m->kind = MSG_KIND_HEAP_BUILT;
  p[8] = node;
  p[9] = port;
  p[10] = sys_LocalNodeId();
  p[11] = 0;
  p[12] = last;
  sys_PutBe16(p + 14, static_cast<uint16_t>(length));
}

void Step(void* args) {
  if (sys_StartCountCurrent(&g.run, *static_cast<const uint32_t*>(args))) mmi_DumpSendNext();
}

void PostStep() {
  auto* run = static_cast<uint32_t*>(sys_PostCall(TASK_UIMMI_ENGINE, Step, sizeof(uint32_t)));
  *run = sys_StartCountNow(&g.run);
  sys_PostCommit(TASK_UIMMI_ENGINE);
}

// Timer context: the next step is the engine's.
void TimerFired() { PostStep(); }

void EraseDone() { g.erasing = false; }

// Commands 5 and 6 stop the radio on purpose. Any linked unit or host can
// send 0x1CF0, so outside the bench modes (test, service) they would let a
// peer restart the radio at will, mid-call and again after every restart.
bool StopCommandsAllowed() {
  const uint32_t mode = pers_GetMode();
  return mode == PERS_MODE_TEST || mode == PERS_MODE_SERVICE;
}

[[noreturn]] __attribute__((noinline)) void Trap() {
  KernTrapFrame frame{};
  frame.tt = DUMP_TRAP_TYPE;
  frame.pc = hal_CodeAddr32(reinterpret_cast<const void*>(&Trap));
  kern_RaiseTrap(SYS_CRASH_TRAP_FIRST, &frame);
  // The crash trap handler does not come back.
  SYS_FATAL(DUMP_TRAP_TYPE, 0);
}

}  // namespace

void mmi_DumpTestReset() { g = State{}; }
bool mmi_DumpEraseBusy() { return g.erasing; }

void mmi_PostDumpReply(uint8_t node, uint8_t port, const char* text) {
  auto* p = static_cast<uint8_t*>(sys_Malloc(DUMP_REPLY_SIZE));
  std::memset(p, 0, DUMP_REPLY_SIZE);
  const size_t n = sys_StrlCpy(reinterpret_cast<char*>(p + 16), text, DUMP_TEXT_MAX);
  Fill(p, node, port, 1, static_cast<uint32_t>(n < DUMP_TEXT_MAX ? n : DUMP_TEXT_MAX - 1));
  sys_SendMessage(TASK_PERS, MSG_ID_DUMP_REPLY, reinterpret_cast<TaskMessage*>(p));
}

void mmi_DumpSendNext() {
  SwTimer* timer = sys_TimerEnsureFn(&g.timer, TimerFired);
  if (!g.erasing) {
    alignas(8) uint8_t p[DUMP_REPLY_SIZE] = {};
    const uint32_t length = log_ErrorDumpRead(reinterpret_cast<char*>(p + 16), g.offset, DUMP_TEXT_MAX);
    const uint8_t last = length < DUMP_LAST_BELOW ? 1 : 0;
    Fill(p, g.node, g.port, last, length);
    sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(p));
    if (last != 0) {
      sys_TimerDelete(&g.timer);
      g.sending = false;
      return;
    }
    g.offset += length;
  }
  sys_TimerStart(timer, DUMP_INTERVAL_MS);
}

void mmi_OnDumpCommand(const TaskMessage* m) {
  if (!pers_MessageHas(m, kCommandSize)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint8_t node = p[10];
  const uint8_t port = p[11];
  const uint32_t command = sys_GetBe32(p + 12);
  switch (command) {
    case 0:
      // A start during a transfer starts it again for the new requester.
      sys_TimerStopIfActive(g.timer);
      g.node = node;
      g.port = port;
      g.offset = 0;
      g.sending = true;
      sys_StartCountBump(&g.run);
      PostStep();
      return;
    case 1:
      g.erasing = true;
      log_ErrorDumpErase(EraseDone);
      log_Format();
      return;
    case 2:
    case 3:
    case 4:
      mmi_PostDumpReply(node, port, "Unimplemented");
      return;
    case 5:
    case 6:
      if (!StopCommandsAllowed()) {
        log_Error(DUMP_LOG_STOP_REFUSED, HAL_CALLER(), command, static_cast<uint32_t>(node) << 8 | port);
        mmi_PostDumpReply(node, port, DUMP_TEXT_STOP_REFUSED);
        return;
      }
      if (command == 5) Trap();
      SYS_FATAL(DUMP_STOP_INFO, 0);
    case 7:
      log_Error(DUMP_LOG_TEST_RECORD, HAL_CALLER(), command, 0);
      return;
    default:
      mmi_PostDumpReply(node, port, "Invalid parameter.");
      return;
  }
}
