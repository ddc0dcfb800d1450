// Function lights of programmable buttons.
//
// Callers switch a function's light by indicator number (1..52) or by
// position (1..48); both map to a function code (0: none). The buttons of the
// current control head that carry the function in one of their four roles
// light for slots 0..3 through indications 126..129. A request for a head
// whose lights cannot be driven yet is queued (at most 32 distinct function
// and head pairs; a later request for a queued pair overwrites its state)
// and replayed when that head becomes current.
//
//   number -> function: 1..14 -> 10..23; 15..17 -> 26..28; 19..24 -> 29..34;
//   25..29 -> 36, 37, 39, 40, 35; 30..38 -> 9, 50, 51, 52, 87, 57, 24, 25,
//   43; 47 -> 69; 52 -> 97; others 0.
//   position -> function: 1..8 -> 1..8; 10 -> 38; 13 -> 41; 14 -> 42; 16 ->
//   48; 17 -> 49; 18 -> 45; 19 -> 44; 20 -> 46; 21 -> 47; 22 -> 53; 23 ->
//   54; 24 -> 55; 27 -> 56; 28 -> 70; 33 -> 58; 34 -> 59; 37 -> 61; 39 ->
//   60; 48 -> 68; others 0.
//
// Function 57 addresses every head: no head lookup, never queued.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

constexpr uint32_t MMI_LIGHT_QUEUE_MAX = 32;
constexpr uint32_t MMI_BUTTON_SLOTS = 16;
constexpr uint32_t MMI_LIT_SLOTS = 4;
constexpr uint32_t MMI_SLOT_INDICATION = 126;  // + slot 0..3
constexpr uint32_t MMI_HIGHLIGHT_INDICATION = 104;  // + slot 0..3
constexpr uint32_t MMI_BUTTON_ON_INDICATION = 117;
constexpr uint32_t MMI_BUTTON_OFF_INDICATION = 118;

enum : uint32_t {
  MMI_LOG_LIGHT_QUEUE_FULL = 487,  // a 33rd distinct queued light request (function, head)
};

uint32_t mmi_FunctionOfNumber(uint32_t number);
uint32_t mmi_FunctionOfPosition(uint32_t position);
bool mmi_FunctionHasLight(uint32_t function);
void mmi_IndicatorOn(uint32_t number, uint32_t source);
void mmi_IndicatorOff(uint32_t number, uint32_t source);
void mmi_IndicatorOnAt(uint32_t position);
void mmi_IndicatorOffAt(uint32_t position);
bool mmi_FunctionLightsSet(uint32_t function, uint32_t on);
void mmi_IndicatorQueueAdd(uint32_t function, uint32_t on, uint32_t head);
void mmi_IndicatorQueueReplay(uint32_t head);
void mmi_ButtonLightOn(uint32_t slot, uint32_t quiet);
void mmi_ButtonLightOff(uint32_t slot, uint32_t quiet);
void mmi_ButtonHighlight(uint32_t slot);

uint32_t mmi_IndicatorQueueCount();
void mmi_FunctionLightsTestReset();
