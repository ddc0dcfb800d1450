#include "cp/cp_seq_services.h"

#include "cp/network/network_context.h"

// Offset 8 of the signalling reports: the last channel the network context
// built a record for.
uint16_t cp_NetworkWordGet() { return cp_LastChannelGet(); }
