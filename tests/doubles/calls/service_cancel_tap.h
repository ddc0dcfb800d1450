// A tap on the service cancel machine's entries, for the tests that play the
// machine: the tap hears each post and abort as a text ("call_ServiceCancelPost
// 3 reason 1 target 2 mode 0", "call_ServiceCancelAbort 3") with the request
// (null for an abort) and answers true to hold it back; false lets it go on
// to the machine's own entry. It goes in through the machine's entries hook;
// null puts the own entries back.
#pragma once

#include <string>

#include "calls/service_cancel.h"

using ServiceCancelTestTapFn = bool (*)(const std::string& call, const ServiceCancelRequest* request);
void call_ServiceCancelTestTap(ServiceCancelTestTapFn tap);
