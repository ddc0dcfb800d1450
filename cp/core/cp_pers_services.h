// Call processing services the PERS task's start-up and dispatch call: the
// conventional path listener, the scan list query, the in-band frame start
// and end events (0x0C26, 0x0C27, without effect), and the steps the radio
// mode report and the session machine post to the CP task.
#pragma once

#include <cstdint>

#include "storage/codeplug_db.h"

// Registers, once, a listener of the conventional channel on the radio event
// listeners (path_AddEventListener); it counts the events it hears by value
// (codes 0..CP_PATH_EVENT_CODES-1, others together in the last count).
constexpr uint32_t CP_PATH_EVENT_CODES = 32;
void cp_ConvPathListenerInit();
uint32_t cp_ConvPathEventCount(uint32_t code);
// True when a scan list (table 0x110) of the instance has list type 3.
bool cp_ScanListHasType3(DbInstance* instance);
void cp_OnEvent0C26();
void cp_OnEvent0C27();
// The CP task prepares the radio before a channel request (run on the CP
// task; the session machine posts it). No preparation is given: the step
// only counts its runs.
void cp_RadioPrepare();
uint32_t cp_RadioPrepareCount();
// The radio operating state's step after the mode report in modes 1..3:
// posts the state's check to the CP task and counts the posts.
void cp_RadioModeStep();
uint32_t cp_RadioModeStepCount();
