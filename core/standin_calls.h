// The call record the stand-ins of subsystems not built yet keep for the
// tests: each call as one text ("name args") appended to the stand-in's own
// list and, when a test has set one, to a log several stand-ins share, so the
// order of calls across subsystems shows. A stand-in's record is a struct
// with the two members `calls` and `log`.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/msg.h"

template <class Record>
inline void sys_StandinRecord(Record& record, const std::string& call) {
  record.calls.push_back(call);
  if (record.log != nullptr) record.log->push_back(call);
}

// A message in a call text: its id, four hex digits.
inline std::string sys_StandinId(const TaskMessage* m) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(m->id));
  return b;
}
