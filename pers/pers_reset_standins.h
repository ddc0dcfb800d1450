// The reset of the PERS task's services that operating mode 2's restart
// asks for, not built yet: a stand-in with its final name (marked
// PLACEHOLDER) that counts its calls. The PERS services own it.
#pragma once

#include <cstdint>

void pers_ServicesReset();
uint32_t pers_ServicesResetCount();
