#include "location/transports/pp25_sentences.h"

#include "platform/hal/hal.h"

void nmea_Pp25Start() { PLACEHOLDER("nmea_Pp25Start"); }
void nmea_Pp25SapStart() { PLACEHOLDER("nmea_Pp25SapStart"); }
void nmea_Pp25UdpStart() { PLACEHOLDER("nmea_Pp25UdpStart"); }
void nmea_Pp25SapStop() { PLACEHOLDER("nmea_Pp25SapStop"); }
void nmea_Pp25UdpStop() { PLACEHOLDER("nmea_Pp25UdpStop"); }
