// A recorder in place of the short data bridge's two request entries, for
// the tests of the services that send short data (location reports, replies,
// monitor reports): each request is kept here and handed to nobody, and the
// codes of `script` are called back at once. call_ShortDataPathReset puts
// the recorder in place (it stays for the rest of the process, across
// boots); msg_ShortDataEntriesTestSet(nullptr) gives the bridge back.
#pragma once

#include <cstdint>
#include <vector>

#include "calls/short_data.h"

struct ShortDataPathRecord {
  bool prepared;         // call_SendDataRequestEx
  uint16_t channel;      // 0xFFFF for a prepared request
  uint32_t timeWord;
  uint32_t classWord;
  uint32_t kind;
  std::vector<uint8_t> data;    // the packet, or the prepared request
  std::vector<uint8_t> record;  // the channel record of a prepared request
  const DataJobProgressOps* ops;
};
struct ShortDataPathFake {
  std::vector<ShortDataPathRecord> sent;
  std::vector<uint32_t> script;
};
ShortDataPathFake* call_ShortDataPathFake();
// Clears the record and puts the recorder in the bridge's place.
void call_ShortDataPathReset();
// Calls the last request's call-back for the code (0..3).
void call_ShortDataPathComplete(uint32_t code);
