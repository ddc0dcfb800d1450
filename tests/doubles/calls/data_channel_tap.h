// A tap on the data channel access machine's operations, for the tests of
// the packet data channel service that play the machine: the tap hears each
// operation the service calls as a text ("pd_DataChannelStart 1 0 0 grant
// 2", "pd_DataAccessControlSet 5") and answers -1 to let the machine's own
// run, or a value to hold it back (the answer of Start and
// ServiceAvailable). It goes in through the machine's operations hook; null
// puts the own operations back.
#pragma once

#include <string>

#include "calls/data_channel_access.h"

using DataChannelTestTapFn = int (*)(const std::string& call);
void pd_DataChannelTestTap(DataChannelTestTapFn tap);
