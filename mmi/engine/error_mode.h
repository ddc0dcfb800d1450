// Error display, engine mode 11: the error of a pending crash record shown
// once per run, with nothing offered but power-off.
//
// mmi_ErrorShow (the start-up thread, when the crash record is pending and
// instance 1's 0x12200 is 0) keeps the first error id and the platform
// variant, switches to mode 11 without the current mode's leave and, every
// time, refreshes the display and switches the board's lights off. While
// the tasks are not released (the crash path) the frame goes to the display
// at once. Entering mode 11 any other way restarts the radio.
//
// Error texts: 0x03060009 text 253, 0x0306000E text 277; other codes none
// (the error screen then shows text 125 and "<variant>:<code in hex>").
//
// UIMMI_ENGINE task, and the start-up thread on the crash path.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_ERROR_FIRMWARE_MISMATCH = 0x03060009;
constexpr uint32_t MMI_ERROR_DUPLICATE_MAC = 0x0306000E;
constexpr uint32_t MMI_TEXT_FIRMWARE_MISMATCH = 253;
constexpr uint32_t MMI_TEXT_DUPLICATE_MAC = 277;

void mmi_ErrorModeEnter(int32_t prevResult);
void mmi_ErrorModeMessage(const TaskMessage* m);
void mmi_ErrorShow(uint32_t errorId);
// The platform variant kept with the error.
uint8_t mmi_ErrorNumber();
uint32_t mmi_ErrorId();
// The text of a code that has one, into buffer; true when it is not empty.
bool mmi_ErrorText(uint32_t code, char* buffer, uint32_t size);
// The text id of a code that has one, 0 for any other.
uint32_t mmi_ErrorTextId(uint32_t code);
// The power-off request of mode 11.
[[noreturn]] void mmi_ErrorShutdown();
// The state a start finds.
void mmi_ErrorModeInit();
