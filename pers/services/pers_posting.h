// PERS posting helpers: fixed messages to the PERS task, the sorted key
// table lookup, the persistent-variable reset on request, the DSP health
// check of the start-up and an empty step of the 0x1D40 fan-out.
//
// Messages sent to the PERS task (offsets from the message start):
//   given id  12  copy: address 3, 0, local node, local port
//   0x1C66    16  heap 126: address (node, 0, node, 0); u32 12 the request
//                 kind (low 8 bits of the argument)
//   0x1C9C    32  copy: address 4, 2, node, port; byte 12 = 1; u32 16 the
//                 indicator; byte 20 the value; u32 24 = 3; byte 28 = 0
// Example: pers_PostPowerDownRequest(0x102) on node 1 sends
//   00 10 1C 66 | kind | 01 00 01 00 | 00 00 00 02
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "core/upcalls.h"  // pers_PostIndicatorEvent, which core calls

constexpr uint16_t PERS_MSG_POWER_DOWN_REQUEST = 0x1C66;
// 0x1C66 in the addressed form, one definition for its builders (here, the
// engine's request) and the system messages' handler.
constexpr uint16_t PERS_POWER_DOWN_REQUEST_BYTES = 16;
constexpr uint32_t PERS_POWER_DOWN_REQUEST_AT_KIND = 12;  // u32
static_assert(PERS_POWER_DOWN_REQUEST_AT_KIND == MSG_ADDRESSED_AT_BODY &&
              PERS_POWER_DOWN_REQUEST_AT_KIND + 4 == PERS_POWER_DOWN_REQUEST_BYTES);
constexpr uint16_t PERS_MSG_INDICATOR_EVENT = 0x1C9C;
constexpr uint16_t PERS_MSG_NV_RESET = 0x1D39;
constexpr uint32_t PERS_KEY_NOT_FOUND = 999;

enum : uint32_t {
  PERS_LOG_DSP_FAULT_BIT = 9174,  // the DSP information word has its fault bit (word, 0)
};

struct PersKeyValue {
  uint16_t key;
  uint16_t value;
};

void pers_PostShortMessage(uint16_t id);
void pers_PostPowerDownRequest(uint32_t kind);
// Binary search of count pairs sorted by key; not found (or no pairs):
// *value = 999 and false.
bool pers_KeyValueFind(uint16_t key, uint32_t* value, const PersKeyValue* table, uint32_t count);
// The MMI engine's 0x1D39: byte 12 must be 0; byte 13: 0 reset all, 1 the
// codeplug-dependent variables, other nothing. Once per run.
void pers_NvResetRequest(TaskMessage* m);
bool pers_DspHealthy();
void pers_RouteStub();
void pers_PostingTestReset();
