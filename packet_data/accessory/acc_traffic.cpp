#include "packet_data/accessory/acc_traffic.h"

#include "platform/hal/hal.h"

void pd_AccTrafficKindStore(uint32_t) { PLACEHOLDER("pd_AccTrafficKindStore"); }
void pd_AccTrafficKindApply(uint32_t) { PLACEHOLDER("pd_AccTrafficKindApply"); }
