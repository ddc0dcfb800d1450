// A tap that sees each copy the PERS channel information makes for the
// UIMMI_ENGINE task before it is sent. It goes in through the copy send
// hook; null (or the module's test reset) puts the own send back.
#pragma once

#include "pers/services/pers_channel_info.h"

using PersEngineCopyTap = void (*)(const TaskMessage* copy);
void pers_EngineCopyTap(PersEngineCopyTap tap);
