// The call record the tests' taps and recorders keep: each call as one text
// ("name args") appended to the recorder's own list and, when a test has set
// one, to a log several recorders share, so the order of calls across
// subsystems shows. A recorder is a struct with the two members `calls` and
// `log`. Each list keeps the newest TK_CALL_RECORD_MAX calls, so a long test
// neither grows them without bound nor pays for more.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/msg.h"

constexpr size_t TK_CALL_RECORD_MAX = 4096;

// Appends an item to one of a recorder's lists, the newest
// TK_CALL_RECORD_MAX kept.
template <class List, class Item>
inline void tk_CallKeep(List& list, Item&& item) {
  if (list.size() >= TK_CALL_RECORD_MAX) list.erase(list.begin());
  list.push_back(std::forward<Item>(item));
}

template <class Record>
inline void tk_CallRecord(Record& record, const std::string& call) {
  tk_CallKeep(record.calls, call);
  if (record.log != nullptr) tk_CallKeep(*record.log, call);
}

// A call text from a name and its numbers: "name 1 2".
inline std::string tk_CallText(const char* name, uint32_t argc, const uint32_t* args) {
  std::string text = name;
  for (uint32_t i = 0; i < argc; ++i) text += " " + std::to_string(args[i]);
  return text;
}

// A notice hook's function (name and numbers) that hands *tap the call
// text; *tap is set while the hook is in.
template <void (**tap)(const char* call)>
void tk_CallTextNotice(const char* name, uint32_t argc, const uint32_t* args) {
  (*tap)(tk_CallText(name, argc, args).c_str());
}

// A message as a recorder writes it: its id, "0x1C13".
inline std::string tk_MessageId(const TaskMessage* m) {
  char text[8];
  snprintf(text, sizeof text, "0x%04X", m->id);
  return text;
}

// A message in a call text: its id, four hex digits ("1C13").
inline std::string tk_MessageIdShort(const TaskMessage* m) { return tk_MessageId(m).substr(2); }
