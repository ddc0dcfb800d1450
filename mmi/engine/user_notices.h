// User notices: notification 0x1C65 (u32 12 kind, u32 16 flag) asks the user
// interface to show a short notice. Kinds 0, 1, 2, 4 and 7 show once per
// control head: each has an entry of the current head's once record, tested,
// shown and then marked. A message shorter than its flag word is logged and
// dropped. The message stays the caller's; kinds 4 and 5 pass it to the
// screens.
//
//   kind  once  action
//   0     2     group notice one (indication 54 on, 55 and 56 off, popup 55)
//   1     3     group notice two
//   2     4     group notice three
//   3     -     group indications off
//   4     1     indication 182 on, popup 268, screen flag on, to the screens
//   5     -     screen flag off, to the screens
//   6     -     indication 135 on, popup 287
//   7     5     notice code 7 with the flag
//   8, 10, 11, 13, 14  notice code of the kind with the flag
//   other       nothing
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t USER_NOTICE_FIELDS = 20;

void mmi_OnUserNotice(const TaskMessage* m);
