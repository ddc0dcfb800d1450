// Fuzz targets of a radio started as the simulator starts it (factory
// codeplug, the CP task's real start-up), in the alternate or the running
// state:
// - dsp_intake: DSP messages of any id and any length, as the DSP sends them,
//   reaching the CP task's DSP event rows (subaudible detect and encode end,
//   tone symbols, in-band words and frames, the P25 and crypto rows);
// - scan_vote: the scan and vote requests and reports call processing takes
//   (starts, stops, entry and list edits, activity reports) and the DSP's
//   level and squelch reports, with scan list 0 a conventional list or a vote
//   list.
// Every stop is a finding except the one the DSP asks for with its own fatal
// report (message 55 with a code of 2 or more).
#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/core/dsp_intake_test_hooks.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/vote_scan.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "platform/board/dsp_model.h"
#include "tests/cp/vote_event_tap.h"
#include "tests/doubles/cp/dsp_row_tap.h"

namespace {

constexpr uint16_t kFatalReportId = 55;

const char* StateName() {
  switch (cp_CpStateGet()) {
    case CP_STATE_RUNNING: return "running";
    case CP_STATE_ALTERNATE: return "alternate";
    default: return "other";
  }
}

// The time a record's wait byte w asks for: 1 to 8 ms for most bytes, 50 ms
// steps up to 800 ms from 0xF0 on (timers of the receivers run out).
uint64_t Wait(uint8_t w) { return w < 0xF0 ? 1u + w % 8u : 50u * (w - 0xEFu); }

// Reads one byte of the input, 0 past its end.
uint8_t Next(const uint8_t* data, size_t size, size_t* at) { return *at < size ? data[(*at)++] : 0; }

// ---- dsp_intake ----------------------------------------------------------------------

// The report the DSP sent that asks for a stop: its two words.
struct Report {
  bool seen;
  uint32_t info1;
  uint32_t info2;
};
Report g_report;

void RowSeen(uint32_t, const char* receiver, uint32_t, const uint8_t*, uint32_t) {
  fz::Reach(std::string(StateName()) + ": " + receiver);
}

// Input: byte 0 bit 0 picks the state (0 alternate, 1 running); then
// records: an id byte (0xFF: the next two bytes are the id), a length byte n
// and n payload bytes (past the end: what there is, the length as given),
// and a wait byte (Wait). The machine runs 20 ms after the last record.
void RunIntake(const uint8_t* data, size_t size) {
  g_report = Report{};
  cp_DspRowTap(RowSeen);
  size_t at = 1;
  try {
    while (at < size) {
      uint16_t id = Next(data, size, &at);
      if (id == 0xFF) {
        id = static_cast<uint16_t>(Next(data, size, &at) << 8);
        id = static_cast<uint16_t>(id | Next(data, size, &at));
      }
      const uint16_t n = Next(data, size, &at);
      const size_t have = size - at < n ? size - at : n;
      uint8_t payload[256] = {};
      memcpy(payload, data + at, have);
      at += have;
      if (id == kFatalReportId && n >= 12 && (payload[0] << 8 | payload[1]) >= 2)
        g_report = Report{true, sys_GetBe32(payload + 8), sys_GetBe32(payload + 4)};
      board_DspInjectUnsolicited(id, payload, n);
      tk::RunFor(Wait(Next(data, size, &at)));
    }
    tk::RunFor(20);
  } catch (const tk::FatalStop& stop) {
    const bool asked = g_report.seen && stop.reason == HAL_RESET_FATAL && stop.info1 == g_report.info1 &&
                       stop.info2 == g_report.info2;
    if (!asked) fz::StopFinding("dsp_intake", StateName(), stop);
  }
}

// ---- scan_vote ------------------------------------------------------------------------

// What an input record may send: a CP message id (its body from the input):
// the scan requests, the activity reports and the priority timers' posts (a
// timer may post late); or one of the DSP's reports (level 1, squelch 5).
// The network context's tune answers (0x1028, 0x1029, 0x1076) are left out:
// they follow the scan's own tune requests, which free messages cannot.
struct Op {
  bool dsp;
  uint16_t id;
};
constexpr Op kOps[] = {
    {false, 0x1822}, {false, 0x1823}, {false, 0x1820}, {false, 0x1821}, {false, 0x1824}, {false, 0x1825},
    {false, 0x1826}, {false, 0x1827}, {false, 0x1828}, {false, 0x1829}, {false, 0x182a}, {false, 0x182b},
    {false, 0x182c}, {false, 0x182d}, {false, 0x1013}, {false, 0x1014}, {false, 0x1017}, {false, 0x1018},
    {true, 1},       {true, 5},
};
constexpr uint32_t kOpCount = sizeof kOps / sizeof kOps[0];

// A CP message handled on the CP task as its queue hands it over.
void Post(uint16_t id, const uint8_t* body, size_t n) {
  const TaskMessage head = {static_cast<uint16_t>(sizeof(TaskMessage) + n), id, MSG_KIND_PLAIN};
  auto* m = static_cast<uint8_t*>(
      sys_PostCall(TASK_CP, [](void* a) { cp_TaskMessage(static_cast<TaskMessage*>(a)); }, head.size));
  memcpy(m, &head, sizeof head);
  memcpy(m + sizeof head, body, n);
  sys_PostCommit(TASK_CP);
}

void MachineEvent(uint32_t machine, uint32_t) {
  static const char* const kMachines[] = {"vote session", "vote sample", "vote channel"};
  fz::Reach(machine < 3 ? kMachines[machine] : "vote machine");
}

void NoteScanStates() {
  if (cp_ConvScanActive() != 0) fz::Reach("conventional scan");
  if (cp_VoteScanActive() != 0) fz::Reach("vote scan");
}

// Input: byte 0 bit 0 picks scan list 0's type (0 conventional, 1 vote);
// then records: an op byte (mod the op table), a length byte n (mod 33) and
// n body bytes, and a wait byte (Wait). The machine runs 20 ms after the
// last record.
void RunScan(const uint8_t* data, size_t size) {
  vote_tap::OnEvent(MachineEvent);
  size_t at = 1;
  try {
    while (at < size) {
      const Op& op = kOps[Next(data, size, &at) % kOpCount];
      const size_t n = Next(data, size, &at) % 33u;
      const size_t have = size - at < n ? size - at : n;
      uint8_t body[32] = {};
      memcpy(body, data + at, have);
      at += have;
      if (op.dsp) {
        board_DspInjectUnsolicited(op.id, body, static_cast<uint16_t>(n));
      } else {
        Post(op.id, body, n);
      }
      tk::RunFor(Wait(Next(data, size, &at)));
      NoteScanStates();
    }
    tk::RunFor(20);
    NoteScanStates();
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("scan_vote", (data[0] & 1) != 0 ? "vote list" : "conventional list", stop);
  }
  vote_tap::OnEvent(nullptr);
}

// The factory codeplug with scan list 0 (entries 0 and 1) a vote list.
const fz::Start kRadioWithVoteList{"radio started, running state, scan list 0 a vote list",
                                   [] { fz::StartWithNumbers("scan_vote", {{0x11002, 0, 1}}, CP_MSG_START); }};

}  // namespace

int kr_FuzzDspIntake(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fz::RunOnCopy("dsp_intake", (data[0] & 1) != 0 ? fz::kRadioRunning : fz::kRadioAlternate, RunIntake, data, size);
  return 0;
}

int kr_FuzzScanVote(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fz::RunOnCopy("scan_vote", (data[0] & 1) != 0 ? kRadioWithVoteList : fz::kRadioRunning, RunScan, data, size);
  return 0;
}
