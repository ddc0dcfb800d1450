// The programmed request sequencer on a booted radio: the step tables by
// addressing kind, call type and text, the texts cut to their sizes, the
// answers to the requester (busy, refused, the failed text step) and the
// start messages 0x1C16 and 0x2828 through the PERS dispatch.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calls/call_pending.h"
#include "calls/data_support.h"
#include "calls/message_service.h"
#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/network/selected_channel.h"
#include "location/requests/request_sequencer.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_services.h"
#include "platform/testkit/testkit.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "tests/core/boot_resets.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A row of table 0x150: addressing kind, target, call type, second value,
// network code.
struct SequencerRow {
  uint32_t kind, target, callType, second, code;
};

std::vector<std::pair<uint16_t, Bytes>> g_seqHeard;  // PERS messages of the ids below, body after the head

bool SeqWatched(uint16_t id) { return id == 0x1C17 || id == 0x1C48 || id == 0x1C25; }

class SequencerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_seqHeard.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
      if (SeqWatched(id)) g_seqHeard.push_back({id, Bytes(body, body + size)});
    });
    // The radio's operating mode: its dispatch routes the start messages and
    // the step events.
    RunOnTask(TASK_PERS, [] {
      pers_ModeTestSet(PERS_MODE_RADIO);
      loc_RequestSeqReset();
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    ResetPersStartup();
    BootedTest::TearDown();
  }
  void Program(const std::vector<SequencerRow>& rows) {
    static std::vector<FcTable> tables;
    static std::vector<FcValue> values;
    FcInstance inst = fc_FactoryInstance(1);
    tables.assign(inst.tables, inst.tables + inst.tableCount);
    values.assign(inst.values, inst.values + inst.valueCount);
    for (FcTable& t : tables)
      if (t.table == 0x50) t.records = static_cast<uint16_t>(rows.size());
    for (uint16_t r = 0; r < rows.size(); ++r) {
      const SequencerRow& w = rows[r];
      for (auto [id, v] : {std::pair{0x15000u, w.kind}, {0x15001u, w.target}, {0x15002u, w.callType},
                           {0x15003u, w.second}, {0x15004u, w.code}})
        values.push_back({id, r, v, nullptr, nullptr, 0});
    }
    inst.tables = tables.data();
    inst.tableCount = static_cast<uint32_t>(tables.size());
    inst.values = values.data();
    inst.valueCount = static_cast<uint32_t>(values.size());
    ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
  }
  // Starts row on the PERS task as requester (node 3, port 4) and lets the
  // posted steps run.
  static void StartRequest(uint16_t row, const char* text = nullptr, const char* shortText = nullptr) {
    static uint16_t r;
    static const char *t, *s;
    r = row, t = text, s = shortText;
    RunOnTask(TASK_PERS, [] { (void)loc_RequestSeqStart(0, r, 7, t, s, 3, 4); });
    tk::RunFor(200);
  }
  static std::vector<std::string> SeqHeard() {
    std::vector<std::string> out;
    for (const auto& [id, b] : g_seqHeard) {
      if (id == 0x1C25) {
        out.push_back("0x1C25 " + std::to_string(b.size() > 4 ? b[4] : 0));
        continue;
      }
      // 0x1C17: kind, code, value; 0x1C48: 1, kind, code.
      if (b.size() < 16) continue;
      out.push_back((id == 0x1C17 ? "0x1C17 " : "0x1C48 ") + std::to_string(b[0]) + ":" + std::to_string(b[1]) +
                    " " + std::to_string(sys_GetBe32(b.data() + 4)) + " " + std::to_string(sys_GetBe32(b.data() + 8)) +
                    " " + std::to_string(sys_GetBe32(b.data() + 12)));
    }
    return out;
  }
};

}  // namespace

TEST(RequestSequencer, MappedCallTypes) {
  const uint32_t mapped[] = {0, 1, 1, 2, 1, 0, 0};
  for (uint32_t t = 0; t < 7; ++t) EXPECT_EQ(loc_RequestSeqMappedType(t), mapped[t]) << "type " << t;
}

