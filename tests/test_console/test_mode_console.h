// Test support: a booted radio whose test console holds port 0, the CP task
// in its alternate state and the PERS task in test mode, so numbered
// test-mode commands typed on the port run through the real parser, both
// dispatchers and the reply delivery. TypeLine types one line and returns
// what the console wrote after the given virtual time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cp/core/cp_task.h"
#include "pers/core/pers_startup.h"
#include "platform/board/dsp_model.h"
#include "platform/kernel/kernel.h"
#include "platform/testkit/testkit.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/test_console/console_port.h"

namespace test_mode_console {

class TestModeConsole : public tk::MachineTest {
 protected:
  static constexpr const char* kTmBad = "{C02}\r-";
  static constexpr const char* kTmRefused = "{C03}\r-";
  static constexpr const char* kTmPrompt = "\r-";
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP, CP_MSG_START, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(300);
    console_port::Attach();
    RunOnTask(TASK_CP, [] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
    RunOnTask(TASK_PERS, [] { pers_ModeTestSet(PERS_MODE_TEST); });
    board_DspClearLogs();
    tk::ClearLogs();
  }
  // The factory codeplug (instances 0 and 1) with field 0x03603 (the SIBT
  // selection) of instance 0 set to selection.
  static void Codeplug(uint16_t selection) {
    static std::vector<FcValue> values;
    static FcInstance zero;
    zero = fc_FactoryInstance(0);
    values.assign(zero.values, zero.values + zero.valueCount);
    for (FcValue& v : values) {
      if (v.id == 0x03603) v.number = selection;
    }
    zero.values = values.data();
    static uint32_t status;
    status = 99;
    static KernThreadObj obj;
    KernThread* t = kern_ThreadCreate(
        &obj, 11, [](uintptr_t) { status = fc_BuildInstance(0, zero) | fc_BuildInstance(1, fc_FactoryInstance(1)); },
        0, "codeplug", nullptr, 0);
    kern_ThreadResume(t);
    ASSERT_EQ(tk::RunUntil([t] { return kern_ThreadState(t) == KERN_THREAD_EXITED; }, 600'000), KERN_RUN_CONDITION);
    ASSERT_EQ(status, 0u);
    ASSERT_TRUE(db_IsInstanceOpen(0) && db_IsInstanceOpen(1));
    tk::ClearLogs();
  }
  static std::string TypeLine(const std::string& line, uint64_t ms = 100) {
    console_port::Type(line + "\r", ms);
    return console_port::Take();
  }
  // The DSP commands since the last clear: opcode and the 16-bit words of
  // their items, in order.
  struct Sent {
    uint16_t opcode;
    std::vector<uint16_t> words;
    bool operator==(const Sent&) const = default;
  };
  static std::vector<Sent> DspSent(std::initializer_list<uint16_t> opcodes) {
    std::vector<Sent> out;
    for (const auto& c : board_DspCommands()) {
      bool wanted = false;
      for (uint16_t o : opcodes) wanted = wanted || o == c.opcode;
      if (!wanted) continue;
      Sent s{c.opcode, {}};
      for (const auto& it : c.items) {
        for (size_t i = 0; i + 1 < it.data.size(); i += 2) s.words.push_back(uint16_t(it.data[i] << 8 | it.data[i + 1]));
      }
      out.push_back(s);
    }
    return out;
  }
};

}  // namespace test_mode_console
