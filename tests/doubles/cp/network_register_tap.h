// A tap that takes the network selection's registrations instead of the
// channel client adapter (type 0 select, 1 takeover), for the tests that play
// the adapter. It goes in through the registration hook; null (or the
// context's test reset) puts the own back.
#pragma once

#include "cp/network/network_context.h"

using NetworkRegisterTap = NetworkRegisterFn;
inline void cp_NetworkRegisterTap(NetworkRegisterTap tap) { (void)cp_NetworkRegisterTestSet(tap); }
