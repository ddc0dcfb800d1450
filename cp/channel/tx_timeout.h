// Transmit time-out timers: the limit on one transmission (a pre-alert ten
// seconds before it, the time-out report, an optional lock-out and its end)
// and the periodic interval reminder while the radio is not transmitting.
//
// Reports to the PERS task: events 0x0C00 pre-alert, 0x0C01 interval, 0x0C02
// time-out (value 0), message 0x0C03 lock-out with a u32 state (0 begins,
// 1 ends; big-endian).
//
// The settings come from the transmit part of the selected channel's record
// (the channel link machine loads them). Everything runs on the CP task; the
// four timers' expiries only post their work there.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"
#include "messages/pers.h"

constexpr uint16_t CP_EVT_TX_PREALERT = 0x0C00;
constexpr uint16_t CP_EVT_TX_INTERVAL = MSG_ID_TX_INTERVAL;
constexpr uint16_t CP_EVT_TX_TIMEOUT = 0x0C02;
constexpr uint16_t CP_MSG_TX_LOCKOUT = MSG_ID_TX_LOCKOUT;
constexpr uint32_t CP_TX_PREALERT_S = 10;

// Interval events.
enum : uint32_t {
  CP_INTERVAL_REMINDER_ON = 0,
  CP_INTERVAL_REMINDER_OFF = 1,
  CP_INTERVAL_TRANSMITTING = 2,
  CP_INTERVAL_NOT_TRANSMITTING = 3,
};

// Creates the timers not made yet; enabled 1, suppressed 0, all times 0.
void cp_TxTimeoutInit();
void cp_SetTxTimeoutConfig(const ChannelConfigRecord* record);
void cp_ClearTxTimeoutConfig();
void cp_StartTxTimeout();
void cp_StopTxTimeoutTimers();  // the lock-out keeps running
bool cp_IsTxTimeoutRunning();
bool cp_IsTxTimeoutActive();  // enabled and not suppressed
void cp_SuppressTxTimeout();
void cp_AllowTxTimeout();
void cp_PostSuppressTxTimeout();  // from any task
void cp_PostAllowTxTimeout();
void cp_UpdateTxIntervalTimer(uint32_t event);

// The key-up and de-key steps of the channel's transmit start and end: the
// caller reports the interval event (2 at key-up, 3 at de-key) and, at
// de-key, the radio operating state's update.
void cp_TxTimeoutKeyUp();  // starts the time-out unless running, inactive or exempt
void cp_TxTimeoutDeKey();  // stops the time-out when it runs

// For tests.
struct TxTimeoutView {
  uint8_t enabled;
  uint8_t suppressed;
  uint16_t timeout_s;
  uint16_t interval_s;
  uint16_t lockout_s;
  uint8_t reminder_on;
  uint8_t transmitting;
  bool timeout_running;
  bool prealert_running;
  bool lockout_running;
  bool interval_running;
};
TxTimeoutView cp_TxTimeoutView();
void cp_TxTimeoutTestReset();
