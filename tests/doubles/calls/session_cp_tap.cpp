#include "tests/doubles/calls/session_cp_tap.h"

#include <cstring>

#include "calls/session_machine.h"
#include "core/msg.h"

namespace {

CallCpTap g_tap;

void Copy(const TaskMessage* m) {
  if (g_tap != nullptr && g_tap(reinterpret_cast<const uint8_t*>(m), m->size)) return;
  call_SessionCpPostsOwn()->copy(m);
}

void Event(uint16_t id) {
  alignas(8) uint8_t m[12] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, id, MSG_KIND_PLAIN};
  if (g_tap != nullptr && g_tap(m, sizeof m)) return;
  call_SessionCpPostsOwn()->event(id);
}

constexpr CallCpPosts kTapped = {Copy, Event};

}  // namespace

void call_SessionCpTap(CallCpTap tap) {
  g_tap = tap;
  (void)call_SessionCpPostsTestSet(tap != nullptr ? &kTapped : nullptr);
}
