// A start-up hook: a function pointer (or table pointer) a module calls
// through, set at start-up to the module's own. Only the test kit changes
// it, through the module's *TestSet, which puts the given one in (null: the
// own again) and returns the one in place before.
#pragma once

template <typename Hook>
Hook sys_HookSet(Hook& hook, Hook given, Hook own) {
  const Hook before = hook;
  hook = given != nullptr ? given : own;
  return before;
}
