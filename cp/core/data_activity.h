// The CP core's data activities and the DSP receive restart hook.
//
// Data activities (bit n = activity n running; the data links use activity
// 2) are kept in one word; every change has the audio and hardware flags
// evaluated again, since a running data activity holds the path the flags
// decide.
//
// The receive restart hook is the function that restarts the DSP's receive
// transfer (set by the owner of that transfer; none by default, and then a
// restart does nothing).
//
// CP task only.
#pragma once

#include <cstdint>

constexpr uint32_t CP_DATA_ACTIVITIES = 32;
constexpr uint32_t CP_DATA_ACTIVITY_LINK = 2;

enum : uint32_t {
  CP_LOG_DATA_ACTIVITY = 5690,  // an activity number above 31 (activity, on): ignored
};

void cp_DataActivitySet(uint32_t activity, uint32_t on);
uint32_t cp_DataActivities();  // the word

using CpReceiveRestartFn = void (*)();
void cp_DspReceiveHookSet(CpReceiveRestartFn fn);  // null removes it
void cp_DspReceiveRestart();
void cp_DataActivityTestReset();
