// P25 test channel owner: the test commands 710 and 713 take the physical
// channel as owner (kind 0 or 2) with one of two operation tables. The first
// builds a Phase 2 channel record (channel kind 2) from the saved test
// frequencies and logical channel; the second a conventional record (kind 0)
// that returns the radio to conventional operation. Both share prepare,
// running and release. The start and stop completions of command 710 and its
// follow-up step live here too. CP task, except p25_MeasTestPost.
//
// The test state is kept here and filled by the test commands; the owner
// reads it when the channel takes the record.
#pragma once

#include <cstdint>

#include "cp/channel/phys_channel.h"

constexpr uint32_t P25_TEST_OWNER_NONE = 0;
constexpr uint32_t P25_TEST_OWNER_SELECTED = 2;
constexpr uint32_t P25_TEST_DSP_NONE = 15;     // no DSP test number stored
constexpr uint32_t P25_TEST_CHANNEL_NONE = 4;  // logical channel: none
constexpr uint32_t P25_MEAS_TEST_REPLY_ID = 210;

// Log codes.
enum : uint32_t {
  P25_TEST_LOG_REFUSED = 5980,    // the follow-up's registration refused (registry answer, 0)
  P25_TEST_LOG_NO_RECORD = 5981,  // prepare or release with a null record (operation, 0)
};

using P25TestCompletion = void (*)();

struct P25TestState {
  uint32_t owner_state = P25_TEST_OWNER_NONE;
  P25TestCompletion pending = nullptr;  // called once when the owner runs
  uint32_t logical_channel = 0;         // the Phase 2 record's channel number
  uint32_t tx_hz = 0;                   // saved frequencies
  uint32_t rx_hz = 0;
  uint32_t dsp_test = P25_TEST_DSP_NONE;
  // Phase 2 settings copied into the shared radio state by prepare.
  uint32_t wacn = 0xA4397;
  uint32_t system_id = 0x2CC;
  uint32_t colour_code = 0x2CC;
  uint8_t reset_old_data = 1;
  uint32_t talker_limit = 2;
};
P25TestState& p25_TestState();

// The two operation tables: Phase 2 test channel, return to conventional.
const ChannelOwnerOps* p25_TestOwnerPhase2Ops();
const ChannelOwnerOps* p25_TestOwnerConvOps();

// Stores the owner state and the completion, then registers as owner kind
// with ops. The registry's answer is returned; when it refuses (non-zero) the
// completion is cleared, since no running will ever call it.
uint32_t p25_TestOwnerRegister(uint32_t kind, const ChannelOwnerOps* ops, uint32_t owner_state,
                               P25TestCompletion completion);

// Shared operations.
void p25_TestOwnerPrepare(ChannelConfigRecord* record);
void p25_TestOwnerRunning(ChannelConfigRecord* record);
void p25_TestOwnerRelease(ChannelConfigRecord* record);

// Command 710's completions (final reply id 210, status 0), the synthesizer
// notice follow-up it installs (any context: posts) and the follow-up step on
// the CP task: owner state 0, stop completion, logical channel 0, owner kind
// 2 with the conventional table, DSP opcode 139 with 0.
void p25_MeasTestStart();
void p25_MeasTestStop();
void p25_MeasTestPost();
void p25_MeasTestFollowUp();

void p25_TestOwnerTestReset();