// Table A for a text or call type 4, else table B; a start while one runs
// answers its requester {1, 8, t} at once and leaves the running one alone.
TEST_F(SequencerTest, TablesAndTheBusyAnswer) {
  Program({{9, 0, 1, 0, 0}, {9, 0, 4, 0, 0}, {9, 0, 3, 0, 0}, {9, 0, 2, 0, 0}});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    uint16_t row;
    const char* text;
    bool tableA;
  };
  const Case cases[] = {{0, nullptr, false}, {0, "HELLO", true}, {1, nullptr, true}, {2, nullptr, false}};
  for (const Case& c : cases) {
    StartRequest(c.row, c.text);
    EXPECT_EQ(loc_RequestSeqView().tableA, c.tableA) << c.row << (c.text != nullptr ? " with text" : "");
    EXPECT_EQ(loc_RequestSeqView().running, 0u) << "addressing kind 9 fails at the channel check";
  }
  g_seqHeard.clear();
  // Two starts before the first's posted step: the second is refused with
  // its row's mapped type, for each call type.
  for (uint16_t second : {0, 1, 2, 3}) {
    static uint16_t s;
    s = second;
    RunOnTask(TASK_PERS, [] {
      EXPECT_TRUE(loc_RequestSeqStart(0, 0, 0, nullptr, nullptr, 3, 4));
      EXPECT_FALSE(loc_RequestSeqStart(0, s, 0, nullptr, nullptr, 5, 6));
      EXPECT_EQ(loc_RequestSeqView().node, 3u);
    });
    tk::RunFor(200);
  }
  const std::vector<std::string> want = {"0x1C17 5:6 1 8 1", "0x1C17 5:6 1 8 1", "0x1C17 5:6 1 8 2",
                                         "0x1C17 5:6 1 8 1"};
  EXPECT_EQ(SeqHeard(), want);
}

// Texts are cut to 160 and 8 characters, also from a 0x2828 whose text runs
// to its end.
TEST_F(SequencerTest, TextsAreCut) {
  Program({{9, 0, 1, 0, 0}});
  ASSERT_FALSE(HasFatalFailure());
  const std::string text(170, 'T');
  StartRequest(0, text.c_str(), "TWELVECHARS!");
  EXPECT_EQ(std::string(loc_RequestSeqView().record.text), std::string(160, 'T'));
  EXPECT_STREQ(loc_RequestSeqView().record.shortText, "TWELVECH");

  // 0x2828 of 33 + 170 bytes: row u16 at 16, short text at 24, text at 33.
  Bytes m(33 + 170, 'X');
  *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), 0x2828, 0};
  m[8] = 3, m[9] = 4, m[14] = 1;
  sys_PutBe16(m.data() + 12, 0x0102);
  sys_PutBe16(m.data() + 16, 0);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
  tk::RunFor(200);
  EXPECT_EQ(std::string(loc_RequestSeqView().record.text), std::string(160, 'X'));
  EXPECT_STREQ(loc_RequestSeqView().record.shortText, "XXXXXXXX");
  // A message ending inside its text: only the bytes it has.
  m.resize(40);
  *reinterpret_cast<TaskMessage*>(m.data()) = {40, 0x2828, 0};
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
  tk::RunFor(200);
  EXPECT_EQ(std::string(loc_RequestSeqView().record.text), std::string(7, 'X'));
}

// Step A0: a pending call request, the message service presenting, or the
// session flag answers 0x1C48 {1, 5, 5} and ends the request.
TEST_F(SequencerTest, BusyCheckAnswersFive) {
  Program({{9, 0, 4, 0, 0}});
  ASSERT_FALSE(HasFatalFailure());
  StartRequest(0);
  EXPECT_TRUE(SeqHeard().empty()) << "not busy: on to the later steps";
  g_seqHeard.clear();

  // A pending call request (0x0C07 from the CP task).
  Bytes m(12, 0);
  *reinterpret_cast<TaskMessage*>(m.data()) = {12, 0x0C07, 0};
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
  tk::RunFor(50);
  ASSERT_TRUE(call_IsCallPending());
  StartRequest(0);
  ASSERT_EQ(g_seqHeard.size(), 1u);
  const Bytes& b = g_seqHeard[0].second;
  ASSERT_EQ(g_seqHeard[0].first, 0x1C48);
  Bytes golden(108, 0);
  golden[0] = 3, golden[1] = 4, golden[2] = sys_LocalNodeId(), golden[3] = sys_LocalPortId();
  sys_PutBe32(golden.data() + 4, 1);
  sys_PutBe32(golden.data() + 8, 5);
  sys_PutBe32(golden.data() + 12, 5);
  EXPECT_EQ(b, golden) << "116 bytes: address, 1, 5, 5";
  EXPECT_EQ(loc_RequestSeqView().running, 0u);
  RunOnTask(TASK_PERS, [] { call_ClearCallPending(); });

  g_seqHeard.clear();
  RunOnTask(TASK_PERS, [] { call_MessageServiceTestSet(2, nullptr); });
  StartRequest(0);
  RunOnTask(TASK_PERS, [] { call_MessageServiceTestSet(0, nullptr); });
  EXPECT_EQ(SeqHeard(), (std::vector<std::string>{"0x1C48 3:4 1 5 5"}));
}

