// Machine kit: powers up the whole machine (kernel, board models, surviving
// memory) for a test or a fuzz input, records what the firmware reports
// through the HAL's trace sinks, and turns fatal stops and board resets into
// C++ exceptions the caller can expect. It does without GoogleTest (the fuzz
// targets use it alone); testkit.h makes it a fixture.
//
// How a stop reaches the test:
// - The firmware's fatal path reports hal_TraceFatal(info1, info2, pc) and
//   then calls hal_BoardReset(HAL_RESET_FATAL); the watchdog model calls
//   hal_BoardReset(HAL_RESET_WATCHDOG); a restart calls it with
//   HAL_RESET_SOFTWARE.
// - The kit's reset hook records a FatalStop and halts the machine. On a
//   firmware thread (fiber) it leaves through kern_HaltFromFiber, so the Run
//   call in progress returns KERN_RUN_HALTED and tk::RunFor / RunUntil /
//   RunUntilQuiescent throw the recorded FatalStop. On the driver (a test body
//   calling firmware directly, or an interrupt or event delivered there) it
//   throws the FatalStop at once, through whatever called it.
// - A kernel fatal (the kernel's fatal handler) stops the same way with
//   info1 = TK_KERNEL_FATAL | code (a KernFatalCode), info2 = 0, pc = 0.
// Once halted, nothing runs until the next kern_Init (TearDown does that);
// further Run calls throw the same stop again.
//
// Objects on a fiber's stack are not destroyed when the fiber is abandoned
// (halt, kern_Init); a thread entry that owns heap objects leaks them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

constexpr uint32_t TK_KERNEL_FATAL = 0x4B000000;  // info1 of a kernel fatal: | KernFatalCode

namespace tk {

// A fatal stop or board reset. reason is a HalResetReason; for
// HAL_RESET_FATAL the three words are those reported by the fatal path (all 0
// when the reset came without a report), for the other reasons they are 0.
struct FatalStop : std::exception {
  uint32_t info1 = 0;
  uint32_t info2 = 0;
  uint32_t pc = 0;  // code word (hal_CodeAddr32)
  uint32_t reason = HAL_RESET_FATAL;

  FatalStop() = default;
  // detail: a text that outlives the stop (the kernel's description of its fatal).
  FatalStop(uint32_t i1, uint32_t i2, uint32_t code_pc, uint32_t why, const char* detail = nullptr);
  const char* what() const noexcept override { return text_; }

 private:
  char text_[160] = {};
};

// A machine's power-up and tear-down (tk::MachineTest in testkit.h does them
// for each test; the fuzz targets run one machine per input). MachinePowerDown
// returns false when a thread or a registered RAM range was left behind.
void MachinePowerUp();
bool MachinePowerDown();

// A board reset between two boots of one run: a fresh kernel and board with
// both flash devices and the surviving memory kept, and no stop recorded.
// The caller then boots the firmware again.
void MachineReset();

// Everything logged (hal_TraceLog) since SetUp or ClearLogs, in order.
const std::vector<HalLogRecord>& Logs();
void ClearLogs();
size_t LogCount(uint32_t line);
bool Logged(uint32_t line);

// The last stop recorded in this test, null when none.
const FatalStop* LastFatal();

// Placeholder names reached since SetUp (the HAL's table).
std::vector<std::string> Placeholders();
bool PlaceholderReached(const char* name);

// Run the machine on the virtual clock. Each returns the kernel's result, or
// throws the recorded FatalStop when the run halted with a stop.
//
// RunFor, RunTo and RunUntil run to their time limit even when nothing keeps
// the machine busy (only the tick or the watchdog armed): they hold it busy
// with an event of their own at the limit, so time-driven behaviour happens
// and they never return KERN_RUN_QUIESCENT. RunUntilQuiescent returns as soon
// as nothing is ready and nothing keeps the machine busy (kernel alarms,
// thread time-outs and busy device events do).
KernRunResult RunFor(uint64_t ms);
KernRunResult RunTo(KernCounts when);  // to an absolute time in counts; a past time returns at once
KernRunResult RunUntilQuiescent(uint64_t limit_ms = 3'600'000);

// Each expected stop (EXPECT_FATAL, EXPECT_BOARD_RESET in testkit.h) starts
// from a machine with no crash record pending: the kit clears the surviving
// block's crash area first, so a test with many expected stops never reaches
// the fatal path's repeated-failure escalation (a forced watchdog reset). The
// record of the last stop stays readable after the macro. A test that
// examines the escalation itself turns the clearing off for the rest of the
// test.
void KeepCrashRecord(bool keep);

namespace detail {
KernRunResult RunHeld(bool (*pred)(void*), void* ctx, KernCounts deadline);
void BeforeExpectedStop();
}

// Runs until pred() is true (checked whenever control returns to the driver)
// or limit_ms have passed.
template <class F>
KernRunResult RunUntil(F pred, uint64_t limit_ms) {
  auto check = [](void* ctx) -> bool { return (*static_cast<F*>(ctx))(); };
  return detail::RunHeld(check, &pred, kern_Now() + limit_ms * KERN_COUNTS_PER_MS);
}

}  // namespace tk
