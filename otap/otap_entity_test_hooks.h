// Test support only, for the OTAP entity. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only otap_entity.cpp defines these; no other firmware file includes this.
#pragma once

#include <cstdint>

void otap_EntityTestPowerUp();
// The entity start's retry count: it moves each time a start is put off or
// its retry ends (FS_CLIENT).
uint32_t otap_EntityTestStartCount();
