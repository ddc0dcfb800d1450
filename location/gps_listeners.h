// The GPS module's services to the PERS task's position feeds, location
// relay and sentence query: the single fix listener (the fix engine's period
// call-back), the sentence query (the fix engine's capture request, with its
// reply call-back named by id), the position requests the PERS side passes
// on, and the NMEA output text.
//
// Fix listener record (360 bytes, the listener's to copy during the call):
//   +0 u32 kind, +4 u32 0, +8 the GpsFix.
// Sentence query: 0x2407 (see pers/services/sentence_query.h) names its
// reply call-back by id and becomes the engine's capture request: its five
// code characters (+9) the sentence id, its no-address flag (+18) the reply
// byte. 0x2408 cancels it. A query naming an unknown id is logged and
// dropped; one made while another is pending is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "drivers/upcalls.h"  // GpsFix
#include "location/gps/gps_engine.h"
#include "location/loc_pers_reporting.h"  // gps_NotifyFixListener, gps_Start/StopSentenceQuery

// The fix listener is the fix engine's period call-back.
using GpsFixListenerRecord = GpsPeriodRecord;
using GpsFixListenerFn = GpsPeriodFn;

// Posts the install of the listener to the PERS task (gps_PeriodCallbackSet);
// 0x2406 runs it with its kind (gps_PeriodCallbackRun).
void gps_SetFixListener(GpsFixListenerFn fn);
// Position requests of 0x2820 other than kinds 1 and 4: kind 2 runs the fix
// listener with kind 2 now (the NMEA text), others do nothing.
void gps_HandlePositionRequest(TaskMessage* m);
// The NMEA output text: the latest fix's GGA and RMC sentences (those it
// has) joined by a newline; null when it has neither (no receiver running
// or nothing received). Valid until the next call; PERS task.
const char* gps_NmeaOutputText();
// Keeps another unit's last report (source: the 20-byte copy) in the
// received position store (location/units/received_positions.h).
void gps_StoreSourceSentence(const uint8_t* source, const char* sentence, uint8_t flag);

enum : uint32_t {
  GPS_LOG_QUERY_CALLBACK_ID = 9340,  // 0x2407 naming an unknown call-back id (id, 0)
};

// Test support.
// Delivers a reply record {lengthWord, text, the query's no-address flag} to
// the pending capture's call-back as the engine does; false when none is
// pending.
bool gps_SentenceQueryTestReply(uint16_t lengthWord, const std::string& text);
// The pending query's code ("" when none).
std::string gps_SentenceQueryPending();
