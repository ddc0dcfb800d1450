#include "calls/remote_session_standins.h"

#include "platform/hal/hal.h"

void call_SessionConfirm() { PLACEHOLDER("call_SessionConfirm"); }
void call_ActivityCheck(uint32_t) { PLACEHOLDER("call_ActivityCheck"); }
