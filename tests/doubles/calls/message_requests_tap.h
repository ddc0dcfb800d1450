// A tap on the message request entries as they are called (name and words,
// see call_MessageRequestsNoticeTestSet), for the tests that watch them. It
// goes in through the module's notice hook; null (or the module's test
// reset) takes it off.
#pragma once

#include "calls/message_requests_test_hooks.h"

using MessageRequestsTap = MessageRequestsNoticeFn;
inline void call_MessageRequestsTestTap(MessageRequestsTap tap) { (void)call_MessageRequestsNoticeTestSet(tap); }
