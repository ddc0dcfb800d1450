// Update scheduler of over-the-air programming. Not built yet: stand-ins
// with their final names.
#pragma once

#include <cstdint>

using OtapSchedNotifyFn = void (*)(uint32_t value);

void otap_SchedStart(OtapSchedNotifyFn notify);
void otap_SchedStop();
// A received manifest (isManifest 1) or file; the return as the scheduler's.
uint8_t otap_SchedNotify(uint8_t is_manifest, uint32_t sufi);
uint8_t otap_SchedHasFile(uint32_t sufi);  // the SUFI is in the task list
