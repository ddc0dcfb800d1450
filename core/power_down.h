// Power-down sequence: the orderly switch-off or restart from the
// application, and the one-time power event. Every step runs in the PERS
// task (completions and timer expiries are posted there).
//
// States: 0 idle, 1 waiting for the hooks (5000 ms bound), 2 deregistering,
// 3 waiting for the commit trigger (0x0C3A), 4 committing and flushing
// (500 ms, then 4500 ms, then 500 ms), 5 finishing, 6 final step taken.
// Modes: 0 power off, 1 restart, 2 power off, 3 power off without the hooks
// and the persistent writes, 4 power off into the shutdown loop's mode 2,
// above 4 straight to deregistration, then power off.
//
// Final step by mode: 0 and above 4 sys_Shutdown(0), 1 sys_RebootNow(), 2 and
// 3 the shutdown loop in mode 1 (sys_Shutdown(0)), 4 sys_Shutdown(1).
//
// Fatal stops (info1, info2): a full hook table (0, 0); a final step from a
// state other than 1, 5, 6, and so a timer expiry in states 2 and 3
// (state, mode).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

constexpr uint32_t PATH_HOOKS = 6;
constexpr uint16_t PATH_MSG_POWER_EVENT = 0x2842;    // to PERS: the addressed form, no fields
constexpr uint16_t PATH_POWER_EVENT_BYTES = 12;
static_assert(PATH_POWER_EVENT_BYTES == MSG_ADDRESSED_AT_BODY);
constexpr uint16_t PATH_MSG_POWER_MODE = 0x1C67;     // 16 bytes, to PERS
constexpr uint16_t PATH_MSG_CP_SHUTDOWN = 0x184D;    // 12 bytes, to CP
constexpr uint16_t PATH_MSG_COMMIT_TRIGGER = 0x0C3A; // CP task shut down
constexpr uint16_t PATH_MSG_NODE_REPORT = 0x1C69;    // a node's power-down report
// 0x1C69: the addressed form (the reporting node and port, twice) and a u32
// at 12 (1 from the PERS task, 0 from the MMI engine; not read): 16 bytes.
constexpr uint16_t PATH_NODE_REPORT_BYTES = 16;
constexpr uint32_t PATH_NODE_REPORT_AT_WORD = 12;
static_assert(PATH_NODE_REPORT_AT_WORD == MSG_ADDRESSED_AT_BODY && PATH_NODE_REPORT_AT_WORD + 4 == PATH_NODE_REPORT_BYTES);
constexpr uint16_t PATH_MSG_IGNORED_FROM = 0x9C00;

constexpr uint32_t PATH_HOOK_MS = 5000;
constexpr uint32_t PATH_STEP_MS = 500;
constexpr uint32_t PATH_LONG_WAIT_MS = 4500;
constexpr uint32_t PATH_INDICATOR_EVENT = 43;

enum : uint32_t {
  PATH_LOG_LATE_HOOK = 1175,       // a hook added once the sequence started (state, 0)
  PATH_LOG_HOOKS_OUT_OF_ORDER = 1052,  // all hooks finished outside state 1 (state, count)
  PATH_LOG_DEREGISTER_STATE = 1070,    // deregistration done outside state 2 (state, 0)
};

// A hook is called with the completion it must call when it is done.
using PathHookDone = void (*)();
using PathShutdownHook = void (*)(PathHookDone done);

void path_AddShutdownHook(PathShutdownHook fn);
uint32_t path_IsShuttingDown();
// In the PERS task, from state 0 only (ignored otherwise).
void path_PowerDownStart(uint32_t mode);
// The filter shown the messages the PERS task handles while it powers down:
// ids 0 and from 0x9C00 are not its own; 0x1C69 is a node's power-down
// report (this node's, or the node's variant bit; in state 5 the final step
// follows); 0x0C3A is the commit trigger. True when the message was taken.
bool path_PowerMessageFilter(const TaskMessage* m);
// Once per boot, unless disabled: 0x2842 to the PERS task with the address
// {node 3, port 0, this node, this port}.
void path_PostPowerEventOnce();
void path_PowerEventDisable(uint32_t flag);
// 0x1C67 to the PERS task with {this node, port 2, this node, port 2} and
// the u32 code.
void path_SendPowerMode(uint32_t code);

// Read-only views for the crash dump, diagnostics and tests.
const uint32_t* path_PowerDownStateWord();
uint32_t path_PowerDownMode();
uint32_t path_PowerDownLongWait();
uint32_t path_PowerDownNodeBits();
uint32_t path_PowerDownOwnReport();
uint32_t path_PowerEventSent();  // 1 once the power event went this boot
