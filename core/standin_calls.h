// The call record the stand-ins of subsystems not built yet keep for the
// tests: each call as one text ("name args") appended to the stand-in's own
// list and, when a test has set one, to a log several stand-ins share, so the
// order of calls across subsystems shows. A stand-in's record is a struct
// with the two members `calls` and `log`.
//
// Calls are recorded only while the test kit has asked for it
// (hal_StandinRecording; never in the simulator, whose stand-ins are called
// for as long as it runs), and each list keeps the newest
// SYS_STANDIN_RECORD_MAX calls.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/msg.h"
#include "platform/hal/standin_recording.h"

constexpr size_t SYS_STANDIN_RECORD_MAX = 4096;

// Appends an item to one of a stand-in's record lists (calls, frames,
// requests) under the same rule: only while recording, the newest
// SYS_STANDIN_RECORD_MAX kept.
template <class List, class Item>
inline void sys_StandinKeep(List& list, Item&& item) {
  if (!hal_StandinRecording()) return;
  if (list.size() >= SYS_STANDIN_RECORD_MAX) list.erase(list.begin());
  list.push_back(std::forward<Item>(item));
}

template <class Record>
inline void sys_StandinRecord(Record& record, const std::string& call) {
  sys_StandinKeep(record.calls, call);
  if (record.log != nullptr) sys_StandinKeep(*record.log, call);
}

// A message as a stand-in records it: its id, "0x1C13".
inline std::string sys_StandinMessageId(const TaskMessage* m) {
  char text[8];
  snprintf(text, sizeof text, "0x%04X", m->id);
  return text;
}

// A message in a call text: its id, four hex digits ("1C13").
inline std::string sys_StandinId(const TaskMessage* m) {
  return sys_StandinMessageId(m).substr(2);
}
