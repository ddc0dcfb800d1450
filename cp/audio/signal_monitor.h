// Signal monitor: whether a signal is present on the current channel.
//
// Configured from the channel's monitor settings (mode 0..3, level 0..3,
// 3 = the alternate RF value), it registers with RF control's squelch
// (modes 0 and 2) or threshold detector (modes 1 and 3), collects detect
// indications from RF control (bit 0) and the trunking link (bit 1), holds a
// hang time before declaring the signal gone and lets callers force the
// answer. Its value: 0 not active, 1 present, 2 absent. Changes go to the
// PERS task (0x0C33 present, 0x0C34 absent), the path arbiter, the tone
// evaluation, a unit-4 burst, two hooks and up to seven listeners.
//
// CP task only; the detect call-backs and the hang timer only post.
#pragma once

#include <cstdint>

constexpr uint32_t CP_MONITOR_LISTENERS = 7;
constexpr int16_t CP_MONITOR_UNLOADED = -32000;
constexpr uint32_t CP_MONITOR_MIN_HANG_MS = 50;  // mode 3
constexpr uint16_t CP_MONITOR_EVENT_PRESENT = 0x0C33;
constexpr uint16_t CP_MONITOR_EVENT_ABSENT = 0x0C34;
constexpr uint16_t CP_MONITOR_NO_CHANNEL = 0xFFFF;

enum : uint32_t {
  CP_LOG_MONITOR_MODE_FIELD = 5580,  // a monitor mode field value outside 0..2 (value, record): mode 0
  CP_LOG_MONITOR_MODE = 5581,        // start in an unknown mode (mode, 0): no detector
  CP_LOG_MONITOR_UNLOADED = 5582,    // a threshold still unloaded (level, threshold)
  CP_LOG_MONITOR_LEVEL = 5583,       // a threshold asked for a level above 2 (level, 0): level 0's
  CP_LOG_MONITOR_NO_CHANNEL = 5584,  // channel threshold of no channel (0xFFFF, 0): level 0's
  CP_LOG_MONITOR_RF_INDEX = 5585,    // an RF configuration index above 2 (index, kind): not sent
  CP_LOG_MONITOR_NO_CODEPLUG = 5586, // started without codeplug instance 1 (1, 0): hang time 0
};

struct SignalMonitorConfig {
  uint32_t mode;   // 0..3
  uint32_t level;  // 0..3
  uint8_t option1;
  uint8_t option2;
  uint8_t temp_override_request;
  uint8_t fixed_override_request;
  uint32_t temp_override_value;   // 1 present, other absent
  uint32_t fixed_override_value;  // 1 present, other absent
  uint8_t mode2_request;
  uint8_t alt_request;
  uint32_t alt_rf_value;
  uint8_t rf_setting;
  uint8_t burst;  // unit-4 burst at a present report
};

using CpMonitorListenerFn = void (*)(uint32_t value);
using CpMonitorHookFn = uint32_t (*)(uint32_t previous);  // slot 1 gets 0, slot 2 slot 1's result

void cp_SignalMonitorInit();
void cp_SignalMonitorConfigLoad(uint16_t channel, uint16_t record, SignalMonitorConfig* config, uint32_t keep);
void cp_SignalMonitorConfigure(const SignalMonitorConfig* config, uint32_t index);
void cp_SignalMonitorRestart(uint32_t index);
void cp_SignalMonitorStart();
void cp_SignalMonitorStop(uint32_t cancel);
void cp_SignalMonitorOverride(uint32_t value);
void cp_SignalMonitorDetectLinkPost(uint8_t detect);
// A detect indication on the CP task: source bit 0 RF control, 1 the link.
void cp_SignalMonitorDetect(uint32_t bit, uint8_t on);
uint32_t cp_SignalMonitorValueGet();
bool cp_SignalMonitorIsPresent();
bool cp_SignalMonitorIsActive();
bool cp_SignalMonitorIsRunning();  // started and not stopped since
uint32_t cp_SignalMonitorModeGet();
void cp_SignalMonitorModeSet(uint32_t mode);
uint32_t cp_SignalMonitorLevelGet();
void cp_SignalMonitorLevelSet(uint32_t level);
void cp_SignalMonitorAltValueSet(uint32_t value);
void cp_SignalMonitorSeenUpdate();
uint32_t cp_SignalMonitorSeenGet();
void cp_SignalMonitorListenerAdd(CpMonitorListenerFn callback, uint32_t order);
void cp_SignalMonitorListenerRemove(CpMonitorListenerFn callback);
void cp_SignalMonitorHookAdd(CpMonitorHookFn fn);
void cp_SignalMonitorHookRemove(CpMonitorHookFn fn);
int16_t cp_SignalMonitorThreshold(uint32_t level);
int16_t cp_SignalMonitorChannelThreshold(uint16_t channel);

// For tests and diagnostics.
struct CpMonitorView {
  uint32_t running, active, detected, override_mode, override_value;
  uint32_t hang, reported, detect_bits, hang_ms;
  uint8_t absent_pending, first_report;
  SignalMonitorConfig config;
};
CpMonitorView cp_SignalMonitorView();
void cp_SignalMonitorTestReset();
// Puts the monitor in a state that offers value (active unless 0) in mode.
void cp_SignalMonitorTestSet(uint32_t value, uint32_t mode);
