// The location services as the emergency steps use them: the GPS sentence
// service's emergency follow-up (the channel step); the location session service and the NMEA
// sentence clients and proprietary-sentence listener (the emergency alarm
// cycle, pers/trunked/alarm_cycle.h; the sentence clients are built). Not built yet: stand-ins with their
// final names (marked PLACEHOLDER) that record their calls in
// loc_EmergencyFake and keep the call-backs they are given there.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Posts the GPS sentence service's emergency follow-up to the PERS task.
void gps_PostEmergencyFollowUp();

// A position result for the session service (20 bytes): the value, the
// text's length and the text (at most 15 bytes, NUL-terminated when shorter).
struct PositionResult {
  uint32_t value;
  uint8_t length;
  char text[15];
};
static_assert(sizeof(PositionResult) == 20);
// A proprietary position sentence from the NMEA input parser (16 bytes):
// the text (NUL-terminated when shorter than 12) and its value.
struct NmeaProprietary {
  char text[12];
  uint32_t value;
};
static_assert(sizeof(NmeaProprietary) == 16);

using LocSwitchFn = void (*)(uint32_t flag);
using LocQueryFn = void (*)(uint32_t argument);
using LocResultFn = void (*)(const PositionResult* result);
using NmeaFirstByteFn = void (*)(uint8_t first);
using NmeaProprietaryFn = void (*)(const NmeaProprietary* sentence);

// The location session service's three call-backs: switch (on/off), position
// query, result.
void loc_RegisterSessionCallbacks(LocSwitchFn on_switch, LocQueryFn query, LocResultFn result);
// Mode 0 begin, 1 end, 3 end with a result (result null when none).
void loc_SessionEvent(uint32_t mode, const PositionResult* result);
// Built with the $PP25 transport (location/transports/pp25_sentences.cpp):
// a one-shot sentence client (a report whose success byte reaches fn as the
// first byte; the third argument is not read), a continuous sentence client
// (fn is called only when enable is set), and the "d" acknowledgement
// call-back's installer.
void nmea_StartOneShotClient(uint32_t argument, NmeaFirstByteFn fn, uint32_t unused);
void nmea_StartQueryClient(uint32_t argument, NmeaFirstByteFn fn, uint32_t enable);
void nmea_SetProprietaryListener(NmeaProprietaryFn fn);

// An alternate emergency handler registered with the GPS module;
// gps_RunAlternateHandler calls it with 0.
bool gps_HasAlternateHandler();
void gps_RunAlternateHandler();

struct LocEmergencyFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  // The session service and the NMEA clients.
  LocSwitchFn on_switch;
  LocQueryFn query;
  LocResultFn result;
  PositionResult last_result;  // of the last loc_SessionEvent with a result
  bool alternate;              // gps_HasAlternateHandler
};
LocEmergencyFake* loc_EmergencyFake();
void loc_EmergencyStandinsTestReset();