// A step that fails ends the request; with a text the requester hears 9.
// Addressing kind 1 with an entry the radio does not have: the call request
// is refused (its result goes to the requester as the call services report
// it) and the failure follows.
TEST_F(SequencerTest, FailedStepsAnswerNineWithAText) {
  Program({{9, 0, 1, 0, 0}, {1, 0xFFFF, 1, 0, 0}, {2, 0xFFFF, 1, 0, 0}, {2, 0, 1, 0, 0}});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    uint16_t row;
    const char* text;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {0, "HI", {"0x1C48 3:4 1 5 9"}},
      {0, nullptr, {}},
      {1, "HI", {"0x1C48 3:4 1 5 9"}},
      {2, "HI", {"0x1C48 3:4 1 5 9"}},
  };
  for (const Case& c : cases) {
    g_seqHeard.clear();
    StartRequest(c.row, c.text);
    std::vector<std::string> heard;
    for (const std::string& h : SeqHeard())
      if (h.starts_with("0x1C48")) heard.push_back(h);
    EXPECT_EQ(heard, c.heard) << "row " << c.row;
    EXPECT_EQ(loc_RequestSeqView().running, 0u) << "row " << c.row;
    EXPECT_EQ(loc_RequestSeqView().step, 0u) << "row " << c.row;
  }
}

// 0x1C16 through the dispatch: channel, row and extra value from the
// message; a row beyond the table is refused with {1, 8, 0}. Table B of
// addressing kind 0 on the radio's own network: the network code is
// selected and reported (0x1C25), and a final request of mapped type 0
// cannot be made ({1, 8, 0}).
TEST_F(SequencerTest, StartMessageAndTableBToTheEnd) {
  Program({{0, 0, 5, 9, 5}});
  ASSERT_FALSE(HasFatalFailure());
  auto send = [](uint8_t row) {
    Bytes m(28, 0);
    *reinterpret_cast<TaskMessage*>(m.data()) = {28, 0x1C16, 0};
    m[8] = 3, m[9] = 4;
    sys_PutBe16(m.data() + 12, 0x0005);
    m[24] = row, m[25] = 0x21;
    sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data()));
    tk::RunFor(300);
  };
  send(1);
  EXPECT_EQ(SeqHeard(), (std::vector<std::string>{"0x1C17 3:4 1 8 0"}));
  EXPECT_EQ(tk::LogCount(LOC_LOG_SEQ_ROW), 1u);
  g_seqHeard.clear();
  send(0);
  EXPECT_EQ(loc_RequestSeqView().record.extraValue, 0x21u);
  EXPECT_EQ(loc_RequestSeqView().record.secondValue, 9u);
  EXPECT_FALSE(loc_RequestSeqView().tableA);
  EXPECT_EQ(SeqHeard(), (std::vector<std::string>{"0x1C25 1", "0x1C17 3:4 1 8 0"}));
  EXPECT_EQ(loc_RequestSeqView().running, 0u);
}

