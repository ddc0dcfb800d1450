// A tap that sees each CP 0x183B (profile selection) the slot jobs send,
// just before it goes. It goes in through the module's send notice hook;
// null takes it off.
#pragma once

#include "calls/slots/slot_jobs.h"

using SlotJobSendTap = SlotJobSendNoticeFn;
inline void slotjob_TestSendTap(SlotJobSendTap tap) { (void)slotjob_SendNoticeTestSet(tap); }
