// Channel sweep: visits a caller's list of channels one after the other on
// the physical channel. For each entry it becomes the channel owner (type 0)
// with a small receive-only configuration record, waits until the channel
// runs, measures the received signal strength and an RF activity indication,
// decides whether the entry qualifies and moves on. A sweep ends when an
// entry's strength exceeds the threshold (found), when the caller stops or
// finishes it, or after the requested number of passes.
//
// States: 0 idle, 1 switching, 2 running, 3 stopped, 4 waiting for quiet.
// Stop leaves the sweep in state 3 with its list held until
// cp_ChannelSweepContinue or cp_ChannelSweepFinish. The caller's result array
// must live until the end callback.
//
// CP task only; the sweep timer (timer context) and the RF control's
// callbacks (IO_HI) only post deferred calls to the CP task.
#pragma once

#include <cstdint>

// One entry of the caller's list (copied at start).
struct SweepEntry {
  uint32_t channel_kind;
  uint32_t modem_index;
  uint32_t rx_frequency;  // Hz
  uint8_t rx_option1;
  uint8_t rx_option2;
  uint32_t rf_param_a;  // first word of the RF configuration
  uint32_t rf_param_b;  // third word; also the entry's threshold level 0-2
  uint8_t enabled;      // 0: skip
};
static_assert(sizeof(SweepEntry) == 28);

constexpr int16_t CP_SWEEP_NO_STRENGTH = -2000;

// One result per entry, in an array owned by the caller, filled in place.
struct SweepResult {
  uint8_t done;
  int16_t strength;   // -2000 none
  uint32_t activity;  // 0 none, 1 activity, 2 no activity
  uint32_t word;
};
static_assert(sizeof(SweepResult) == 12);

struct SweepParams {
  uint16_t passes;  // 0 endless, n passes
  uint8_t measure_strength;
  uint8_t use_rf_activity;
  int16_t threshold;  // stored multiplied by 10
  uint16_t use_entry_threshold;
  uint32_t start;  // start index
};

// How cp_ChannelSweepContinue goes on.
struct SweepControl {
  uint8_t apply;           // take passes and measurement settings, reapply the RF configuration
  uint8_t replace_result;  // replace the result callback
  uint8_t replace_end;     // replace the end callback
  uint8_t replace_entry;   // replace the entry callback
  uint8_t clear_done;      // clear every done flag
  uint32_t how;            // 0 restart at 0, 1 at the current, 2 after it; 3 measure the next now, 4 the start now
};

using SweepResultFn = void (*)(uint16_t index, int16_t strength);
using SweepEndFn = void (*)();
using SweepFinishFn = void (*)();
using SweepStopFn = void (*)();
using SweepEntryFn = void (*)(uint16_t index);

// Start error bits.
enum : uint32_t {
  CP_SWEEP_ERR_ACTIVE = 0x01,
  CP_SWEEP_ERR_COUNT = 0x02,
  CP_SWEEP_ERR_LIST_HELD = 0x04,
  CP_SWEEP_ERR_RESULTS_HELD = 0x08,
  CP_SWEEP_ERR_LINK_BUSY = 0x10,
  CP_SWEEP_ERR_MODE_BUSY = 0x20,
};

enum : uint32_t {
  CP_SWEEP_IDLE = 0,
  CP_SWEEP_SWITCHING = 1,
  CP_SWEEP_RUNNING = 2,
  CP_SWEEP_STOPPED = 3,
  CP_SWEEP_WAITING = 4,
};

constexpr uint32_t CP_SWEEP_SWITCH_MS = 5000;
constexpr uint32_t CP_SWEEP_DWELL_MS = 100;

// Log codes.
enum : uint32_t {
  CP_LINE_SWEEP_NO_RECORD = 5770,    // an owner operation without a record (slot, 0)
  CP_LINE_SWEEP_NO_DONE = 5771,      // handover without a completion function (0, 0)
  CP_LINE_SWEEP_RF_RANGE = 5772,     // an RF configuration outside the ranges, not applied (kind, value)
  CP_LINE_SWEEP_STALE_TIMER = 5773,  // a timer expiry found while the timer runs again (state, index)
  CP_LINE_SWEEP_WHEN_IDLE_REPLACED = 5776,  // a when-idle function replaced one still waiting (0, 0)
};

uint32_t cp_ChannelSweepStart(const SweepParams& params, uint16_t count, const SweepEntry* entries,
                              SweepResult* results, SweepResultFn result_cb, SweepEndFn end_cb, SweepEntryFn entry_cb);
bool cp_ChannelSweepContinue(const SweepControl& control, const SweepParams& params, SweepResultFn result_cb,
                             SweepEndFn end_cb, SweepEntryFn entry_cb);
void cp_ChannelSweepStop(uint8_t code);
void cp_ChannelSweepFinish(uint8_t code);
void cp_ChannelSweepAbort(SweepFinishFn finish_cb);
// Calls fn once the sweep is idle: at once when it is, else after the end
// call-backs of the sweep that runs now. A second registration replaces a
// waiting one (logged).
using SweepWhenIdleFn = void (*)();
void cp_ChannelSweepWhenIdle(SweepWhenIdleFn fn);
uint32_t cp_ChannelSweepActive();
uint32_t cp_ChannelSweepStopped();
uint32_t cp_ChannelSweepRunning();
uint32_t cp_ChannelSweepStatusWord();
void cp_ChannelSweepInit();

// Test view: the current state and index.
uint32_t cp_ChannelSweepStateGet();
uint16_t cp_ChannelSweepIndexGet();

// Test hook: puts the sweep in a state as it stands (no list, no timer).
void cp_ChannelSweepTestStateSet(uint32_t state);
