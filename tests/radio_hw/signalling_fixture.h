// A booted radio with the simulated DSP and the audio services started on
// the CP task, signalling initialised, and the call processing and trunking
// stand-ins cleared; helpers that run code on the CP task and read the DSP's
// command log.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "cp/audio/audio_arbiter.h"
#include "cp/core/shared_state.h"
#include "cp/network/activity_monitor.h"
#include "radio_hw/subaudible.h"
#include "tests/radio_hw/audio_start.h"
#include "tests/radio_hw/dsp_fixture.h"

class SignallingTest : public DspTest {
 protected:
  void SetUp() override {
    DspTest::SetUp();
    cp_SquelchOverrideTestSet(0);
    cp_SharedStateTestReset();
    StartAudioOnCp();
    OnCp([] { sig_Init(); });
    board_DspClearLogs();
    tk::ClearLogs();
  }
  // Runs fn on the CP task, where signalling runs.
  void OnCp(std::function<void()> fn) {
    RunOnTask(TASK_CP, std::move(fn));
  }
  static std::vector<DspLoggedCommand> Sent(uint16_t opcode) {
    std::vector<DspLoggedCommand> out;
    for (const auto& c : board_DspCommands())
      if (c.opcode == opcode) out.push_back(c);
    return out;
  }
  // The opcodes sent, in order, keeping only those of the set.
  static std::vector<uint16_t> Ops(std::vector<uint16_t> keep) {
    std::vector<uint16_t> out;
    for (const auto& c : board_DspCommands())
      for (uint16_t k : keep)
        if (c.opcode == k) out.push_back(c.opcode);
    return out;
  }
  static std::vector<uint8_t> Item(uint16_t opcode, size_t item = 0) {
    const auto s = Sent(opcode);
    return s.empty() ? std::vector<uint8_t>{} : s.back().items.at(item).data;
  }
};
