#include "mmi/ui_tasks.h"

#include "core/start_hook.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"

namespace {

void MessageNoticeOwn(uint16_t, const uint8_t*, uint32_t) {}
void ModeNoticeOwn(uint32_t) {}
MmiMessageNoticeFn g_message_notice = MessageNoticeOwn;
MmiModeNoticeFn g_mode_notice = ModeNoticeOwn;

}  // namespace

MmiMessageNoticeFn mmi_EngineMessageNoticeTestSet(MmiMessageNoticeFn fn) {
  return sys_HookSet(g_message_notice, fn, MessageNoticeOwn);
}

MmiModeNoticeFn mmi_EngineModeNoticeTestSet(MmiModeNoticeFn fn) { return sys_HookSet(g_mode_notice, fn, ModeNoticeOwn); }

void mmi_EngineMessageNotice(const TaskMessage* m) {
  const uint32_t size = m->size >= sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0;
  g_message_notice(m->id, reinterpret_cast<const uint8_t*>(m + 1), size);
}

void mmi_EngineModeNotice(uint32_t mode) { g_mode_notice(mode); }
