// A tap that sees every message the request gate sends to the CP task, just
// before it goes. It goes in through the gate's send notice hook; null (or
// the gate's test reset) takes it off.
#pragma once

#include "pers/status/request_gate.h"

using PersRequestSendTap = PersRequestSendNoticeFn;
inline void pers_RequestGateSendTap(PersRequestSendTap tap) { (void)pers_RequestGateSendNoticeTestSet(tap); }
