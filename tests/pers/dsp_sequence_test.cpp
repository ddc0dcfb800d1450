// The DSP sequence service: the builder's step words, the commands each
// operation sends with DSP service 8 active or not, and the owner rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp/core/cp_task.h"
#include "pers/status/dsp_sequence.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/dsp_service_slots.h"
#include "tests/pers/alternate_radio_fixture.h"

namespace {

struct Sent {
  uint16_t opcode;
  std::vector<uint8_t> data;  // the command's item, empty without one
  bool operator==(const Sent&) const = default;
};

class DspSequenceTest : public AlternateRadioTest {
 protected:
  void SetUp() override {
    AlternateRadioTest::SetUp();
    OnCp([] { pers_SeqInit(); });
  }
  // Service 8 requested and started with the transmit side, as the audio
  // service table does on IO_HI.
  static void ServiceOn() {
    OnCp([] { pers_SeqRequestService(); });
    RunOnTask(TASK_IO_HI, [] { ioapas_StartTransmitServices(); });
  }
  static void ServiceOff() { OnCp([] { ioapas_ReleaseService(PERS_SEQ_SERVICE_SLOT); }); }
  // The sequence commands sent since the last call.
  static std::vector<Sent> Commands() {
    tk::RunFor(5);
    std::vector<Sent> out;
    for (const DspLoggedCommand& c : board_DspCommands())
      if (c.opcode >= 19 && c.opcode <= 24)
        out.push_back({c.opcode, c.items.empty() ? std::vector<uint8_t>{} : c.items[0].data});
    board_DspClearLogs();
    return out;
  }
};

// Hand-computed step words: bits 0-4 duration, 5-7 value index, 12 set,
// 13-15 value2's index.
TEST_F(DspSequenceTest, BuilderStepWords) {
  struct Case {
    const char* what;
    SequenceParams p;
    std::vector<uint32_t> durations, kinds;
    uint32_t result;
    std::vector<uint16_t> steps, values;
    uint16_t length;
  };
  const SequenceParams p{100, 200, 7, 3, 0, 0x0123, {}};
  const Case cases[] = {
      {"kinds 0-4, leading kind 4 skipped, a later one uses value2", p,
       {1, 2, 35, 4, 5, 6, 7}, {4, 4, 0, 1, 4, 2, 3}, 1,
       {0x3003, 0x3044, 0x3025, 0x3066, 0x3087}, {100, 7, 200, 300, 600}, 10},
      {"products truncated to 16 bits", SequenceParams{0x1234, 0x8001, 0x0101, 255, 0, 0, {}},
       {31, 32}, {2, 3}, 1,
       {0x301F, 0x3040}, {0x21CC, 0x0101, 0x80FF}, 4},
      {"only kind 4: no step", p, {9}, {4}, 1, {}, {}, 0},
      {"33 entries refused", p, std::vector<uint32_t>(33, 1), std::vector<uint32_t>(33, 0), 0, {}, {}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t result = 9;
    OnCp([&] {
      pers_SeqConfigure0(&c.p);
      pers_SeqAlloc0();
      const SequenceList l{static_cast<uint16_t>(c.kinds.size()), c.durations.data(), c.kinds.data()};
      result = pers_SeqBuild0(&l);
    });
    EXPECT_EQ(result, c.result);
    const DspSequence* r = pers_SeqRecord(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(r->steps, r->steps + c.steps.size()), c.steps);
    std::vector<uint16_t> values(c.values);
    values.resize(PERS_SEQ_VALUES, 0);
    EXPECT_EQ(std::vector<uint16_t>(r->values, r->values + PERS_SEQ_VALUES), values);
    EXPECT_EQ(r->length, c.length);
  }
  // A busy record is refused and left alone; client 1 builds alike.
  uint32_t busy = 9, other = 9;
  OnCp([&] {
    const uint32_t d[1] = {3}, k[1] = {1};
    const SequenceList l{1, d, k};
    pers_SeqMarkBusy0();
    busy = pers_SeqBuild0(&l);
    pers_SeqConfigure1(&p);
    pers_SeqAlloc1();
    other = pers_SeqBuild1(&l);
  });
  EXPECT_EQ(busy, 0u);
  EXPECT_EQ(other, 1u);
  EXPECT_EQ(pers_SeqRecord(1)->steps[0], 0x3003) << "value1 at index 0, value2 at 1";
  EXPECT_EQ(pers_SeqRecord(1)->values[0], 200);
}

TEST_F(DspSequenceTest, CommandSequence) {
  const SequenceParams p{100, 200, 7, 3, 0, 0x0123, {}};
  // Level without service 8: only 20; the service's start then sends 19 with
  // the pending level.
  OnCp([&p] { pers_SeqConfigure0(&p); });
  EXPECT_EQ(Commands(), (std::vector<Sent>{{20, {}}}));
  ServiceOn();
  EXPECT_EQ(Commands(), (std::vector<Sent>{{19, {0x01, 0x23}}}));
  const uint16_t level = 0x0456;
  OnCp([&level] { EXPECT_EQ(pers_SeqSetLevel(&level), 1u); });
  EXPECT_EQ(Commands(), (std::vector<Sent>{{19, {0x04, 0x56}}, {20, {}}}));

  // Start: the record (84 bytes), then the primary run.
  uint32_t started = 0, again = 9;
  OnCp([&] {
    pers_SeqAlloc0();
    const uint32_t d[1] = {3}, k[1] = {0};
    const SequenceList l{1, d, k};
    (void)pers_SeqBuild0(&l);
    started = pers_SeqStart0();
    (void)pers_SeqStartPrimary(0);
    again = pers_SeqStartPrimary(1);
  });
  EXPECT_EQ(started, 1u);
  EXPECT_EQ(again, 0u) << "one primary run at a time";
  const std::vector<Sent> sent = Commands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].opcode, 22);
  ASSERT_EQ(sent[0].data.size(), PERS_SEQ_RECORD_BYTES);
  EXPECT_EQ(sent[0].data[0], 0x30);
  EXPECT_EQ(sent[0].data[1], 0x03);
  EXPECT_EQ(sent[0].data[81], 2) << "length";
  EXPECT_EQ(sent[1], (Sent{21, {}}));
  OnCp([&level] { EXPECT_EQ(pers_SeqSetLevel(&level), 0u) << "a run is active"; });
  EXPECT_TRUE(Commands().empty());

