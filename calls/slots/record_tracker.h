// The tracker of the selected record of codeplug table 0x1D0, persisted as
// persistent item 105 (6 bytes, big-endian: u16 value = field 0x1D000 of the
// record, u16 record (0xFFFF none), u16 key = field 0x1D001 of the record or
// the network's field 0x1154D). It also keeps the network's field 0x1154E.
//
// A refresh for a channel keeps the record while the channel's network has
// the tracked key (only 0x1154E is re-read); otherwise it follows the
// network's chain: 0x1154E names a table 0x1CF record, whose 0x1CF01 names a
// table 0x149 record, whose 0x14904 is followed twice to the table 0x1D0
// record. No network or a key of 0 clears it (record 0xFFFF, value 0).
// select(r) is the one writer of item 105: it stores the record, writes the
// item in one update session and sends the serial command report '&' with
// a = 3 and b = the value.
//
// Fatal stop: codeplug instance 1 not open where a field must be read.
// PERS task.
#pragma once

#include <cstdint>

constexpr uint32_t CALL_NV_TRACKED_RECORD = 105;
constexpr uint32_t CALL_TRACKED_NONE = 0xFFFF;

// Once: reads item 105 and registers the two providers with the screens.
void call_TrackedRecordLoad();
uint16_t call_TrackedRecordSelect(uint16_t record);
void call_TrackedRecordRefresh(uint16_t channel);
// The screens' providers: each refreshes for the channel first.
uint16_t call_TrackedRecordFor(uint16_t channel);
uint16_t call_TrackedNetworkFieldFor(uint16_t channel);

struct CallTrackedRecord {
  uint16_t value;
  uint16_t record;
  uint16_t key;
  uint16_t network_field;  // 0x1154E of the last network
  bool loaded;
};
CallTrackedRecord call_TrackedRecordState();
void call_TrackedRecordTestReset();
