// A tap on the audio unit reports, for the tests that watch them: the tap
// sees each report, then it is sent as the machines' own send would. It goes
// in through the report send hook; null puts the own send back.
#pragma once

#include "cp/audio/audio_units.h"

using CpAudioUnitReportTap = void (*)(const TaskMessage* report);
void cp_AudioUnitReportTap(CpAudioUnitReportTap tap);
