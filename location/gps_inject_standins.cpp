#include "location/gps_inject_standins.h"

#include "platform/hal/hal.h"

void gps_InjectStart() { PLACEHOLDER("gps_InjectStart"); }
void gps_InjectPrepare() { PLACEHOLDER("gps_InjectPrepare"); }
void gps_InjectClear() { PLACEHOLDER("gps_InjectClear"); }
