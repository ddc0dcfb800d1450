#include "tests/doubles/pers/engine_copy_tap.h"

namespace {

PersEngineCopyTap g_tap;

void Send(TaskMessage* copy) {
  if (g_tap != nullptr) g_tap(copy);
  pers_EngineCopySendOwn()(copy);
}

}  // namespace

void pers_EngineCopyTap(PersEngineCopyTap tap) {
  g_tap = tap;
  (void)pers_EngineCopySendTestSet(tap != nullptr ? Send : nullptr);
}
