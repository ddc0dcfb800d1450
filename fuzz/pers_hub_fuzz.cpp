// Fuzz target of the PERS hub's request services that other nodes and
// accessories reach: the list service's requests (open, fetch, close,
// select, update) and the 0x2C00-class channel information requests, of any
// length and with any fields, to the PERS task of a radio started in its
// running state. Every stop is a finding: no requester may restart the radio.
#include <iterator>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"

namespace {

constexpr size_t kBodyMax = 64;
constexpr uint16_t kIds[] = {0x1C50, 0x1C52, 0x1C54, 0x1C56, 0x1C57, 0x2C05, 0x2C06, 0x2C16,
                             0x2C18, 0x2C19, 0x2C1B, 0x2C1C, 0x2C1D, 0x2C36, 0x2C37, 0x1C0F};

// The hub hands the list requests to the list service through its operating
// handler and the others to the channel information step. A zone chosen
// from a zone list changes the channel lists open beside it: their change
// notices.
constexpr fz::ReplyPlace kReplies[] = {{0x1C51, "list: open answered"},
                                       {0x1C53, "list: items answered"},
                                       {0x1C58, "list: result answered"},
                                       {0x1C55, "list: change notice sent"},
                                       {0x1CAB, "info: details answered"},
                                       {0x1CAE, "info: channel answered"}};

// Records: u16 selector (the id: kIds[selector % 16]), u16 length, the body
// (bytes from 8 on), each posted to the PERS task.
void RunRequests(const uint8_t* data, size_t size) {
  fz::PostRequestsToPers("pers_hub_requests", data, size, kIds, std::size(kIds), kBodyMax, kReplies,
                         std::size(kReplies));
}

}  // namespace

int kr_FuzzPersHubRequests(const uint8_t* data, size_t size) {
  fz::RunOnCopy("pers_hub_requests", fz::kRadioRunning, RunRequests, data, size);
  return 0;
}
