// The conventional machine's RF seam for the P25 link tests: nothing happens
// on the air.
#pragma once

#include "cp/channel/conv_machine.h"

namespace quiet_rf {
inline void NoHop(IotxrxHopCallback) {}
inline void NoRf(RfClient*, RfCallback) {}
inline void NoReady(RfCallback) {}
inline bool Yes() { return true; }
inline bool Configured(const RfClient*) { return true; }
inline int16_t Level() { return 0; }
}  // namespace quiet_rf

inline constexpr ConvRfOps kQuietRf{&quiet_rf::NoHop, &quiet_rf::NoRf,       &quiet_rf::NoRf,
                                    &quiet_rf::NoRf,  &quiet_rf::NoRf,       &quiet_rf::NoReady,
                                    &quiet_rf::Yes,   &quiet_rf::Configured, &quiet_rf::Level};
