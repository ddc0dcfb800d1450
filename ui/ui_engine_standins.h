// The screens' entries the MMI engine calls (not built yet): stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// ui_EngineFake ("name args").
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

struct UiEngineFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
UiEngineFake* ui_EngineFake();
void ui_EngineStandinsTestReset();

void ui_RedrawSchedule();
void ui_EventDeliver(const TaskMessage* a0);
void ui_ShowPopupText(uint32_t a0);
// Also sends the engine notice 0x8037 (12 bytes: u32 8 the kind) to the
// UIMMI_ENGINE task.
constexpr uint16_t MSG_ID_ENGINE_NOTICE = 0x8037;
void ui_PostEngineNotice(uint32_t a0);
void ui_NoticeFlagSet(uint32_t a0);
void ui_StatusBarRefresh(uint32_t a0);
void ui_StatusPopup(uint32_t a0);
void ui_ActivityStamp();
void ui_StatusPulse();
void ui_SelectOption1CA1(uint32_t a0);
void ui_PositionGridNotify(const TaskMessage* a0);
