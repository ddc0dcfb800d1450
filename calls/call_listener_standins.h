// The call request manager's change listeners, which it does not hold yet:
// call_AddListener is a stand-in with its final name (marked PLACEHOLDER)
// that keeps the listeners in call_ListenerFake; call_ListenerFakeNotify
// calls them as the manager will on each change.
#pragma once

#include <string>
#include <vector>

struct CallChangeListener {
  void (*fn)();
};
// The manager calls the function on each change (the record is kept).
void call_AddListener(const CallChangeListener* listener);

struct CallListenerFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
  std::vector<const CallChangeListener*> listeners;
};
CallListenerFake* call_ListenerFake();
void call_ListenerFakeReset();
void call_ListenerFakeNotify();
