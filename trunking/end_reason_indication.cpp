#include "trunking/end_reason_indication.h"

namespace {

// Inclusive ranges of reasons with their indication; a reason in none of
// them is the plain ended indication.
struct ReasonRange {
  uint8_t first;
  uint8_t last;
  uint8_t kind;
  uint8_t code;
};
constexpr ReasonRange kRanges[] = {
    {2, 2, 7, 4},       {3, 3, 7, 24},      {0x2F, 0x2F, 7, 24}, {0x50, 0x50, 7, 24}, {5, 5, 7, 22},
    {0x10, 0x11, 7, 23}, {0x5F, 0x60, 7, 23}, {0xF0, 0xF3, 7, 23}, {0xFF, 0xFF, 7, 23}, {0x20, 0x21, 7, 19},
    {0x30, 0x31, 7, 19}, {0x40, 0x42, 7, 19}, {0x27, 0x27, 7, 28},
};
constexpr uint8_t kEndedKind = 1;
constexpr uint8_t kEndedCode = 5;

}  // namespace

void trk_MapEndReasonIndication(uint8_t reason, uint32_t* code, uint32_t* kind) {
  *kind = kEndedKind;
  *code = kEndedCode;
  for (const ReasonRange& r : kRanges) {
    if (reason < r.first || reason > r.last) continue;
    *kind = r.kind;
    *code = r.code;
    return;
  }
}
