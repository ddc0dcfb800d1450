// Taps on the location transports: each stop and start of the transport
// selection (see loc_TransportNoticeTestSet) and every PP25 text sent (see
// nmea_Pp25SentNoticeTestSet). They go in through the modules' notice hooks;
// null takes them off.
#pragma once

#include "location/transports/pp25_sentences.h"
#include "location/transports/transport_select.h"

inline void loc_TransportTestTap(LocTransportNoticeFn tap) { (void)loc_TransportNoticeTestSet(tap); }
inline void nmea_Pp25TestSentTap(NmeaSentNoticeFn tap) { (void)nmea_Pp25SentNoticeTestSet(tap); }
