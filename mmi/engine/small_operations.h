// Small engine operations that notifications and other modules use as
// steps or hooks: the recording service's stop, the end of a request, the
// indicators' stop, and two constant answers.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

constexpr uint32_t MMI_REQUEST_END_POSITION = 28;  // function light position while the feature is on

// Asks the recording service to stop (0x1D18 {1}).
void mmi_RecordingStopRequest();
// A request ended: indication 133 while no 0x1D01 value holds (else 11), the
// feature's end check, and position light 28 while the feature is on.
void mmi_RequestEnd(uint32_t context = 0);
// Clears the indicator lists, stops the backlight control and raises
// indication 14.
void mmi_IndicatorsOffAndStop();
uint32_t mmi_AnswerZero();
uint32_t mmi_AnswerArgument(uint32_t value);
