// A small value posted by copy in a deferred call, and read back in it.
//
// The argument block belongs to the ring entry: the value is copied in
// before the commit and copied out in the call (never read in place, the
// block has no alignment promise). T must be trivially copyable.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/msg.h"

template <typename T>
void sys_PostValue(uint32_t task, DeferredFn fn, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  void* args = sys_PostCall(task, fn, sizeof value);
  std::memcpy(args, &value, sizeof value);
  sys_PostCommit(task);
}

template <typename T>
T sys_ValueOf(const void* args) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, args, sizeof value);
  return value;
}
