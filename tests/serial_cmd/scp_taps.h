// The serial command protocol as the tests of its users watch it: what the
// protocol was asked to do and what its sessions wrote, noted by the hooks at
// its edges (serial_cmd/scp_test_hooks.h). Every program that includes this
// header takes the hooks at its start and hands everything on to the steps
// it replaced, so the radio runs as it would; the boot reset list empties
// the record before every boot. Each list keeps its newest kMax entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/msg.h"
#include "serial_cmd/scp_event_report.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"

namespace scp_tap {

constexpr size_t kMax = 4096;

struct Record {
  std::vector<std::string> reports;        // "scp_SendEventReport(code,a,b)", each asked for, before the gates
  std::vector<std::string> lines;          // each frame sent: type and payload; "." per idle marker;
                                           // a checksum hint as written
  std::vector<uint8_t> written;            // the bytes given to scp_WritePort
  std::vector<std::string> pers_messages;  // "scp_OnPersMessage 2C2E": each message handed over
  std::vector<std::string>* log;           // when set, the messages handed over also go here
  void (*completion)();                    // the last deferred event asked for
  void (*posted)(const ScpEventReport* r); // when set, sees each scp_PostEventReport at the call
};

inline Record* Taps() {
  static Record r;
  return &r;
}

inline void Reset() { *Taps() = {}; }

namespace detail {

struct Chain {
  ScpPortWriteFn port;
  ScpRawWriteFn raw;
  ScpEventReportFn report;
  ScpPostReportFn post;
  ScpPersMessageFn pers;
  ScpDeferredEventFn deferred;
  bool in_raw;  // a raw write's bytes are not lines
};
inline Chain& Next() {
  static Chain c;
  return c;
}

template <class List, class Item>
void Keep(List& list, Item&& item) {
  if (list.size() >= kMax) list.erase(list.begin());
  list.push_back(std::forward<Item>(item));
}

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
inline int Hex2(const char* p) {
  const int hi = HexDigit(p[0]);
  const int lo = HexDigit(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// One write as the line it carries: a frame (type, two hex length digits,
// payload, two hex check digits, the remote session's CR) as its type and
// payload, the idle marker, a checksum hint; nothing for line ends and the
// transparent prefix.
inline void NoteLine(const char* data, uint16_t n) {
  if (n == 1 && data[0] == '.') return Keep(Taps()->lines, std::string("."));
  if (n == 3 && Hex2(data) >= 0 && data[2] == '\r') return Keep(Taps()->lines, std::string(data, n));
  if (n < 5) return;
  const int length = Hex2(data + 1);
  if (length < 0) return;
  const bool plain = n == length + 5;
  const bool with_cr = n == length + 6 && data[n - 1] == '\r';
  if (!plain && !with_cr) return;
  uint8_t sum = 0;
  for (int i = 0; i < length + 3; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(data[i]));
  if (Hex2(data + length + 3) != static_cast<uint8_t>(-sum)) return;
  Keep(Taps()->lines, std::string(1, data[0]) + std::string(data + 3, static_cast<size_t>(length)));
}

inline uint16_t PortWrite(ScpSession* s, const char* data, uint16_t length) {
  if (!Next().in_raw) NoteLine(data, length);
  return Next().port(s, data, length);
}
inline void RawWrite(ScpSession* s, const char* data, uint16_t length) {
  if (s != nullptr) Taps()->written.insert(Taps()->written.end(), data, data + length);
  Next().in_raw = true;
  Next().raw(s, data, length);
  Next().in_raw = false;
}
inline void Report(uint32_t code, int32_t a, int32_t b) {
  Keep(Taps()->reports,
       "scp_SendEventReport(" + std::to_string(code) + "," + std::to_string(a) + "," + std::to_string(b) + ")");
  Next().report(code, a, b);
}
inline void Post(const ScpEventReport* report) {
  if (Taps()->posted != nullptr) Taps()->posted(report);
  Next().post(report);
}
inline void PersMessage(TaskMessage* m) {
  char call[32];
  std::snprintf(call, sizeof call, "scp_OnPersMessage %04X", m->id);
  Keep(Taps()->pers_messages, std::string(call));
  if (Taps()->log != nullptr) Keep(*Taps()->log, std::string(call));
  Next().pers(m);
}
inline void Deferred(void (*fn)()) {
  Taps()->completion = fn;
  Next().deferred(fn);
}

inline const bool kTaken = [] {
  Chain& c = Next();
  c.port = scp_PortWriteHookSet(PortWrite);
  c.raw = scp_RawWriteHookSet(RawWrite);
  c.report = scp_EventReportHookSet(Report);
  c.post = scp_PostReportHookSet(Post);
  c.pers = scp_PersMessageHookSet(PersMessage);
  c.deferred = scp_DeferredEventHookSet(Deferred);
  return true;
}();

}  // namespace detail

}  // namespace scp_tap
