// Relayed mode state.
//
// Keeps one current mode (0..8) with up to 20 16-bit parameters, taken either
// from the location service or from an attached device's serial mode command
// (codeplug field 0x12619 chooses), persists it (item 53), reports every
// change to the PERS side (messages 0x1436 and 0x2C14) and lets a mode lapse
// after the configured hold time (field 0x1261A, seconds). Everything runs in
// the PERS task; the listeners only post their events there.
#pragma once

#include <cstdint>

constexpr uint16_t PERS_MSG_RELAY_MODE = 0x2C14;   // u32 mode, u8 location flag, u8 count, u16 parameters[20]
constexpr uint16_t PERS_MSG_RELAY_STATE = 0x1436;  // u32 reason, u32 mode, u8 switch on, u8 count, u16 parameters[20]
constexpr uint16_t PERS_RELAY_MODE_SIZE = 56;
constexpr uint16_t PERS_RELAY_STATE_SIZE = 60;

// Reasons of 0x1436.
constexpr uint32_t PERS_RELAY_REASON_STARTUP = 0;
constexpr uint32_t PERS_RELAY_REASON_START = 1;
constexpr uint32_t PERS_RELAY_REASON_CHANGE = 2;

constexpr uint32_t PERS_RELAY_PARAMS = 20;
constexpr uint16_t PERS_RELAY_NV_ITEM = 53;  // the 48-byte state block
constexpr uint32_t PERS_RELAY_SOURCE_FIELD = 0x12619;  // 1: serial mode command
constexpr uint32_t PERS_RELAY_HOLD_FIELD = 0x1261A;    // hold time in seconds, 0 none

constexpr uint32_t PERS_RELAY_MODE_LAPSED = 8;
constexpr uint16_t PERS_RELAY_LAPSED_PARAM = 0xFFFF;

// Phases.
enum : uint32_t {
  PERS_RELAY_IDLE = 0,
  PERS_RELAY_ACTIVE = 1,
  PERS_RELAY_ENDING = 2,
  PERS_RELAY_LAPSED = 3,
};

// Log line codes.
enum : uint32_t {
  PERS_RELAY_LOG_NO_CODEPLUG = 58,  // init without codeplug instance 1: stays off (1, 0)
  PERS_RELAY_LOG_NOT_INIT = 139,    // start before a successful init (0, 0)
};

// From the timed switch's init. Without codeplug instance 1 it logs and the
// relay stays uninitialised.
void pers_RelayInit(uint8_t enabled);
void pers_RelayStart();
// count above 20 counts as 20; parameters may be null (count 0 is stored).
void pers_RelayStateSet(uint32_t mode, uint8_t count, const uint16_t* parameters);
// 1 unless the phase is lapsed.
uint32_t pers_RelayNotLapsed();
// Sends 0x1436 with the current state and the given reason.
void pers_RelayReport(uint32_t reason);

// The same init with the configuration given rather than read from the
// codeplug (tests).
void pers_RelayInitWith(uint8_t enabled, uint8_t serial_source, uint32_t hold_ms);
void pers_RelayTestReset();
