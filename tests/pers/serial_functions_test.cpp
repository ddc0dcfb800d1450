// Serial command functions 10, 12 and 15, the MRx report and the option
// settings on a booted radio with the factory codeplug's networks (entry n
// on network n): the "k" lines and messages of the phone table, the
// talkgroup selection and its refusals, the unit ID written and committed
// before the restart, and the settings' texts.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "calls/call_requests.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "pers/pers_post.h"
#include "pers/trunked/serial_functions.h"
#include "platform/board/boot_loader.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/codeplug_db.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_pers_services.h"

namespace serial_functions_test {

using Bytes = std::vector<uint8_t>;
std::vector<Bytes> g_posted;  // 0x1C5B and 0x2808 as built

std::vector<uint32_t> NameWords(const std::string& s) { return {s.begin(), s.end()}; }

class SerialFunctionsTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    Build({});
    g_posted.clear();
    scp_tap::Taps()->lines.clear();
    scp_tap::Taps()->written.clear();
    scp_TestSessionOpen();
    trk_UnitServiceCountsTestReset();
    pers_ScpFunctionsTestReset();
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id != PERS_MSG_PHONE_REQUEST && m->id != PERS_MSG_PHONE_RECORD) return;
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      g_posted.emplace_back(b, b + m->size);
    });
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    scp_TestSessionClose();
    ContextTest::TearDown();
  }
  uint32_t Call(PersScpFunction fn, const std::string& text) {
    uint32_t result = 99;
    OnPers([&] { result = fn(static_cast<uint32_t>(text.size()), text.data()); });
    tk::RunFor(10);
    return result;
  }
  // Phone table records as {number, name text number}; the name texts at
  // table 0x149 records 5 and 6.
  void Phones(const std::vector<std::pair<uint16_t, uint16_t>>& phones) {
    Rows rows;
    for (uint16_t i = 0; i < phones.size(); i++) {
      rows[{PERS_FIELD_PHONE_NUMBER, i}] = phones[i].first;
      rows[{PERS_FIELD_PHONE_NAME, i}] = phones[i].second;
    }
    Build(rows, {{0xDE, static_cast<uint16_t>(phones.size())}, {0x49, 8}},
          {{{PERS_FIELD_NAME_TEXT, 5}, NameWords("FRONT DESK NO")}, {{PERS_FIELD_NAME_TEXT, 6}, NameWords("Y")}});
  }
};

TEST_F(SerialFunctionsTest, Function10ListsThePhoneTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> phones;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"an empty table", {}, {"k0", ".", "kF1", "."}},
      {"names of up to 12 characters",
       {{12, 0}, {345, 5}, {65535, 6}},
       {"k0", ".", "k100012", ".", "k100345FRONT DESK N", ".", "k165535Y", ".", "kF0", "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phones(c.phones);
    scp_tap::Taps()->lines.clear();
    EXPECT_EQ(Call(pers_ScpPhoneList, "1"), PERS_SCP_DONE);
    EXPECT_EQ(scp_tap::Taps()->lines, c.lines);
  }
}

