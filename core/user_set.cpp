// Numbered users of a shared resource.

#include "core/user_set.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

// Masks interrupts for the lifetime of the object.
class InterruptsMasked {
 public:
  InterruptsMasked() : level_(kern_InterruptDisable()) {}
  ~InterruptsMasked() { kern_InterruptRestore(level_); }
  InterruptsMasked(const InterruptsMasked&) = delete;
  InterruptsMasked& operator=(const InterruptsMasked&) = delete;

 private:
  uint32_t level_;
};

}  // namespace

uint32_t sys_UserSetInit(UserSet* set, uint32_t capacity, UserSetHook onFirst, UserSetHook onEmpty) {
  const uint32_t pc = HAL_CALLER();
  InterruptsMasked masked;
  if (capacity > USER_SET_MAX_USERS) {
    log_Error(USER_SET_LOG_CAPACITY, pc, capacity, USER_SET_MAX_USERS);
    capacity = USER_SET_MAX_USERS;
  }
  set->bitmap = 0;
  set->capacity = capacity;
  set->onFirst = onFirst;
  set->onEmpty = onEmpty;
  if (onEmpty != nullptr) {
    onEmpty();
  }
  return capacity;
}

void sys_UserSetClose(UserSet* set) {
  InterruptsMasked masked;
  set->capacity = 0;
}

int sys_UserSetAcquire(UserSet* set) {
  InterruptsMasked masked;
  if (set->capacity > USER_SET_MAX_USERS) {
    return -1;
  }
  for (uint32_t n = 0; n < set->capacity; ++n) {
    const uint32_t bit = 1u << n;
    if ((set->bitmap & bit) == 0) {
      const bool was_empty = set->bitmap == 0;
      set->bitmap |= bit;
      if (was_empty && set->onFirst != nullptr) {
        set->onFirst();
      }
      return static_cast<int>(n);
    }
  }
  return -1;
}

void sys_UserSetRelease(UserSet* set, int user) {
  InterruptsMasked masked;
  if (user < 0 || static_cast<uint32_t>(user) >= USER_SET_MAX_USERS ||
      static_cast<uint32_t>(user) >= set->capacity) {
    return;
  }
  set->bitmap &= ~(1u << user);
  if (set->bitmap == 0 && set->onEmpty != nullptr) {
    set->onEmpty();
  }
}
