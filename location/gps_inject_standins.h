// Injected NMEA input of the location service (sentences a serial command
// device sends in place of the GPS receiver's): not built yet, stand-ins
// with their final names.
#pragma once

void gps_InjectStart();    // the GPS input switches to injected sentences
void gps_InjectPrepare();  // the fix engine readies for them
void gps_InjectClear();    // forgets the injected data
