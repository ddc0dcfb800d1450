// Icon test and radio information screens (not built yet, marked
// PLACEHOLDER): the measurement flag the key handling reads.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

uint32_t ui_InfoFlagGet();
// The icon test screen's step counter while the test runs, else 0 (the
// status bar draws each icon's test picture for the step).
uint32_t ui_IconTestStep();
// The open hooks of the icon test, signal and network dialogs (nothing
// opens until they are built).
QwWindow* ui_IconTestOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_SignalQualityOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_SignalRateOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_HeadSignalOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_NetworkInfoOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_NetworkListOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
