// Receiver measurement requests of the PERS task services. The measurement
// machine itself is not built: pers_MeasureRequest is a stand-in that copies
// the request and, on the PERS task, calls its completion with a scripted
// answer for the request's entry (default: selector 0, no signal flag, level
// -1300, that is no activity).
#pragma once

#include <cstdint>

// Completion: (entry, threshold selector, signal flag, level in tenths of a dB).
using PersMeasureDoneFn = void (*)(uint32_t entry, uint32_t selector, uint8_t signal_flag, int32_t level);

struct PersMeasureRequest {
  uint32_t frequency;  // Hz
  uint32_t field_10511;
  uint32_t field_10513;
  PersMeasureDoneFn done;
  uint8_t flag1;  // 1
  uint8_t flag2;  // 1
  uint32_t mode;  // 2
  uint32_t entry;
};

void pers_MeasureRequest(const PersMeasureRequest* request);

// Test hooks: the answer for an entry (kept until cleared), the requests
// received since the last clear.
struct PersMeasureAnswer {
  uint32_t selector = 0;
  uint8_t signal_flag = 0;
  int32_t level = -1300;
};
void pers_MeasureScriptSet(uint32_t entry, const PersMeasureAnswer& answer);
void pers_MeasureScriptClear();
uint32_t pers_MeasureRequestCount();
PersMeasureRequest pers_MeasureRequestAt(uint32_t index);
