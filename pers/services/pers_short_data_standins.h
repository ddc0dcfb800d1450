// The short location data service as the emergency cycles use it: queueing
// a short data packet (a position report of a kind) and the codeplug's
// location reporting switch. Not built yet: the queue is a stand-in with its
// final name (marked PLACEHOLDER) that sends nothing and completes posted to
// the PERS task with 0 (not sent), or keeps the completion when a test asks
// it to; the switch reads its field.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The completion of a queued packet: 1 sent, 0 failed.
using ShortDataDoneFn = void (*)(uint32_t result);

// Queues a short data packet of the kind (3: location); done is called once
// when it ends. addressText (at most 8 characters) is read only with
// hasAddress.
void pers_QueueShortData(ShortDataDoneFn done, uint32_t kind, uint8_t longForm, uint8_t hasAddress,
                         const char* addressText);
// Codeplug field 0x1450F (record 0) is not 0; false while instance 1 is closed.
bool pers_IsLocationReportingOn();

struct PersShortDataFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
  bool hold;                       // keep the completion instead of posting it
  ShortDataDoneFn kept;
};
PersShortDataFake* pers_ShortDataFake();
void pers_ShortDataStandinsTestReset();
