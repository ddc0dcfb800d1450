// A booted radio (NetworkFixture) in the running state with the vote list,
// the vote hold and the status lines back to their start, a vote event
// queue, and helpers: a codeplug with vote list 0 on zone-channel entries,
// the posts drained from the queue, the DSP's level answer, and a pipe whose
// far end collects the status lines.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "cp/core/cp_task.h"
#include "cp/scan/scan_lines.h"
#include "cp/scan/vote_hold.h"
#include "cp/scan/vote_list.h"
#include "cp/scan/vote_sample.h"
#include "drivers/buffer_pipe.h"
#include "drivers/serial_port_manager.h"
#include "platform/board/dsp_model.h"
#include "tests/cp/network_fixture.h"

class VoteFixture : public NetworkFixture {
 protected:
  static constexpr uint8_t kChannels = 5;    // table 0x105
  static constexpr uint8_t kEntries = 7;     // table 0x107
  static constexpr uint8_t kNetworks = 21;   // table 0x115
  static constexpr uint8_t kNetTypes = 200;  // table 0x1C8
  static constexpr uint8_t kLists = 16;      // table 0x110
  static constexpr uint8_t kNodes = 18;      // table 0x112

  void SetUp() override {
    NetworkFixture::SetUp();
    OnCp([] {
      cp_VoteListTestReset();
      cp_VoteHoldTestReset();
      cp_ScanLinesTestReset();
      cp_VoteEventQueueCreate();
      // A session that is not idle: a drained queue does not end it; its
      // sample machine in state 0 takes no event.
      (void)cp_VoteSessionTestCreate(1);
      cp_VoteSampleTestState(0, VOTE_NONE);
    });
    cp_CpStateSet(CP_STATE_RUNNING);
  }
  void TearDown() override {
    if (pipe_[1] != nullptr) io_DevClose(&pipe_[1]);  // port 3's pipe stays the port manager's
    NetworkFixture::TearDown();
  }

  // Vote list 0 with one member per entry (entry i on channel i and network
  // i when i < 3, else channel 0), list fields, more rows and table sizes as
  // given.
  void Plug(uint16_t members, Rows more = {}, Tables more_tables = {}) {
    Rows rows;
    std::vector<Member> ring;
    for (uint16_t i = 0; i < members; ++i) ring.push_back({static_cast<uint16_t>(i % 3), 0});
    Ring(&rows, 0, 1, ring);
    rows[{0x11002, 0}] = 1;
    for (uint16_t c = 0; c < 3; ++c) {
      rows[{0x10701, c}] = c;
      rows[{0x10518, c}] = c;
    }
    for (const auto& [k, v] : more) rows[k] = v;
    Tables tables = {{kChannels, 3}, {kEntries, 3}, {kNetworks, 3}, {kNetTypes, 3}, {kNodes, 60}};
    for (const auto& [t, n] : more_tables) tables[t] = n;
    Build(rows, tables);
    cp_VoteListRefSet(0);
  }
  uint16_t Load() {
    uint16_t n = 0;
    OnCp([&] { n = cp_VoteListBuild(); });
    return n;
  }

  // The channel machine's events since the last call: those already run and
  // those still queued (drained here).
  std::vector<uint32_t> Posts() {
    OnCp([] { cp_VoteEventRun(); });
    std::vector<uint32_t> out;
    VoteScanTrace& f = *cp_VoteScanTestTrace();
    for (uint32_t i = 0; i < f.count; ++i)
      if (std::string(f.log[i].op) == "channel") out.push_back(f.log[i].arg);
    f.count = 0;
    return out;
  }

  // CP message id with body, handled on the CP task.
  void Send(uint16_t id, std::vector<uint8_t> body = {}) {
    std::vector<uint8_t> m(sizeof(TaskMessage) + body.size());
    const TaskMessage head = {static_cast<uint16_t>(m.size()), id, MSG_KIND_PLAIN};
    std::memcpy(m.data(), &head, sizeof head);
    std::copy(body.begin(), body.end(), m.begin() + sizeof head);
    OnCp([&] { cp_TaskMessage(reinterpret_cast<TaskMessage*>(m.data())); });
  }
  // The bodies sent with id since the last clear.
  static std::vector<std::vector<uint8_t>> Sent(uint16_t id) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& b : Bodies())
      if (b.first == id) out.push_back(b.second);
    return out;
  }
  // The events each machine received since the last call, as "m:e".
  static std::vector<std::string> Machines() {
    std::vector<std::string> out;
    VoteScanTrace& f = *cp_VoteScanTestTrace();
    for (uint32_t i = 0; i < f.count; ++i) {
      const std::string op = f.log[i].op;
      if (op == "session" || op == "sample" || op == "channel") out.push_back(op + ":" + std::to_string(f.log[i].arg));
    }
    f.count = 0;
    return out;
  }

  // Opcode 39 answers with level, or with no reading.
  static void DspLevel(int16_t level) {
    const auto u = static_cast<uint16_t>(level);
    board_DspSetAnswer(39, {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u), 0, 0});
  }
  static void DspNoLevel() { board_DspSetAnswer(39, {0, 0, 0, 1}); }

  // Sends 0x1855 {option, enable, value, port}: port 3 (a buffer pipe the
  // started radio's port manager keeps open), or none. The lines are read
  // from a pipe of the test's own linked to port 3's: port 4's pipe has the
  // port's default owner reading it on its task, which would take them first.
  void Configure(uint32_t option, uint8_t enable, uint32_t value = 0, bool device = true) {
    if (device && pipe_[0] == nullptr) {
      pipe_[0] = io_PortGetDevice(3);
      ASSERT_NE(pipe_[0], nullptr);
      ASSERT_EQ(io_OpenBufferDevice(&pipe_[1], 4), 0u);
      io_DevLink(pipe_, 2);
    }
    alignas(8) uint8_t b[CP_SCAN_LINES_BYTES];
    *reinterpret_cast<TaskMessage*>(b) = {CP_SCAN_LINES_BYTES, CP_MSG_SCAN_LINES, MSG_KIND_PLAIN};
    cp_ScanLinesPut(b, {option, enable, value, device ? 3u : CP_LINES_NO_PORT});
    OnCp([&] { cp_TaskMessage(reinterpret_cast<TaskMessage*>(b)); });
  }
  // Every line written since the last call, with its carriage return.
  std::string Lines() {
    std::string out;
    if (pipe_[1] == nullptr) return out;
    char buf[IO_PIPE_SIZE];
    for (uint16_t n; (n = io_DevRead(pipe_[1], buf, sizeof buf)) != 0;) out.append(buf, n);
    return out;
  }

  IoDevice* pipe_[2] = {nullptr, nullptr};
};
