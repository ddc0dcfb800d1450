// Tests: a 0x180A data request built byte for byte as the request posting
// builds it (calls/slots/request_messages.h), from the fields the in-band
// modem and the data bridge read.
#pragma once

#include <cstdint>
#include <vector>

#include "calls/slots/request_messages.h"
#include "core/msg.h"

struct DataRequestFields {
  uint32_t operation_c = 0;   // the request word at 8
  uint32_t request_word = 0;  // the requester code in bits 24-31, the flags byte in 16-23
  uint32_t refuse = 0;
  uint16_t block_word = 0;
  uint16_t operation_a = 0;
  uint16_t operation_b = 0;
  uint16_t plain_count = 0;
  uint8_t continue_mode = 0;
  uint8_t check_flag = 0;
  std::vector<uint8_t> octets;
};

// The octets of 16-bit words, high octet first.
inline std::vector<uint8_t> tk_WordOctets(const uint16_t* words, uint32_t octets) {
  std::vector<uint8_t> out(octets);
  for (uint32_t i = 0; i < octets; ++i)
    out[i] = static_cast<uint8_t>(i % 2 == 0 ? words[i / 2] >> 8 : words[i / 2] & 0xFF);
  return out;
}

// The message in `storage` (kept by the caller while the message is used).
inline TaskMessage* tk_DataRequest(std::vector<uint64_t>* storage, const DataRequestFields& f) {
  const uint16_t size = call_DataRequestBytes(static_cast<uint32_t>(f.octets.size()));
  storage->assign((size + 7u) / 8u, 0);
  auto* bytes = reinterpret_cast<uint8_t*>(storage->data());
  auto* m = reinterpret_cast<TaskMessage*>(bytes);
  *m = {size, 0x180A, MSG_KIND_PLAIN};
  call_RequestHeadPut(bytes, {f.operation_c, static_cast<uint8_t>(f.request_word >> 24),
                              static_cast<uint8_t>(f.request_word >> 16)});
  CallDataBody b{};
  b.refuse = f.refuse;
  b.block_word = f.block_word;
  b.operation_a = f.operation_a;
  b.operation_b = f.operation_b;
  b.plain_count = f.plain_count;
  b.continue_mode = f.continue_mode;
  b.check_flag = f.check_flag;
  b.octet_count = static_cast<uint16_t>(f.octets.size());
  call_DataBodyPut(bytes, b, f.octets.data());
  return m;
}