TEST_F(SerialFunctionsTest, Function10RequestsAndRecords) {
  Phones({{12, 0}, {345, 5}, {12, 6}});
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  struct Case {
    const char* text;
    uint32_t result;
    std::vector<Bytes> posted;  // from byte 8
  };
  const Case cases[] = {
      {"00", 0, {{n, 0, n, p, 0, 0, 0, 13, 0, 0, 0, 1, 0, 0, 0, 0}}},
      {"01", 0, {{n, 0, n, p, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"0", 0, {{n, 0, n, p, 0, 0, 0, 13, 0, 0, 0, 1, 0, 0, 0, 0}}},
      {"02", 3, {}},
      {"200012", 0, {{3, 1, n, p, 0, 0, 1, 0}, {3, 1, n, p, 0, 2, 1, 0}}},
      {"2345", 0, {{3, 1, n, p, 0, 1, 1, 0}}},
      {"299", 0, {}},
      {"20", 3, {}},
      {"265536", 3, {}},
      {"", 3, {}},
      {"3", 3, {}},
      {"1x", 3, {}},
      {"0-1", 3, {}},
      {"0123456789", 3, {}},  // more digits than the parameter has
  };
  for (const Case& c : cases) {
    g_posted.clear();
    EXPECT_EQ(Call(pers_ScpPhoneList, c.text), c.result) << c.text;
    std::vector<Bytes> bodies;
    for (const Bytes& b : g_posted) bodies.emplace_back(b.begin() + 8, b.end());
    EXPECT_EQ(bodies, c.posted) << c.text;
  }
}

TEST_F(SerialFunctionsTest, Function12SelectsATalkgroup) {
  struct Case {
    const char* name;
    bool digital;
    uint32_t lock;  // network 1's field 0x1154C
    const char* text;
    uint32_t result;
    int32_t selected;  // the group selected now, -1 none
  };
  const Case cases[] = {
      {"012", true, 0, "012", 0, 12},
      {"the largest group", true, 0, "065535", 0, 65535},
      {"112", true, 0, "112", 3, -1},
      {"empty", true, 0, "", 3, -1},
      {"not a number", true, 0, "01a", 3, -1},
      {"beyond 16 bits", true, 0, "065536", 3, -1},
      {"not digital", false, 0, "012", 6, -1},
      {"selection locked on the network", true, 1, "012", 6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build({{{PERS_FIELD_TALKGROUP_LOCK, 1}, c.lock}});
    static bool digital;
    digital = c.digital;
    OnPers([] {
      ChannelContext* ctx = trk_ChannelContextTestEdit();
      ctx->contextLoaded = 1;
      ctx->p25Digital = digital ? 1 : 0;
      ctx->networkIndex = 1;
    });
    trk_SelectedGroupTestSetSgid({1, 0, 0});
    const TrkSelectGroupView before = trk_SelectedGroupTestView();
    EXPECT_EQ(Call(pers_ScpSelectTalkgroup, c.text), c.result);
    const TrkSelectGroupView after = trk_SelectedGroupTestView();
    if (c.selected < 0) {
      EXPECT_EQ(after.count, before.count);
      EXPECT_EQ(trk_GetSelectedSgid(), (Sgid{1, 0, 0}));
    } else {
      EXPECT_EQ(after.count, before.count + 1);
      EXPECT_EQ(after.lastDelayMs, 0u) << "announced now";
      EXPECT_EQ(trk_GetSelectedSgid(), (Sgid{static_cast<uint16_t>(c.selected), 0, 0}));
    }
  }
}

TEST_F(SerialFunctionsTest, Function15RefusesBadIdsAndBusySessions) {
  enum Session { kNone, kConventional, kTrunked };
  const struct {
    const char* name;
    Session session;
    const char* text;
    uint32_t result;
  } cases[] = {
      {"no session", kNone, "1234", 6},
      {"during a trunked call", kTrunked, "1234", 5},
      {"not a number", kConventional, "12a4", 3},
      {"unit 0", kConventional, "0", 3},
      {"beyond the last unit", kConventional, "16777215", 3},
      {"nine digits", kConventional, "000001234", 3},
      {"empty", kConventional, "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    static Session session;
    session = c.session;
    OnPers([] {
      call_RequestsTestReset();
      uint32_t h = CALL_NO_SESSION;
      Sel().holdFlag = 1;
      if (session == kConventional) (void)call_OpenSession(8, 4, 2, 1, &h, nullptr, 1, 0, 0);
      if (session == kTrunked) (void)call_OpenTrunkedSession(4, 2, 2, 0, 1, 0, &h, nullptr);
    });
    EXPECT_EQ(Call(pers_ScpWriteUnitId, c.text), c.result);
  }
  uint32_t unit = 0;
  OnPers([&] { unit = db_ReadField(nullptr, PERS_FIELD_UNIT_ID, 1, 0, 32, 0, 0); });
  EXPECT_NE(unit, 1234u) << "nothing written";
}

// The write is committed before the restart: the next start reads it.
TEST_F(SerialFunctionsTest, Function15WritesTheUnitIdThenRestarts) {
  OnPers([] {
    call_RequestsTestReset();
    uint32_t h = CALL_NO_SESSION;
    (void)call_OpenSession(8, 4, 2, 1, &h, nullptr, 1, 0, 0);
  });
  EXPECT_BOARD_RESET(
      {
        OnPers([] { EXPECT_EQ(pers_ScpWriteUnitId(7, "1234567"), PERS_SCP_DONE); });
        tk::RunFor(5000);
      },
      HAL_RESET_SOFTWARE);
  tk::MachineReset();
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  uint32_t unit = 0;
  uint32_t other = 0;
  OnPers([&] {
    unit = db_ReadField(nullptr, PERS_FIELD_UNIT_ID, 1, 0, 32, 0, 0);
    other = db_ReadField(nullptr, PERS_FIELD_UNIT_ID, 0, 0, 32, 0, 0);
  });
  EXPECT_EQ(unit, 1234567u) << "the session's network";
  EXPECT_NE(other, 1234567u);
}

TEST_F(SerialFunctionsTest, MrxReportAndOptions) {
  const uint32_t record[3] = {0, 0, 7};
  auto Written = [] {
    const auto& w = scp_tap::Taps()->written;
    return std::string(w.begin(), w.end());
  };
  OnPers([&] { pers_ScpReportMrx(record); });
  EXPECT_EQ(Written(), "") << "reporting starts off";
  EXPECT_EQ(pers_ScpSetOptions(nullptr, 4, 1, "1"), PERS_SCP_DONE);
  OnPers([&] { pers_ScpReportMrx(record); });
  EXPECT_EQ(Written(), "MRx:7\r");
  scp_TestSessionClose();
  OnPers([&] { pers_ScpReportMrx(record); });
  EXPECT_EQ(Written(), "MRx:7\r") << "no session, no report";
  tk::RunFor(5);
  EXPECT_EQ(trk_ReportMrx(), 1) << "trunking's MRx switch";
  EXPECT_EQ(pers_ScpSetOptions(nullptr, 4, 1, "0"), PERS_SCP_DONE);
  tk::RunFor(5);
  EXPECT_EQ(trk_ReportMrx(), 0);

  // Type 7: the three report switches of trunking (site table, control
  // channel, registration) in order; a refused text leaves them alone.
  const struct {
    uint32_t type, kind;
    const char* text;
    uint32_t result;
    std::array<uint8_t, 3> switches;
  } cases[] = {
      {7, 3, "101", 0, {1, 0, 1}},
      {7, 3, "010", 0, {0, 1, 0}},
      {7, 3, "102", 3, {0, 1, 0}},
      {7, 3, "10", 3, {0, 1, 0}},
      {7, 3, "1011", 3, {0, 1, 0}},
      {7, 2, "101", 3, {0, 1, 0}},
      {4, 1, "2", 3, {0, 1, 0}},
      {4, 1, "10", 3, {0, 1, 0}},
      {4, 2, "1", 3, {0, 1, 0}},
      {5, 1, "1", 1, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pers_ScpSetOptions(nullptr, c.type, c.kind, c.text), c.result) << c.type << " " << c.text;
    tk::RunFor(5);
    const TrkChannelRequestView v = trk_ChannelRequestView();
    EXPECT_EQ((std::array<uint8_t, 3>{v.report_site_table, v.report_control_channel, v.report_registration}),
              c.switches)
        << c.type << " " << c.text;
  }
}

}  // namespace serial_functions_test
