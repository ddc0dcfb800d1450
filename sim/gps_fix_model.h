// --gps-fix LAT,LONG: a GPS receiver on UART channel 2 (logical port 2) that
// holds one fix. Each radio second it sends one RMC and one GGA sentence
// (NMEA 0183, valid checksums) with the fix and the UTC time of the radio's
// clock chip, paced into the receive FIFO as a client's bytes are; what the
// radio sends the receiver (its configuration frames) is dropped. The port
// has no TCP listener while the model owns it. Runs on the kernel's clock
// (virtual or host), re-armed at each boot.
#pragma once

#include <string>

// Parses "LAT,LONG" in decimal degrees (-90..90, -180..180); false with the
// reason printed on stderr.
bool sim_GpsFixParse(const char* text, double* lat, double* lon);
// Before the serial ports open: the model takes port 2 for the run.
void sim_GpsFixOwnPort(double lat, double lon);
// After the ports are attached in each boot: the first sentences go out one
// radio second later.
void sim_GpsFixAttach();
// The two sentences for a time of day and date (for the tests of the model).
std::string sim_GpsFixSentences(double lat, double lon, unsigned hhmmss, unsigned ddmmyy);
