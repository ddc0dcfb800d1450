// Fuzz target of the clock and selection requests that the user interface
// and the device API's peers send: 0x1D02, 0x1D04 and 0x1D06 of any length
// and fields, to the PERS task of a radio started in its running state. A
// set names any date and time, normalised or refused by the clock. No stop
// is allowed and nothing may read past the message.
#include <iterator>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/status/clock_messages.h"

namespace {

constexpr size_t kBodyMax = 32;
constexpr uint16_t kIds[] = {PERS_MSG_CLOCK_REQUEST, PERS_MSG_CLOCK_SET, PERS_MSG_SELECTION_REQUEST};
constexpr fz::ReplyPlace kReplies[] = {{PERS_MSG_CLOCK_REPORT, "clock: report"},
                                       {PERS_MSG_CLOCK_SET_RESULT, "clock: set result"},
                                       {PERS_MSG_CLOCK_SELECTION_REPORT, "clock: selection report"}};

// Records: u16 selector (the id: kIds[selector % 3]), u16 length, the body
// (bytes from 8 on), each posted to the PERS task.
void RunRequests(const uint8_t* data, size_t size) {
  fz::PostRequestsToPers("clock_requests", data, size, kIds, std::size(kIds), kBodyMax, kReplies,
                         std::size(kReplies));
}

}  // namespace

int kr_FuzzClockRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("clock_requests", fz::kRadioRunning, RunRequests, data, size);
  return 0;
}
