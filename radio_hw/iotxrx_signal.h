// Signal strength, thresholds and lock monitoring of RF control: the
// threshold pairs given to the DSP, the DSP's signal reports (messages 1-4,
// IO_HI) and squelch report (message 5, CP task), the latest signal, the
// threshold observers (5), threshold listeners (8), averaging monitors and
// squelch listeners (4), the two synthesizer lock-detect monitors and the
// receiver timing statistics.
//
// Units: signals in tenths of a dBm (s16); the latest starts at -1300 and
// returns there at every reconfiguration. Threshold pairs are (low, high) in
// dBm, sent x 10.
//
// Opcode 45 items: u16 1; 20 bytes = five pairs as ten s16 (low, high; unused
// pairs 0); 10 bytes = five zero words; u16 pair count. All big-endian.
// Signal report record (messages 1-4), 4 bytes: u16 crossing bits (bit i =
// the i-th configured pair, 1 above its high value), s16 signal. Squelch
// record (message 5), 2 bytes: u16 value (1 open).
//
// Averaging monitor window N = (windowMs + 25) / 50 within 1..500 reports;
// the sum of N s16 values stays within 32 bits.
//
// Codeplug (instance 0): 0x2A0B (3 thresholds, stored as magnitudes),
// 0x2A0C (3 hysteresis), squelch pairs 0x2A13/0x2A14, 0x2A0D/0x2A0E,
// 0x2A0F/0x2A10, 0x2A11/0x2A12, second pair 0x2A15/0x2A16, optional pair
// 0x2A17/0x2A18 enabled when 0x2B15 reads 1.
//
// Fatal stops (info1, info2): 0x2A0B or 0x2A0C missing (field, 0); a squelch
// pair index above 3 (index, 3); a threshold index above 2 (index, 2); an
// observer kind above 6 (kind, 6); a full observer, listener or squelch
// listener table (size, 0); a monitor without call-back (0, 0).
#pragma once

#include <cstdint>

constexpr int16_t IOTXRX_SIGNAL_NONE = -1300;
constexpr int16_t IOTXRX_SIGNAL_TIMEOUT = -1500;
constexpr uint32_t IOTXRX_PAIRS = 5;
constexpr uint32_t IOTXRX_OBSERVERS = 5;
constexpr uint32_t IOTXRX_LISTENERS = 8;
constexpr uint32_t IOTXRX_SQUELCH_LISTENERS = 4;
constexpr uint32_t IOTXRX_LOCK_SLOTS = 5;
constexpr uint32_t IOTXRX_MONITOR_MAX_N = 500;
constexpr uint32_t IOTXRX_LOCK_FAST_MS = 20;
constexpr uint32_t IOTXRX_LOCK_SLOW_MS = 50;
constexpr uint32_t IOTXRX_TIMING_POINTS = 8;
constexpr uint32_t IOTXRX_TIMING_UNMUTE = 7;  // the point the mute arbiter marks as the audio unmutes

enum IotxrxThresholdKind : uint32_t {
  IOTXRX_KIND_SQUELCH = 0,
  IOTXRX_KIND_NORMAL = 1,
  IOTXRX_KIND_SECOND = 2,
  IOTXRX_KIND_FIXED = 3,
  IOTXRX_KIND_OPTIONAL = 4,
  IOTXRX_KIND_NONE = 5,
};

enum IotxrxLockCode : uint32_t {
  IOTXRX_LOCK = 0,
  IOTXRX_UNLOCK = 1,
  IOTXRX_LD_FAILED = 2,
  IOTXRX_LD_ALREADY = 3,
};

enum IotxrxMonitorReason : uint32_t {
  IOTXRX_MON_FIRST = 0,
  IOTXRX_MON_REPEAT = 1,
  IOTXRX_MON_CROSSING = 2,
  IOTXRX_MON_TIMEOUT = 3,
};

enum IotxrxTimingPoint : uint32_t {
  IOTXRX_T_RX_ON = 0,
  IOTXRX_T_RSSI,
  IOTXRX_T_SQUELCH,
  IOTXRX_T_SUB_SIG,
  IOTXRX_T_DIG_SYNC_INVALID,
  IOTXRX_T_DIG_SYNC_VALID,
  IOTXRX_T_DIG_PREAMBLE,
  IOTXRX_T_UNMUTE,
};

// Log codes.
enum : uint32_t {
  IOTXRX_LINE_SQUELCH_INDEX = 4570,  // a squelch pair index above 3, before the stop (index, 0)
};

struct ThresholdRequest {
  uint8_t normal;    // kind 1 wanted
  uint32_t index;    // 0..2
  uint8_t selected;  // kind 0 wanted
  uint32_t unused;
  uint8_t second;        // kind 2 wanted
  uint8_t fixed;         // kind 3 wanted
  uint8_t use_codeplug;  // thresholds from the codeplug, else explicit
  int16_t explicit_dbm;
};

