#include "otap/otap.h"

#include "otap/otap_entity.h"

void otap_PowerDownNotify() { otap_EntityStopPost(); }
