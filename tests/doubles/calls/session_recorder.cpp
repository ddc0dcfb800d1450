#include "tests/doubles/calls/session_recorder.h"

#include "calls/call_requests.h"
#include "cp/network/selected_channel.h"

namespace {

CallRequestFake g_request;
CallNetScanFake g_netscan;
bool g_standin;
struct Forced {
  bool on;
  uint32_t answer;
  CallReselectDoneFn done;
};
Forced g_forced;

template <class Record>
void Keep(Record& record, const std::string& call) {
  record.calls.push_back(call);
  if (record.log != nullptr) record.log->push_back(call);
}

const CallSessionEntries& Own() { return *call_SessionEntriesOwn(); }

void StartHead() {
  if (!g_standin) return Own().startHead();
  Keep(g_request, "call_StartHeadSession");
}

void PreemptBelow(uint32_t h) {
  if (!g_standin) return Own().preemptBelow(h);
  Keep(g_request, "call_PreemptBelow " + std::to_string(h));
}

void Stop(uint32_t h) {
  if (!g_standin) return Own().stop(h);
  Keep(g_request, "call_SessionStop " + std::to_string(h));
}

uint32_t ReselectChannel(uint16_t channel, CallReselectDoneFn done, uint8_t acceptUnusable) {
  if (!g_forced.on) return Own().reselectChannel(channel, done, acceptUnusable);
  Keep(g_request, "call_ReselectChannel " + std::to_string(channel) + " " + std::to_string(acceptUnusable));
  g_forced.done = done;
  return g_forced.answer;
}

uint32_t RequestReselect(CallReselectResultFn result) {
  if (!g_forced.on) return Own().requestReselect(result);
  Keep(g_netscan, "call_RequestReselect");
  g_forced.done = result;
  if (g_forced.answer != CALL_RESELECT_AS_MANAGER) return g_forced.answer;
  return cp_SelectedChannelGet() == CALL_NO_CHANNEL || call_IsSelectionBusy() ? CALL_RESELECT_REFUSED
                                                                              : CALL_RESELECT_DONE;
}

void NotifyUnusable(uint32_t code) {
  if (!g_forced.on) return Own().notifyUnusable(code);
  Keep(g_netscan, "call_NotifySelectionUnusable " + std::to_string(code));
}

constexpr CallSessionEntries kRecorder = {StartHead, PreemptBelow, Stop, ReselectChannel, RequestReselect,
                                          NotifyUnusable};

// A machine reset since the last switch put the machine's own entries back
// and so ended both switches.
void ForgetEndedSwitches() {
  if (call_SessionEntriesTestSet(nullptr) == &kRecorder) return;
  g_standin = false;
  g_forced = {};
}

void Install() { (void)call_SessionEntriesTestSet(g_standin || g_forced.on ? &kRecorder : nullptr); }

}  // namespace

CallRequestFake* call_RequestFake() { return &g_request; }
void call_RequestStandinsTestReset() { g_request = {}; }
CallNetScanFake* call_NetScanFake() { return &g_netscan; }
void call_NetScanStandinsTestReset() { g_netscan = {}; }

void call_SessionTestStandIn(bool on) {
  ForgetEndedSwitches();
  g_standin = on;
  Install();
}

void call_SessionTestForceReselect(bool on, uint32_t answer) {
  ForgetEndedSwitches();
  g_forced = {on, answer, nullptr};
  Install();
}

CallReselectDoneFn call_SessionTestReselectCallback() { return g_forced.done; }
