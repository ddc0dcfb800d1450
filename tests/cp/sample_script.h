// Scripted channel samples for the scan tests: while installed, submissions
// go to a tap (pers_SampleTapSet) that keeps them and answers each on the CP
// task with the answer scripted for its context (default: value 0, rfEvent
// 0, resultCode -1300, that is no activity).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "pers/status/sample_queue.h"
#include "tests/doubles/pers/sample_tap.h"

namespace sample_script {

// What done receives after the context: value, rfEvent, resultCode.
struct Answer {
  uint32_t selector = 0;
  uint8_t signal_flag = 0;
  int32_t level = -1300;
};

inline std::map<uint32_t, Answer>& Script() {
  static std::map<uint32_t, Answer> s;
  return s;
}
inline std::vector<SampleRequest>& Requests() {
  static std::vector<SampleRequest> r;
  return r;
}

inline void AnswerOnCp(void* args) {
  SampleRequest r;
  std::memcpy(&r, args, sizeof r);
  const auto it = Script().find(r.context);
  const Answer a = it == Script().end() ? Answer{} : it->second;
  if (r.done != nullptr) r.done(r.context, a.selector, a.signal_flag, a.level);
}

inline void Tap(const SampleRequest* r) {
  Requests().push_back(*r);
  void* args = sys_PostCall(TASK_CP, AnswerOnCp, sizeof *r);
  std::memcpy(args, r, sizeof *r);
  sys_PostCommit(TASK_CP);
}

// Installs the tap and forgets answers and requests.
inline void Clear() {
  Script().clear();
  Requests().clear();
  pers_SampleTapSet(&Tap);
}
// Submissions go to the real machine again.
inline void Off() { pers_SampleTapSet(nullptr); }
inline void Set(uint32_t context, const Answer& a) { Script()[context] = a; }
inline uint32_t Count() { return static_cast<uint32_t>(Requests().size()); }
inline SampleRequest At(uint32_t i) { return i < Requests().size() ? Requests()[i] : SampleRequest{}; }

}  // namespace sample_script
