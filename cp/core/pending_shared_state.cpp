#include "cp/core/pending_shared_state.h"
#include "cp/cp_radio_queries.h"
#include "platform/hal/hal.h"
namespace { uint16_t g_lsd; }
RadioSharedState* cp_SharedStateModify() { PLACEHOLDER("cp_SharedStateModify"); return &cp_QueryFake()->shared; }
uint16_t p25_TxTalkgroupGet() { return cp_SharedStateGet()->TxTalkgroup; }
void p25_TxSetLowSpeedData(uint16_t v) { PLACEHOLDER("p25_TxSetLowSpeedData"); g_lsd = v; }
uint16_t p25_TxGetLowSpeedData() { PLACEHOLDER("p25_TxGetLowSpeedData"); return g_lsd; }
