// Link records for the serial command protocol's remote control session:
// the P25 link control hands 36-byte records {u8 type, u32 time ms, u16,
// u16, u8 length, data}, which go to the PERS task as UZC reports while
// those are switched on (remote_session.h).
#pragma once

#include <cstdint>

constexpr uint32_t SCP_UZC_RECORD_BYTES = 36;

void scp_PostUzcReport(const void* record36);