using SignalObserverFn = void (*)(int16_t signal, uint32_t frequency, uint32_t kind, uint32_t state);
using ThresholdListenerFn = void (*)(int16_t signal, uint32_t frequency, uint32_t kind, uint32_t crossed);
using SignalMonitorFn = void (*)(int16_t average, uint32_t state, uint32_t reason);
using SquelchListenerFn = void (*)(const uint8_t* open);
using LockDetectFn = void (*)(const uint32_t* code);

// Start-up (RF control frame and receiver side).
void iotxrx_SignalThresholdsInit();  // thresholds from the codeplug
void iotxrx_SignalSideInit();        // tables, monitors, squelch, DSP entries
void iotxrx_SignalSideStop();

// Thresholds; the caller must be able to block (DSP commands).
void iotxrx_SetThresholds(const ThresholdRequest& request);
void iotxrx_SetCustomThreshold(int16_t threshold, int16_t hysteresis);
void iotxrx_SelectSquelchPair(uint32_t index);
void iotxrx_ClearSquelchPair();
void iotxrx_StartSignalReports();
void iotxrx_StopSignalReports();
uint32_t iotxrx_ThresholdPairs(int16_t (*pairs)[2], uint32_t* kinds);  // the last build; returns N

void iotxrx_AddSignalObserver(SignalObserverFn callback, uint32_t frequency, uint32_t kind, uint8_t report_always);
void iotxrx_RemoveSignalObserver(SignalObserverFn callback);
void iotxrx_AddThresholdListener(uint32_t kind, ThresholdListenerFn callback);
void iotxrx_RemoveThresholdListener(uint32_t kind, ThresholdListenerFn callback);
// Posted to IO_HI.
void iotxrx_AddSignalMonitor(int16_t upper, int16_t lower, uint32_t frequency, uint32_t window_ms, uint32_t repeat_ms,
                             uint32_t timeout_ms, SignalMonitorFn callback);
void iotxrx_RemoveSignalMonitor(SignalMonitorFn callback);
uint32_t iotxrx_MonitorWindow(uint32_t window_ms);  // N
uint32_t iotxrx_MonitorRepeat(uint32_t repeat_ms);

int16_t iotxrx_GetRssi();
uint32_t iotxrx_GetRssiFrequency();
// The remote control session's quality report: the latest signal report
// (tenths of dBm, sign-extended; IOTXRX_SIGNAL_NONE before the first) and
// the state of the threshold kind its observers were last told (0 none of
// that kind, 1 below, 2 above).
uint32_t iotxrx_GetStatValue();
uint32_t iotxrx_GetStateValue(uint32_t kind);
// The readings of the periodic radio status: the receive level (the latest
// signal report, tenths) and the receiver status register.
int16_t iotxrx_GetCalWord();
uint32_t iotxrx_ReadStatusWord();
// The receive frequency of the client just applied (receiver side).
void iotxrx_SignalSetFrequency(uint32_t hz);

// Lock detect: side IOTXRX_SIDE_RX or IOTXRX_SIDE_TX.
void iotxrx_LockArm(uint32_t side);
void iotxrx_RegisterRxLockDetect(LockDetectFn callback);
void iotxrx_RegisterTxLockDetect(LockDetectFn callback);
void iotxrx_DeregisterRxLockDetect(LockDetectFn callback);
void iotxrx_DeregisterTxLockDetect(LockDetectFn callback);
void iotxrx_ReportRxLocked();
void iotxrx_ReportTxLocked();
const char* iotxrx_LockCodeText(uint32_t code);  // "LOCK", "0LOCK", ...
uint32_t iotxrx_LockPeriodMs(uint32_t side);
uint32_t iotxrx_LockState(uint32_t side);  // last reported code, 0xFF before any

// Squelch.
uint32_t iotxrx_GetSquelch(uint8_t* open);
void iotxrx_ClearSquelchReport();
void iotxrx_AddSquelchListener(SquelchListenerFn callback);
void iotxrx_RemoveSquelchListener(SquelchListenerFn callback);

// Timing statistics (the lap timer's readers take iotxrx_Timing()).
struct LapTimer;
void iotxrx_TimingCreate(uint16_t points);
void iotxrx_TimingMark(uint32_t point);
LapTimer* iotxrx_Timing();
const char* const* iotxrx_TimingNames();

// DSP queries; the caller must be able to block.
uint16_t iotxrx_QueryDsp39(uint8_t (&out)[2]);
uint16_t iotxrx_GetDsp42();
uint16_t iotxrx_QueryDsp155();
uint16_t iotxrx_QueryDsp76();

// DSP message entries (installed by iotxrx_SignalSideInit).
void iotxrx_SignalReportEntry1(void* record);
void iotxrx_SignalReportEntry2(void* record);
void iotxrx_SignalReportEntry3(void* record);
void iotxrx_SignalReportEntry4(void* record);
void iotxrx_SquelchReportEntry(void* record);

void iotxrx_SignalTestReset();
