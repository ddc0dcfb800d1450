// The simulated radio's non-volatile storage devices kept as files in the
// state directory: the parallel flash ("nor-flash.img") and the serial flash
// ("serial-flash.img"). A missing serial flash file is a radio fresh from the
// factory: it is created with the factory contents.
#pragma once

#include <string>

bool sim_StorageAttach(const std::string& state_dir);
