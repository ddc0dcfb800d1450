// Status events of the PERS task's services (message 0x1C5C).
#pragma once

#include <cstdint>

constexpr uint16_t PERS_MSG_STATUS_EVENT = 0x1C5C;

// Body after the 8-byte head, big-endian: u32 category, u32 code, u8 flag A,
// u8 flag B.
constexpr uint16_t PERS_STATUS_EVENT_SIZE = 20;

void pers_SendStatusEvent(uint32_t category, uint32_t code, uint8_t flag_a, uint8_t flag_b);
