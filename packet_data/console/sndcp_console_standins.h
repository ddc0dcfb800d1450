// The SNDCP console commands that the serial command protocol's extension
// groups 2 (S1) and 3 (S2) reach: not built yet, stand-ins with their final
// names (the packet data consoles will own them). Each returns the
// command's result code.
#pragma once

#include <cstdint>

#include "serial_cmd/scp_session.h"

uint32_t sndcp_ConsoleS1Command(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
uint32_t sndcp_ConsoleS2Command(ScpSession* session, uint32_t sub, uint16_t length, const char* data);
