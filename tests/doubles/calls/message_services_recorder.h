// A recorder in place of the message services (the class-2 service, the
// class-3 and class-4 services and the deferred service), for the tests of
// the arbiter that play the services themselves: while a record is set, the
// arbiter's entries (init, submit, start, pre-empt, cancel, results,
// continue, events) only record their calls there
// ("call_MessageServiceSubmit <priority>", "call_ClassServiceStart <class>
// <priority>", "call_DeferredEvent <event>", ...), and the busy and finishing
// queries answer from it. Null: the services' own entries again.
#pragma once

#include <string>
#include <vector>

#include "calls/message_classes.h"
#include "calls/message_service.h"

struct MessageServicesStandIn {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
  bool busy;
  bool finishing;
};
void call_MessageServicesTestStandIn(MessageServicesStandIn* record);
