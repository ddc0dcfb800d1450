#include "ui/ui_engine_standins.h"

#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

UiEngineFake g;

}  // namespace

UiEngineFake* ui_EngineFake() { return &g; }
void ui_EngineStandinsTestReset() { g = {}; }

void ui_RedrawSchedule() {
  PLACEHOLDER("ui_RedrawSchedule");
  sys_StandinRecord(g, "ui_RedrawSchedule");
}

void ui_EventDeliver(const TaskMessage* a0) {
  PLACEHOLDER("ui_EventDeliver");
  sys_StandinRecord(g, std::string("ui_EventDeliver ") + sys_StandinMessageId(a0));
}

void ui_ShowPopupText(uint32_t a0) {
  PLACEHOLDER("ui_ShowPopupText");
  sys_StandinRecord(g, std::string("ui_ShowPopupText ") + std::to_string(a0));
}

void ui_PostEngineNotice(uint32_t a0) {
  PLACEHOLDER("ui_PostEngineNotice");
  sys_StandinRecord(g, std::string("ui_PostEngineNotice ") + std::to_string(a0));
  sys_SendWord(TASK_UIMMI_ENGINE, MSG_ID_ENGINE_NOTICE, a0);
}

void ui_NoticeFlagSet(uint32_t a0) {
  PLACEHOLDER("ui_NoticeFlagSet");
  sys_StandinRecord(g, std::string("ui_NoticeFlagSet ") + std::to_string(a0));
}

void ui_StatusBarRefresh(uint32_t a0) {
  PLACEHOLDER("ui_StatusBarRefresh");
  sys_StandinRecord(g, std::string("ui_StatusBarRefresh ") + std::to_string(a0));
}

void ui_StatusPopup(uint32_t a0) {
  PLACEHOLDER("ui_StatusPopup");
  sys_StandinRecord(g, std::string("ui_StatusPopup ") + std::to_string(a0));
}

void ui_ActivityStamp() {
  PLACEHOLDER("ui_ActivityStamp");
  sys_StandinRecord(g, "ui_ActivityStamp");
}

void ui_StatusPulse() {
  PLACEHOLDER("ui_StatusPulse");
  sys_StandinRecord(g, "ui_StatusPulse");
}

void ui_SelectOption1CA1(uint32_t a0) {
  PLACEHOLDER("ui_SelectOption1CA1");
  sys_StandinRecord(g, std::string("ui_SelectOption1CA1 ") + std::to_string(a0));
}

void ui_PositionGridNotify(const TaskMessage* a0) {
  PLACEHOLDER("ui_PositionGridNotify");
  sys_StandinRecord(g, std::string("ui_PositionGridNotify ") + sys_StandinMessageId(a0));
}
