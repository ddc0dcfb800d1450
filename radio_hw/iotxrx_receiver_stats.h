// The receiver's event statistics as a statistics group: ten operation
// slots that the serial command protocol's statistics listing runs.
//
// A group keeps one record per event: six words, of which the listing reads
// the second to the sixth. Slots 0, 1, 3, 4 and 5 act on the group's record
// array, 2 counts the events, 7 gives one event's record, 8 the record array
// (null when the group keeps none), 9 the event names; slot 6 is unused.
//
// The receiver's group ("RECEIVER") is its timing lap timer
// (iotxrx_Timing): one event per timing point, named as the points are
// (RX_ON, RSSI, SQUELCH, ...). An event's record, built from the point's lap
// slot when it is read:
//   WORD  FIELD
//   0     0
//   1     sum of the samples (ms, low 32 bits)
//   2     minimum (ms; 0 without a sample)
//   3     maximum (ms)
//   4     mean (ms)
//   5     sample count (signed: -1 restarts at the next sample)
// Slots: 0 clears the statistics, 1 clears and enables them, 3 enables, 4
// disables; 5 and 6 are empty. Without the timer (before the receiver
// started) the group has no events and no records. The lap timer has no
// lock: a read may see a sample being taken (PERS reads, CP and IO mark).
#pragma once

#include <cstdint>

struct StatsEventRecord {
  uint32_t words[6];
};

using StatsRecordsFn = void (*)(StatsEventRecord* records);
struct StatsGroupOps {
  StatsRecordsFn slot0;
  StatsRecordsFn slot1;
  uint32_t (*count)();
  StatsRecordsFn slot3;
  StatsRecordsFn slot4;
  StatsRecordsFn slot5;
  void (*slot6)();
  const StatsEventRecord* (*record)(uint32_t event);
  StatsEventRecord* (*records)();
  const char* const* (*names)();
};

// The RF layer's receiver statistics group ("RECEIVER").
const StatsGroupOps* iotxrx_ReceiverStatsOps();
