#include "packet_data/data_port/lwip_sys_hooks.h"

#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "core/timer_start_count.h"
#include "lwip/sys.h"
#include "lwip/timeouts.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

struct Node {
  SwTimer* timer;
  PdSysFn handler;
  void* arg;
  uint32_t number;  // what its expiry posts
  Node* next;
};

struct Hooks {
  Node* head;
  SwStartCount numbers;  // one number per node made
};

Hooks g;

struct ThreadCall {
  PdSysFn fn;
  void* arg;
};

void RunThread(void* args) {
  ThreadCall c;
  std::memcpy(&c, args, sizeof c);
  c.fn(c.arg);
}

void Unlink(Node* n) {
  for (Node** at = &g.head; *at != nullptr; at = &(*at)->next) {
    if (*at == n) {
      *at = n->next;
      return;
    }
  }
}

void Release(Node* n) {
  Unlink(n);
  sys_TimerDelete(&n->timer);
  sys_Free(n);
}

void Expired(void* args) {
  uint32_t number;
  std::memcpy(&number, args, sizeof number);
  Node* n = g.head;
  while (n != nullptr && n->number != number) n = n->next;
  if (n == nullptr) {
    log_Error(PD_SYS_LOG_EXPIRY_GONE, HAL_HERE(), number, 0);
    return;
  }
  const PdSysFn handler = n->handler;
  void* arg = n->arg;
  Release(n);
  handler(arg);
}

// Timer context: only posts.
void TimerFired(uint32_t* number) {
  void* block = sys_PostCall(TASK_CP, Expired, sizeof(uint32_t));
  std::memcpy(block, number, sizeof(uint32_t));
  sys_PostCommit(TASK_CP);
}

}  // namespace

uint32_t pd_SysThreadNew(PdSysFn fn, void* arg, uint32_t, uint32_t) {
  const ThreadCall c{fn, arg};
  void* block = sys_PostCall(TASK_CP, RunThread, sizeof c);
  std::memcpy(block, &c, sizeof c);
  sys_PostCommit(TASK_CP);
  return 0;
}

void pd_SysTimeout(uint32_t ms, PdSysFn handler, void* arg) {
  if (ms == 0) {
    handler(arg);
    return;
  }
  auto* n = static_cast<Node*>(sys_Malloc(sizeof(Node)));
  n->handler = handler;
  n->arg = arg;
  n->number = sys_StartCountBump(&g.numbers);
  n->next = nullptr;
  n->timer = sys_TimerCreateArgChecked(TimerFired, n->number);
  Node** tail = &g.head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = n;
  sys_TimerStart(n->timer, ms);
}

void pd_SysUntimeout(PdSysFn handler, void* arg) {
  for (Node* n = g.head; n != nullptr; n = n->next) {
    if (n->handler == handler && n->arg == arg) {
      Release(n);
      return;
    }
  }
}

void pd_SysMsleep(uint32_t ms) { sys_TaskDelayMs(ms); }

uint32_t pd_SysJiffies() { return static_cast<uint32_t>(kern_RtcTicks()); }

uint32_t pd_SysTimeoutCount() {
  uint32_t count = 0;
  for (Node* n = g.head; n != nullptr; n = n->next) ++count;
  return count;
}

void pd_SysHooksTestReset() { g = Hooks{}; }

// ---- lwIP's names -----------------------------------------------------------------

extern "C" u32_t sys_now(void) { return static_cast<u32_t>(sys_NowMs()); }
extern "C" u32_t sys_jiffies(void) { return pd_SysJiffies(); }
extern "C" void sys_timeouts_init(void) {}
extern "C" void sys_timeout(u32_t msecs, sys_timeout_handler handler, void* arg) { pd_SysTimeout(msecs, handler, arg); }
extern "C" void sys_untimeout(sys_timeout_handler handler, void* arg) { pd_SysUntimeout(handler, arg); }
