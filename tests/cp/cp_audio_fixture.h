// A booted radio with the simulated DSP and the audio services on the CP
// task (the signalling fixture), codeplug instances 0 and 1 built from the
// factory schema with some numbers replaced, and the PERS events seen.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "cp/audio/audio_profiles.h"
#include "cp/audio/output_stage.h"
#include "cp/audio/signal_monitor.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/radio_hw/signalling_fixture.h"
#include "tests/storage/codeplug_build.h"

class CpAudioTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    cp_AudioProfilesTestReset();
    cp_OutputStageTestReset();
    cp_SignalMonitorTestReset();
    Events().clear();
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) { Events().push_back(id); });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    SignallingTest::TearDown();
  }
  static std::vector<uint16_t>& Events() {
    static std::vector<uint16_t> seen;
    return seen;
  }
  // Instances 0 and 1 from the factory schema with (id, record) -> number.
  void Codeplug(const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& rows = {}) {
    const FcInstance one = FactoryInstanceWith(1, rows);
    uint32_t status = 99;
    InThread([&] { status = fc_BuildInstance(0, fc_FactoryInstance(0)) | fc_BuildInstance(1, one); }, 600'000);
    ASSERT_EQ(status, 0u);
    board_DspClearLogs();
    tk::ClearLogs();
  }
  // The DSP commands sent, as {opcode, first item as a number}, keeping those of the set.
  static std::vector<std::pair<uint16_t, uint32_t>> Log(std::vector<uint16_t> keep) {
    std::vector<std::pair<uint16_t, uint32_t>> out;
    for (const auto& c : board_DspCommands()) {
      for (uint16_t k : keep) {
        if (c.opcode != k) continue;
        uint32_t v = 0;
        if (!c.items.empty()) {
          for (uint8_t b : c.items[0].data) v = (v << 8) | b;
        }
        out.emplace_back(c.opcode, v);
      }
    }
    return out;
  }
};
