#include "tests/doubles/pers/pers_post_tap.h"

#include "pers/pers_post.h"

namespace {

PersPostTap g_tap;

void Copy(const TaskMessage* m) {
  if (g_tap != nullptr) g_tap(m);
  pers_PostsOwn()->copy(m);
}

void Send(TaskMessage* m) {
  if (g_tap != nullptr) g_tap(m);
  pers_PostsOwn()->send(m);
}

constexpr PersPosts kTapped = {Copy, Send};

}  // namespace

void pers_SetPostTap(PersPostTap tap) {
  g_tap = tap;
  (void)pers_PostsTestSet(tap != nullptr ? &kTapped : nullptr);
}
