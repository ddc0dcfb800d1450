// Measurement choices: the choice lists from which the user starts or stops
// a radio measurement, and the PERS task's measurement control request
// (0x1CE7: kind, stop flag) they send.
//
// Families and kinds: A (items 236, 238, 239) kinds 0, 1, 2; B (items 231,
// 233, 234) kinds 3, 4, 5; C (item 241) kinds 7 and 8. Stopping a family
// sends its first kind with the stop flag.
//
// Lists: with the current head in radio mode 2 list A and B open their
// start/stop list at once (options 2 start, 1 stop); in other modes a first
// list offers 71 and, when the head allows it, 72, each leading to its own
// start/stop list. The start/stop lists preselect 2 while the information
// flag (ui_InfoFlagGet) is set. Leaving one with the back key stops the
// family and closes it; its destruction stops the family too, unless the
// back key already did.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

struct QwWindow;

enum : uint32_t {
  UI_LOG_MEASURE_OPTION = 2820,  // a measurement list option it does not offer (item, option)
};

// The item hooks of the first lists (items 230 and 235).
QwWindow* ui_MeasureChoiceA(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_MeasureChoiceB(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// Family C (the hook of item 243): radio mode 2 opens item 240 at once,
// else list 241.
QwWindow* ui_MeasureChoiceC(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

// List call-backs (choice list protocol: select -> 2 leaves the list open,
// exit -> 1 closes it).
uint32_t ui_MeasureSubA(QwWindow* list, uint32_t option);
uint32_t ui_MeasureSubB(QwWindow* list, uint32_t option);
uint32_t ui_MeasureSelectA(QwWindow* list, uint32_t option);
uint32_t ui_MeasureSelectB(QwWindow* list, uint32_t option);
uint32_t ui_MeasureSelectC(QwWindow* list, uint32_t option);
void ui_MeasureShow(QwWindow* list);
uint32_t ui_MeasureExitA(QwWindow* list);
uint32_t ui_MeasureExitB(QwWindow* list);
void ui_MeasureStopA(QwWindow* list);
void ui_MeasureStopB(QwWindow* list);

// Configuration readers: codeplug bit 0x22613 (database instance 2 must be
// open: a fatal stop otherwise) and the reader that always answers 1.
bool ui_CfgBit22613();
bool ui_AlwaysTrue();
