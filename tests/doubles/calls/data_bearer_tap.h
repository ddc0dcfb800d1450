// A tap on the data bearer service's reports, for the tests of the access
// machine that play the service: the tap hears each report and
// pd_DataEnabled as a text ("pd_DataChannelFailed 1 2 0 1",
// "pd_DataConfirmOffer 3" with its answer call-back) and answers -1 to let
// the service's own run, or a value to hold it back (pd_DataEnabled's
// answer). It goes in through the service's reports hook; null puts the own
// reports back.
#pragma once

#include <string>

#include "calls/data_bearer.h"

using DataBearerTestTapFn = int (*)(const std::string& call, DataConfirmAnswerFn answer);
void pd_DataBearerTestTap(DataBearerTestTapFn tap);
