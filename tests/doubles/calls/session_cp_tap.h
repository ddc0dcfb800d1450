// A tap on the session machine's posts to the CP task, for the tests that
// watch what the machine asks of the CP task or play the task themselves.
// Each message is shown to the tap (an event as a 12-byte plain head with
// its id); when the tap answers false it is then posted as the machine's own
// post would, when true it is kept from the task. The tap goes in through
// the machine's posts hook; null (or the machine's test reset) puts the
// machine's own posts back.
#pragma once

#include <cstdint>

using CallCpTap = bool (*)(const uint8_t* message, uint32_t size);
void call_SessionCpTap(CallCpTap tap);
