#include "calls/slots/alert_service.h"

#include "calls/slots/request_posting.h"
#include "pers/status/request_gate.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kFlagD = 0x0000FF00;       // byte 1 of the flags word
constexpr uint32_t kFlagG2 = 0x00FF0000;      // byte 2 of the flags word
constexpr uint32_t kConditionShift = 3;       // byte 3, bits 3-7

struct Block {
  uint32_t flags;  // byte 0 kind-4-on, byte 1 flag D, byte 2 flag G2, byte 3 conditions and inhibits
  uint8_t mode2_allowed;
};
Block g;

// The flags word's byte 3 as a value of its own: condition bits from bit 3.
uint32_t Byte3() { return g.flags >> 24; }
void SetByte3(uint32_t b) { g.flags = (g.flags & 0x00FFFFFFu) | (b & 0xFF) << 24; }

}  // namespace

void alert_Init() {
  PLACEHOLDER("alert_Init");  // the block and the slots' codeplug load are not built yet
  g.mode2_allowed = 0;
  pers_RequestGateInit(&call_RequestGatePolicy);
}

void alert_SessionCondition(uint32_t which) {
  PLACEHOLDER("alert_SessionCondition");  // the slots' reaction to the condition is not built yet
  g.flags = (g.flags & ~kFlagD) | 1u << 8;
  const uint32_t condition = which == 0 ? ALERT_CONDITION_2 : ALERT_CONDITION_4;
  SetByte3(Byte3() | condition << kConditionShift);
}

void alert_SessionConditionEnd() {
  PLACEHOLDER("alert_SessionConditionEnd");  // the slots' reaction to the condition is not built yet
  g.flags &= ~kFlagD;
  SetByte3(Byte3() & ~((ALERT_CONDITION_2 | ALERT_CONDITION_4) << kConditionShift));
}

void alert_ConditionClear(uint32_t bits) {
  PLACEHOLDER("alert_ConditionClear");  // the slots' reaction and indicator 30 are not built yet
  SetByte3(Byte3() & ~((bits & 0x1F) << kConditionShift));
}

void alert_SetFlagG2(bool on) { g.flags = (g.flags & ~kFlagG2) | (on ? 1u << 16 : 0u); }

bool alert_FlagD() { return (g.flags & kFlagD) != 0; }
bool alert_FlagG2() { return (g.flags & kFlagG2) != 0; }
uint32_t alert_Conditions() { return (Byte3() >> kConditionShift) & 0x1F; }
bool alert_Mode2Allowed() { return g.mode2_allowed != 0; }
void alert_TestReset() { g = {}; }
