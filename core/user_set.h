// UserSet: up to 32 numbered users of a shared resource. The resource is
// switched on (onFirst) when the first user arrives and off (onEmpty) when the
// last one leaves.
//
// The caller owns the record. Every operation runs with interrupts masked
// (level 15) for its whole duration, call-backs included, so acquire and
// release may be called from any task or from interrupt-level code; the
// call-backs must be short and must not block.
#pragma once

#include <cstdint>

using UserSetHook = void (*)();

struct UserSet {
  uint32_t bitmap;       // bit n set: user n present
  uint32_t capacity;     // user numbers 0..capacity-1 (at most 32; 0 once closed)
  UserSetHook onFirst;   // called when the first user arrives (may be null)
  UserSetHook onEmpty;   // called when the set becomes empty (may be null)
};

constexpr uint32_t USER_SET_MAX_USERS = 32;

enum UserSetLogCode : uint32_t {
  USER_SET_LOG_CAPACITY = 51,  // capacity above 32 asked (aux: asked, used)
};

// Starts the set empty and calls onEmpty at once (the resource starts off).
// Returns the capacity used.
uint32_t sys_UserSetInit(UserSet* set, uint32_t capacity, UserSetHook onFirst, UserSetHook onEmpty);
// Capacity 0: every later acquire fails.
void sys_UserSetClose(UserSet* set);
// The lowest free user number, marked present; -1 when none is free.
int sys_UserSetAcquire(UserSet* set);
// Clears the user's bit (a number below 32 and below the capacity; other
// numbers are ignored) and calls onEmpty when the set is then empty.
void sys_UserSetRelease(UserSet* set, int user);
