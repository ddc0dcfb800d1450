// Taps on the device API service, for the tests that watch its socket state
// or the order its resource modules are called in. They go in through the
// service's notices; null puts the service's own back.
#pragma once

#include <cstdint>

#include "device_api/api_service.h"

inline void api_SetSocketStateTap(void (*tap)(uint8_t state)) { (void)api_SocketStateNoticeTestSet(tap); }
inline void api_SetModuleTap(void (*tap)(const char* name)) { (void)api_ModuleNoticeTestSet(tap); }