  // Stop by owner: 20, the routes, state idle, the owner's record not busy.
  struct Stop {
    uint32_t owner;
    bool logged;
  };
  for (const Stop s : {Stop{0, false}, Stop{1, false}, Stop{2, false}, Stop{7, true}}) {
    SCOPED_TRACE(s.owner);
    tk::ClearLogs();
    OnCp([&s] {
      pers_SeqAlloc1();
      pers_SeqStopPrimary();  // ends the run of the case before
      pers_SeqMarkBusy0();
      pers_SeqMarkBusy1();
      ASSERT_EQ(pers_SeqPlayIndex(15, s.owner), 1u);
      pers_SeqStopPrimary();
    });
    EXPECT_EQ(Commands(), (std::vector<Sent>{{20, {}}, {23, {0, 15}}, {20, {}}}));
    EXPECT_FALSE(pers_SeqPrimaryActive());
    EXPECT_EQ(pers_SeqRecord(0)->busy, s.owner == 0 ? 0 : 1);
    EXPECT_EQ(tk::Logged(PERS_LOG_SEQ_OWNER), s.logged);
  }
  uint32_t index16 = 9;
  OnCp([&index16] {
    index16 = pers_SeqPlayIndex(16, 2);
    pers_SeqCancel();
  });
  EXPECT_EQ(index16, 0u);
  EXPECT_EQ(Commands(), (std::vector<Sent>{{24, {}}})) << "16 sends nothing";
}

// Done of client 1 resets the primary and the second pair it owns; done of
// client 0 leaves another owner's run alone.
TEST_F(DspSequenceTest, DoneResetsTheOwnersPairs) {
  ServiceOn();
  OnCp([] {
    pers_SeqAlloc0();
    pers_SeqAlloc1();
    (void)pers_SeqStartPrimary(1);
    pers_SeqSecondarySet(1, 1);
    pers_SeqMarkBusy1();
    pers_SeqDone0();
    EXPECT_TRUE(pers_SeqPrimaryActive()) << "owned by client 1";
    pers_SeqDone1();
    EXPECT_FALSE(pers_SeqPrimaryActive());
    EXPECT_FALSE(pers_SeqSecondaryActive());
    EXPECT_EQ(pers_SeqPrimaryOwner(), 1u);
    EXPECT_EQ(pers_SeqRecord(1)->busy, 0);
    (void)pers_SeqStartPrimary(0);
    pers_SeqSecondarySet(1, 2);
    pers_SeqDone1();
    EXPECT_TRUE(pers_SeqPrimaryActive());
    EXPECT_TRUE(pers_SeqSecondaryActive()) << "owned by 2";
    pers_SeqDone0();
    EXPECT_FALSE(pers_SeqPrimaryActive());
    EXPECT_EQ(pers_SeqPrimaryOwner(), 1u);
  });
}

// Regression: after reset the owner word is 1, so a stop-if-owner-1 with
// nothing running and client 1 never allocated named a missing record.
TEST_F(DspSequenceTest, StopWithoutARecordIsLogged) {
  OnCp([] { pers_SeqStopIfOwner1(); });
  EXPECT_TRUE(tk::Logged(PERS_LOG_SEQ_NO_RECORD));
}

// Misuse stops the radio: service 8 inactive where it must run, no record,
// an unknown step kind.
class DspSequenceMisuse : public DspSequenceTest, public testing::WithParamInterface<int> {};

TEST_P(DspSequenceMisuse, Stops) {
  struct Case {
    const char* what;
    void (*run)();
    uint32_t info1, info2;
  };
  static const Case cases[] = {
      {"play without service", [] { (void)pers_SeqPlayIndex(3, 2); }, PERS_SEQ_SERVICE_SLOT, 0},
      {"cancel without service", [] { pers_SeqCancel(); }, PERS_SEQ_SERVICE_SLOT, 0},
      {"start without service", [] { pers_SeqAlloc0(); (void)pers_SeqStart0(); }, PERS_SEQ_SERVICE_SLOT, 0},
      {"build without a record", [] { const SequenceList l{0, nullptr, nullptr}; (void)pers_SeqBuild1(&l); }, 1, 0},
      {"unknown kind", [] { const uint32_t d[1] = {1}, k[1] = {5}; const SequenceList l{1, d, k}; pers_SeqAlloc0(); (void)pers_SeqBuild0(&l); }, 5, 0},
      {"record left", [] { pers_SeqAlloc0(); pers_SeqAssertNoRecord0(); }, 0, 0},
  };
  const Case& c = cases[GetParam()];
  SCOPED_TRACE(c.what);
  EXPECT_FATAL(OnCp(c.run), c.info1, c.info2);
}
std::string DspSequenceMisuseName(const testing::TestParamInfo<int>& i) {
  static const char* const names[] = {"PlayWithoutService", "CancelWithoutService", "StartWithoutService",
                                      "BuildWithoutRecord", "UnknownKind", "RecordLeft"};
  return names[i.param];
}
INSTANTIATE_TEST_SUITE_P(Cases, DspSequenceMisuse, testing::Range(0, 6), DspSequenceMisuseName);

}  // namespace
