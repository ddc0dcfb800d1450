// The receiver's event statistics as a statistics group: ten operation
// slots that the serial command protocol's statistics listing runs.
//
// A group keeps one record per event: six words, of which the listing reads
// the second to the sixth. Slots 0, 1, 3, 4 and 5 act on the group's record
// array, 2 counts the events, 7 gives one event's record, 8 the record array
// (null when the group keeps none), 9 the event names; slot 6 is unused.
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

// The two RF values of the remote session's quality report.
uint32_t iotxrx_GetStatValue();
uint32_t iotxrx_GetStateValue(uint32_t selector);
