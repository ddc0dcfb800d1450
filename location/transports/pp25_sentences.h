// The $PP25 sentence transport: location reports as text messages of NMEA
// sentences (GGA, RMC and the proprietary $PP25), sent over SAP 48 or the
// location UDP client, and the texts and "$PP," commands other radios and
// dispatch applications send back.
//
// PERS task.
#pragma once

#include <cstdint>

// Reads the configuration and marks the transport started.
void nmea_Pp25Start();
// Install the transport's handlers, its data packet sender and (the SAP 48
// path only when the network's protocol value is 2) its report sink.
void nmea_Pp25SapStart();
void nmea_Pp25UdpStart();
void nmea_Pp25SapStop();
void nmea_Pp25UdpStop();
