#include "otap/otap.h"

#include "platform/hal/hal.h"

void otap_InitPost() { PLACEHOLDER("otap_InitPost"); }
void otap_Start() { PLACEHOLDER("otap_Start"); }
void otap_PowerDownNotify() { PLACEHOLDER("otap_PowerDownNotify"); }
