// A tap on the data services' posts to the CP task, for the tests that watch
// what the services ask of it: the tap sees each message, then it is posted
// as the services' own post would. It goes in through the services' CP post
// hook; null puts the own post back.
#pragma once

#include "calls/data_support.h"

using DataSupportCpTap = void (*)(const TaskMessage* m);
void msg_DataSupportCpTap(DataSupportCpTap tap);
