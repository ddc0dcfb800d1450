// A tap called at the start of each message history reset, while the records
// still stand, for the tests that read them just before they go. It goes in
// through the module's reset notice hook; null takes it off.
#pragma once

#include "core/msg_test_hooks.h"

inline void sys_MsgHistoryResetTap(void (*tap)()) { (void)sys_MsgHistoryResetNoticeTestSet(tap); }
