// lwIP's operating-system hooks on the radio: a thread of lwIP is a
// deferred call on the CP task, a timeout is a software timer whose expiry is
// posted to the CP task, time is the platform clock. lwIP's sys_now,
// sys_jiffies, sys_timeouts_init, sys_timeout and sys_untimeout (C linkage)
// are defined on these.
//
// Timeouts: a list of nodes {timer, handler, argument, number}, appended at
// the tail, touched on the CP task only. 0 ms calls the handler at once,
// inside pd_SysTimeout. An expiry posts its node's number; on the CP task
// the node is unlinked (timer deleted, node freed) and its handler called.
// When the node is gone (an untimeout came between the expiry and its
// posted call), line 160 is logged and the handler is not called: lwIP
// cancels a timeout right before freeing what its argument points to.
// An untimeout removes the first node (from the head) with the same handler
// and argument.
#pragma once

#include <cstdint>

using PdSysFn = void (*)(void* arg);

enum PdSysHooksLogCode : uint32_t {
  PD_SYS_LOG_EXPIRY_GONE = 160,  // an expiry whose timeout was removed meanwhile (number, 0)
};

// Posts fn(arg) to the CP task; the name, stack size and priority a thread
// would have are not used. Returns 0.
uint32_t pd_SysThreadNew(PdSysFn fn, void* arg, uint32_t stack_size, uint32_t priority);
void pd_SysTimeout(uint32_t ms, PdSysFn handler, void* arg);
void pd_SysUntimeout(PdSysFn handler, void* arg);
void pd_SysMsleep(uint32_t ms);
// The low 32 bits of the kernel tick counter (10 ms ticks).
uint32_t pd_SysJiffies();

// Timeouts waiting (tests).
uint32_t pd_SysTimeoutCount();
// Test support: a fresh boot (nodes of an earlier heap forgotten).
void pd_SysHooksTestReset();
