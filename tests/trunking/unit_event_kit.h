// What the unit-to-unit service tests share: the inbound requests a queue
// tap takes instead of the queue (opcode, octets 0..9, priority, response
// flag, handle, completion), and events built as the decoders lay them out
// (big-endian fields).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/doubles/trunking/isp_queue_taps.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_event.h"

namespace unit_event_kit {

struct Queued {
  uint8_t opcode;
  std::vector<uint8_t> octets;
  uint32_t priority;
  uint8_t response;
  uint32_t handle;
  IspDoneFn done;
};

inline std::vector<Queued>& QueuedRequests() {
  static std::vector<Queued> v;
  return v;
}

// For trk_IspSetQueueTap: keeps the request in QueuedRequests().
inline void QueueTap(const IspRequest* r, uint32_t handle, IspDoneFn done) {
  Queued q{static_cast<uint8_t>(r->words[0] & 0x3F), {}, r->arbPriority, r->responseExpected, handle, done};
  for (uint32_t i = 0; i < r->length && i < 10; ++i) q.octets.push_back(static_cast<uint8_t>(r->words[i]));
  QueuedRequests().push_back(q);
}

struct Ev {
  TrkEvent e{};
  explicit Ev(uint32_t id) { Put32(0, id); }
  Ev& Put32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) e.bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return *this;
  }
  Ev& Put16(uint32_t at, uint16_t v) {
    e.bytes[at] = static_cast<uint8_t>(v >> 8);
    e.bytes[at + 1] = static_cast<uint8_t>(v);
    return *this;
  }
  Ev& Put8(uint32_t at, uint8_t v) {
    e.bytes[at] = v;
    return *this;
  }
};

}  // namespace unit_event_kit