// The radio mode's request services start ends a running request: its
// posted steps find nothing running, and the next request is taken.
TEST_F(SequencerTest, RequestServicesStartEndsARunningRequest) {
  Program({{9, 0, 1, 0, 0}});
  ASSERT_FALSE(HasFatalFailure());
  RunOnTask(TASK_PERS, [] {
    ASSERT_TRUE(loc_RequestSeqStart(0, 0, 0, nullptr, nullptr, 3, 4));
    ASSERT_EQ(loc_RequestSeqView().running, 1u);
    pers_RequestServicesStart();
    EXPECT_EQ(loc_RequestSeqView().running, 0u);
    EXPECT_TRUE(loc_RequestSeqStart(0, 0, 0, nullptr, nullptr, 5, 6)) << "not refused as busy";
  });
  tk::RunFor(300);
  for (const std::string& heard : SeqHeard()) EXPECT_EQ(heard.find("5:6 1 8"), std::string::npos) << heard;
}

// The final request's words: the requester, the channel the steps recorded
// (the current one), the row's second value, the start's extra value and
// the row's addressing kind, then 0; for rows and extra values (boundaries
// of the u8 extra).
TEST_F(SequencerTest, FinalRequestWordsCarryTheExtraAndTheAddressingKind) {
  Program({{9, 0, 1, 9, 0}, {0, 0, 5, 0xFFFF, 0}, {9, 0, 2, 1, 0}});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    uint16_t row;
    uint8_t extra;
    uint32_t want[CALL_REQ_WORDS];  // the channel word aside
  };
  const Case cases[] = {
      {0, 0, {3, 4, 0, 9, 0, 9, 0}},
      {0, 0x21, {3, 4, 0, 9, 0x21, 9, 0}},
      {1, 0xFF, {3, 4, 0, 0xFFFF, 0xFF, 0, 0}},
      {2, 1, {3, 4, 0, 1, 1, 9, 0}},
  };
  for (const Case& c : cases) {
    static uint16_t row;
    static uint8_t extra;
    row = c.row, extra = c.extra;
    RunOnTask(TASK_PERS, [] { (void)loc_RequestSeqStart(5, row, extra, nullptr, nullptr, 3, 4); });
    tk::RunFor(200);
    uint32_t words[CALL_REQ_WORDS] = {};
    const LocRequestSeqView v = loc_RequestSeqView();
    loc_RequestSeqFinalWords(v.record, v.node, v.port, words);
    for (uint32_t i = 0; i < CALL_REQ_WORDS; ++i) {
      const uint32_t want = i == CALL_REQ_CHANNEL ? v.record.channel : c.want[i];
      EXPECT_EQ(words[i], want) << "row " << c.row << " extra " << int{c.extra} << " word " << i;
    }
  }
}

// A status or call request is made for mapped types 1 and 2 only: 1 with
// the requester answered and the completion called once with the result;
// 0 for the others, with no answer and no completion.
TEST_F(SequencerTest, StatusOrCallRequestIsMadeForMappedTypesOneAndTwo) {
  Program({{9, 0, 1, 9, 0}});
  ASSERT_FALSE(HasFatalFailure());
  static std::vector<uint32_t> done;
  struct Case {
    uint8_t mapped;
    uint32_t made;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {0xFF, 0}};
  for (const Case& c : cases) {
    static uint8_t mapped;
    static uint32_t made;
    mapped = c.mapped;
    done.clear();
    g_seqHeard.clear();
    RunOnTask(TASK_PERS, [] {
      const uint32_t words[CALL_REQ_WORDS] = {3, 4, cp_SelectedChannelGet(), 9, 0x21, 0, 0};
      made = call_StatusOrCallRequest(words, mapped, [](uint32_t result) { done.push_back(result); });
    });
    tk::RunFor(500);
    EXPECT_EQ(made, c.made) << "mapped " << int{c.mapped};
    if (c.made == 0) {
      EXPECT_TRUE(done.empty()) << "mapped " << int{c.mapped};
      EXPECT_TRUE(SeqHeard().empty()) << "mapped " << int{c.mapped};
      continue;
    }
    ASSERT_EQ(done.size(), 1u) << "mapped " << int{c.mapped};
    EXPECT_EQ(done[0], c.mapped);
    ASSERT_EQ(SeqHeard().size(), 1u) << "mapped " << int{c.mapped};
    EXPECT_EQ(SeqHeard()[0].substr(0, 11), "0x1C17 3:4 ") << SeqHeard()[0];
  }
}
