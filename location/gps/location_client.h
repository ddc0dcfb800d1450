// Fix subscriptions: location clients register a call-back and a set of
// triggers; the fix engine evaluates every client after each RMC or GGA
// sentence and at each receiver silence (loc_ClientsEvaluate) and calls each
// client whose triggers fired with the reasons and the latest fix.
//
// The table is a heap array (capacity 2, grown by 2 by copying into a new
// block) created on the first registration or engine start and kept until
// the radio restarts. A kernel mutex guards it; evaluation holds the mutex
// across the call-backs, so a call-back must not call any operation of this
// module: it copies the report (valid during the call only) and posts its
// work to its own task. Registrations and setters may come from any task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/upcalls.h"  // GpsFix

enum LocationTrigger : uint32_t {
  LOC_TRIGGER_FIX = 0x0001,
  LOC_TRIGGER_AVAILABILITY = 0x0002,
  LOC_TRIGGER_DISTANCE = 0x0004,
  LOC_TRIGGER_SILENT = 0x0008,
  LOC_TRIGGER_RESUMED = 0x0010,
  LOC_TRIGGER_REFERENCE = 0x0020,
  LOC_TRIGGER_DISTANCE_REARM = 0x0040,
  LOC_TRIGGER_STATIONARY = 0x0080,
  LOC_TRIGGER_SPEED = 0x0100,
  LOC_TRIGGER_SPEED_REARM = 0x0200,
  LOC_TRIGGER_ALTITUDE = 0x0400,
  LOC_TRIGGER_ALTITUDE_REARM = 0x0800,
  LOC_TRIGGER_COURSE = 0x1000,
  LOC_TRIGGER_COURSE_REARM = 0x2000,
};

enum : uint32_t {
  LOC_OPTION_NEEDS_RMC = 0x1,  // a good fix needs the RMC part
  LOC_OPTION_NEEDS_GGA = 0x2,  // a good fix needs the GGA part
};

// What a client's call-back receives.
struct LocationReportFix {
  uint32_t reasons;  // LocationTrigger bits that fired
  GpsFix fix;        // the latest fix as gps_GetLatestFix hands it out
  uint16_t id;       // the client
};
using LocationReportFn = void (*)(const LocationReportFix* report);

struct LocationClient {
  uint16_t id;                        // 1..65535
  uint32_t triggerMask;               // LocationTrigger bits in force
  LocationReportFn callback;
  uint32_t options;                   // LOC_OPTION_ bits
  uint8_t lastGood;                   // goodness at the last evaluation
  uint32_t timedMask;                 // triggers evaluated only when the interval elapsed
  uint32_t intervalMs;                // 0: no interval
  float refLat, refLon;               // distance reference, degrees
  uint64_t distanceSquaredThreshold;  // square metres
  uint64_t lastReportMs;
  uint8_t distanceArmed;
  uint32_t stillTimeMs;
  uint64_t stillSinceMs;              // start of the standstill; 0 none
  uint8_t stillFired;
  uint16_t speedThreshold, refSpeed;  // knots
  uint8_t speedArmed;
  uint16_t altitudeThreshold;         // metres
  int16_t refAltitude;
  uint8_t altitudeArmed;
  uint16_t courseThreshold, refCourse;  // degrees
  uint8_t courseArmed;
};

// -> the new client's id. Fatal when the mutex cannot be taken.
uint16_t location_client_register(LocationReportFn callback, uint32_t triggerMask, uint32_t options);
// Setters: false (and nothing changed) for an id not registered.
bool location_client_set_triggers(uint16_t id, uint32_t mask);
bool location_client_set_interval(uint16_t id, uint32_t intervalMs, uint32_t timedMask);
bool location_client_set_distance(uint16_t id, uint64_t metres);
bool location_client_set_still_time(uint16_t id, uint32_t seconds);
bool location_client_set_speed_threshold(uint16_t id, uint16_t knots);
bool location_client_set_altitude_threshold(uint16_t id, uint16_t metres);
bool location_client_set_course_threshold(uint16_t id, uint16_t degrees);
bool location_client_unregister(uint16_t id);
// Runs every client's triggers against the latest fix (the fix engine).
void loc_ClientsEvaluate();
// Creates the table once (first registration, engine start).
void loc_ClientTableInit();

// True when the GPS receiver is in use (the remote location command's check).
bool pers_GpsPortEnabled();

// Test support: a copy of a client (false when not registered), and the
// table forgotten as at power-on.
bool loc_ClientTestGet(uint16_t id, LocationClient* out);
void loc_ClientTableTestReset();
