#include "pers/pers_socket_state.h"

#include "core/fatal.h"
#include "core/ptr_array.h"
#include "platform/hal/hal.h"

namespace {
uint32_t g_values[2];
PtrArray* g_listeners;  // PERS task only
}  // namespace

void pers_SocketStateStart() {
  PLACEHOLDER("pers_SocketStateStart");
  if (g_listeners == nullptr) g_listeners = sys_PtrArrayCreateDefault();
}

void pers_SocketStateListenerAdd(PersSocketStateFn fn) {
  fn(g_values[0], g_values[1]);
  if (g_listeners == nullptr) sys_Fatal(0, 0, HAL_CALLER());
  void* element = reinterpret_cast<void*>(fn);
  (void)sys_PtrArrayRemove(g_listeners, element);
  sys_PtrArrayAppend(g_listeners, element);
}

PtrArray* pers_SocketStateListeners() { return g_listeners; }

void pers_SocketStateTestReset() {
  g_values[0] = 0;
  g_values[1] = 0;
  g_listeners = nullptr;
}
