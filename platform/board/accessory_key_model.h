// Accessory key controller model: the keys of an attached accessory or second
// keypad, its light lines and its switch, as a register block of six 32-bit
// registers at 0x80000E00. Mapped by board_Init. The factory board has no
// accessory: at power-up no key is present and every line reads 0.
//
//   0x80000E00 keys present: bit k for key id k (0..29); read only
//   0x80000E04 key event: a read takes the oldest waiting event (0 when
//              none): bit 31 valid, bit 8 state (0 pressed, 1 released),
//              bits 0..4 the key id. Up to 16 events wait; more are dropped.
//   0x80000E08 interrupt enable: bit 0; while set and an event waits,
//              vector 15 is raised (at each new event and at the write)
//   0x80000E0C light: bits 0..1 the two level lines, bit 2 the on line; stored
//   0x80000E10 switch output: bits 0..7; stored
//   0x80000E14 switch state: bits 0..7 the byte the accessory presents; read only
// Writes to the read-only registers are ignored; every write is recorded.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

constexpr uint32_t ACCKEY_BASE = 0x80000E00;
constexpr uint32_t ACCKEY_PRESENT = ACCKEY_BASE;
constexpr uint32_t ACCKEY_EVENT = ACCKEY_BASE + 0x04;
constexpr uint32_t ACCKEY_IRQ_ENABLE = ACCKEY_BASE + 0x08;
constexpr uint32_t ACCKEY_LIGHT = ACCKEY_BASE + 0x0C;
constexpr uint32_t ACCKEY_SWITCH_OUT = ACCKEY_BASE + 0x10;
constexpr uint32_t ACCKEY_SWITCH_STATE = ACCKEY_BASE + 0x14;
constexpr uint32_t ACCKEY_SIZE = 0x18;
constexpr uint32_t ACCKEY_VECTOR = 15;
constexpr uint32_t ACCKEY_EVENT_VALID = 1u << 31;
constexpr uint32_t ACCKEY_EVENT_RELEASED = 1u << 8;
constexpr uint32_t ACCKEY_EVENT_KEY_MASK = 0x1F;
constexpr uint32_t ACCKEY_LIGHT_ON = 1u << 2;
constexpr uint32_t ACCKEY_EVENTS = 16;

void board_AccessoryKeysPowerUp();

// The accessory attached with the keys of mask (bit k: key id k); 0 detaches
// it. The mask is taken as the register shows it, so a faulty accessory may
// present ids above 29.
void board_AccessoryKeysAttach(uint32_t mask);
// A key of the accessory changes: state 0 pressed, 1 released. False when the
// key is not present or 16 events wait.
bool board_AccessoryKeyEvent(uint32_t key, uint32_t state);
uint32_t board_AccessoryKeyEventsWaiting();
void board_AccessorySwitchStateSet(uint8_t state);

// Observation: the lines as driven, and every write (address, value).
uint32_t board_AccessoryLight();
uint8_t board_AccessorySwitchOutput();
const std::vector<std::pair<uint32_t, uint32_t>>& board_AccessoryKeyWrites();
void board_AccessoryKeyClearWrites();
