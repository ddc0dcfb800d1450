// The supervision machines' entries written into a test's call log as
// "name [args]": a message entry with the message id in hex, the others
// with their arguments in decimal, through the machines' entry notice hook.
// Null stops the log.
#pragma once

#include <string>
#include <vector>

#include "tests/doubles/call_record.h"
#include "pers/trunked/supervision.h"

inline std::vector<std::string>*& SupEntryLogTarget() {
  static std::vector<std::string>* log = nullptr;
  return log;
}

inline void SupEntryLogInto(std::vector<std::string>* log) {
  SupEntryLogTarget() = log;
  if (log == nullptr) {
    (void)sup_EntryNoticeTestSet(nullptr);
    return;
  }
  (void)sup_EntryNoticeTestSet([](const char* name, const TaskMessage* m, uint32_t a, uint32_t b, uint32_t argc) {
    std::string s = name;
    if (m != nullptr) s += " " + tk_MessageIdShort(m);
    if (argc >= 1) s += " " + std::to_string(a);
    if (argc >= 2) s += " " + std::to_string(b);
    if (SupEntryLogTarget() != nullptr) SupEntryLogTarget()->push_back(s);
  });
}
