// The adjustable level: a value between a configured minimum and 255 that
// the user steps by 20, the HAL task maps onto its hardware range, and the
// engine reports to a linked unit.
//
// Settings (instance 2): 0x22201 the minimum (16 bits, at most 254, 0 when
// closed),
// 0x22205 the number of steps (16 bits, 2 when closed; at most 20: more is
// logged and taken as 20, because 21 steps would give a range top of 268,
// past the u8). The range top is steps x 12.75 rounded half away from zero
// (2 steps: 26; 20 steps: 255). The level persists in variable 106 (1 byte).
//
// Messages (local node both ways unless said):
//   0x1D12 (20 bytes) to PERS from the HAL call-back: u8 value at 12, u32 at
//          16 (1 for a change, 0 for the first report); back from PERS the
//          same layout with the sender's node at byte 10.
//   0x1CBF (20 bytes) to PERS: u32 0, u8 head value, u8 level, pad 2.
//
// UIMMI_ENGINE task, except mmi_LevelHardwareReport (HAL task), which only
// builds and sends its message.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t MMI_NV_LEVEL = 106;
constexpr uint32_t MMI_FIELD_LEVEL_MIN = 0x22201;
constexpr uint32_t MMI_FIELD_LEVEL_STEPS = 0x22205;
constexpr uint32_t MMI_LEVEL_MIN_MAX = 254;
constexpr uint32_t MMI_LEVEL_STEPS_MAX = 20;
constexpr uint32_t MMI_LEVEL_STEPS_CLOSED = 2;
constexpr int32_t MMI_LEVEL_STEP = 20;
constexpr uint16_t MSG_ID_LEVEL_REPORT = 0x1D12;
constexpr uint16_t MSG_ID_LEVEL_SEND = MSG_ID_GROUP_SELECT;
constexpr uint32_t MMI_LEVEL_MESSAGE_SIZE = GROUP_SELECT_BYTES;

enum : uint32_t {
  MMI_LOG_LEVEL_STEPS = 385,  // a step count above 20 (steps, 0); 20 is used
};

void mmi_LevelInit();
void mmi_LevelHardwareReport(uint8_t value, uint8_t state);
void mmi_LevelMessage(const TaskMessage* m);
void mmi_LevelSend(uint32_t unused, uint32_t flag);
void mmi_LevelStep(uint32_t up);
// The display brightness step (keys 28/29, the brightness dialog): the
// level after one step of 20 up or down, stored and reported on a change.
uint8_t mmi_BrightnessStep(uint32_t up);
// The configured minimum (0x22201, at most 254; 0 with the instance closed).
uint8_t mmi_LevelMinimumRead();
// The range top of a step count: steps x 12.75, halves away from zero.
uint8_t mmi_LevelRangeTop(uint32_t steps);

struct LevelState {
  uint8_t level;
  uint8_t minimum;
  uint8_t maximum;
};
LevelState mmi_LevelStateGet();
void mmi_LevelStateSet(LevelState s);  // tests
