// The GPS module's services to the PERS task's position feeds, location
// relay and sentence query: the single fix listener (the fix engine's period
// call-back), the sentence query (the fix engine's capture request, with its
// reply call-back named by id), and the module's answers the relay asks
// for. Those answers are stand-ins with their final names (PLACEHOLDER),
// recording their calls in the location stand-in log (loc_PersFake) and
// answering from GpsListenersFake.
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
// Position requests of 0x2820 other than kinds 1 and 4.
void gps_HandlePositionRequest(TaskMessage* m);
// The NMEA output text (two sentences joined by a newline), or null.
const char* gps_NmeaOutputText();
void gps_RunCommand(uint32_t value);
// Keeps another unit's last report (source: the 20-byte copy) in the
// received position store (location/units/received_positions.h).
void gps_StoreSourceSentence(const uint8_t* source, const char* sentence, uint8_t flag);

enum : uint32_t {
  GPS_LOG_QUERY_CALLBACK_ID = 9340,  // 0x2407 naming an unknown call-back id (id, 0)
};

// Test support.
struct GpsListenersFake {
  const char* nmeaText = nullptr;  // gps_NmeaOutputText's answer
};
GpsListenersFake* gps_ListenersFake();
// Delivers a reply record {lengthWord, text, the query's no-address flag} to
// the pending capture's call-back as the engine does; false when none is
// pending.
bool gps_SentenceQueryTestReply(uint16_t lengthWord, const std::string& text);
// The pending query's code ("" when none).
std::string gps_SentenceQueryPending();
void gps_ListenersTestReset();
