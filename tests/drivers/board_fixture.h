// A booted machine (the IO_HI start has started the SPI bus), plus helpers to run driver code
// on a task (code that waits must not run on the test body) and console
// commands through cctm_CommandRun.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "core/cmd_value.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/spi_bus.h"
#include "test_console/console_transport_test_hooks.h"
#include "tests/drivers/driver_fixture.h"

inline std::function<void()> g_board_job;
inline std::string g_board_out;
inline ConsoleCommand g_board_command;
inline ConsoleHandler g_board_handler;

class BoardTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    cctm_SetOutputSink([](const char* b, uint32_t n, void*) { g_board_out.append(b, n); }, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    g_board_job = nullptr;
    DriverTest::TearDown();
  }
  // Runs job on task and lets the machine run for ms.
  static void OnTask(uint32_t task, std::function<void()> job, uint64_t ms = 50) {
    g_board_job = std::move(job);
    sys_PostCallNoArgs(task, [](void*) { g_board_job(); });
    tk::RunFor(ms);
  }
  // Runs the handler on PERS with integer parameters; returns the output.
  static std::string Console(ConsoleHandler h, std::initializer_list<int32_t> ints) {
    cctm_ValueInit(&g_board_command.params, sidata_FLAVOUR_INT_32S);
    for (int32_t v : ints) cctm_IntListAppend(&g_board_command.params, v);
    return RunConsole(h);
  }
  // The same with a command line (kind 8).
  static std::string ConsoleLine(ConsoleHandler h, const char* line) {
    cctm_ValueFromCommandLine(line, &g_board_command.params);
    return RunConsole(h);
  }
  static std::string RunConsole(ConsoleHandler h) {
    g_board_out.clear();
    g_board_handler = h;
    sys_PostCallNoArgs(TASK_PERS, [](void*) { cctm_CommandRun(g_board_handler, &g_board_command); });
    tk::RunFor(100);
    return g_board_out;
  }
};
