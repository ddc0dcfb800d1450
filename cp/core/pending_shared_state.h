// TEMPORARY: stand-ins for the shared state writer and the link settings'
// accessors until they land; removed then.
#pragma once
#include <cstdint>
#include "radio_hw/upcalls.h"
RadioSharedState* cp_SharedStateModify();
uint16_t p25_TxTalkgroupGet();
void p25_TxSetLowSpeedData(uint16_t value);
uint16_t p25_TxGetLowSpeedData();
