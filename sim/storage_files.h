// The simulated radio's non-volatile storage devices kept as files in the
// state directory: the parallel flash ("nor-flash.img"), the serial flash
// ("serial-flash.img") and the battery-backed clock chip ("clock-chip.img").
// A missing serial flash file is a radio fresh from the factory: it is
// created with the factory contents. A missing clock chip file is a chip at
// first power (no valid time).
#pragma once

#include <string>

bool sim_StorageAttach(const std::string& state_dir);
