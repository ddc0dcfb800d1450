// The query command q through the port of a radio started in the field way:
// its selectors with their exact frames, the console commands it tunnels,
// and the delivery of received data records from the data service's buffers.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "calls/short_data.h"
#include "core/fault_log.h"
#include "core/identity.h"
#include "core/node_id.h"
#include "calls/call_requests.h"
#include "cp/network/radio_state.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "test_console/command_tables.h"
#include "trunking/cfg_network.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_channel_context.h"
#include "cp/network/received_records.h"
#include "test_console/console_dispatch.h"
#include "serial_cmd/query_command.h"
#include "storage/codeplug_db.h"
#include "tests/serial_cmd/scp_fixture.h"

namespace {

std::string QueryError(uint32_t code) {
  char p[4];
  snprintf(p, sizeof p, "0%02u", code);
  return "." + Frame('e', p) + ".";
}

// A received record as the data service lays it out: 's', the length as two
// hex digits (declared, may differ from the payload), the payload.
void Fill(CpDataRecordBuffer* b, const std::string& digits, const std::string& payload) {
  std::memset(b, 0, sizeof *b);
  const std::string r = "s" + digits + payload;
  std::memcpy(b->data, r.data(), r.size());
  b->fill = static_cast<uint8_t>(r.size());
}

}  // namespace

class ScpQueryTest : public ScpTest {
 protected:
  void SetUp() override {
    ScpTest::SetUp();
    *cp_DataQueueHigh() = {};
    *cp_DataQueueLow() = {};
  }
  static std::string Q(const std::string& payload) { return Send(Line('q', payload)); }
};

TEST_F(ScpQueryTest, SelectorsAndTheirFrames) {
  const std::string version = "." + Frame('m', "54103.06") + ".";
  const std::string ok = ".";
  char serial[12];
  snprintf(serial, sizeof serial, "%u", db_GetRadioSerialNumber());
  char versions[16];
  snprintf(versions, sizeof versions, "02%04u,%04u", db_GetInstanceVersion(1), db_GetInstanceVersion(0));
  const std::string platform = std::string(sys_PlatformName()).substr(0, 31);
  const std::string identity = std::string(sys_InstanceName()).substr(0, 32);
  char faults[12];
  snprintf(faults, sizeof faults, "%d", log_CountEntries());
  struct Case {
    std::string payload;
    std::string out;
  };
  const Case cases[] = {
      {"", version},
      {"0", version},
      {"0xyz", version},
      {"e", QueryError(3)},
      {"2", QueryError(3)},
      {"f", QueryError(3)},
      {"Z", QueryError(3)},
      {"3", "." + Frame('v', "00" + platform) + "." + Frame('v', "01" + identity) + "." + Frame('v', versions) + "."},
      {"4", "." + Frame('n', serial) + "."},
      {"5412", QueryError(3)},
      {"54", QueryError(3)},
      {"54x", QueryError(3)},
      {"547000", QueryError(3)},
      {"6", QueryError(6)},
      {"61", QueryError(3)},
      {"72x", QueryError(3)},
      {"73", QueryError(3)},
      {"8", QueryError(3)},
      {"84", QueryError(1)},
      {"89", QueryError(6)},
      {"81", "." + Frame('q', "0801" + std::to_string(trk_GetOwnUnitId())) + "."},
      {"86", "." + Frame('q', "08067654321") + "."},
      {"87", "." + Frame('q', "08070.0.0.0") + "."},
      {"9", QueryError(6)},
      {"90", QueryError(1)},
      {"92", "." + Frame('q', "0") + "."},
      {"93", QueryError(6)},
      {"a", "." + Frame('c', faults) + "."},
      {"b", "." + Frame('f', "1") + "."},
      {"c1", QueryError(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(Q(c.payload), c.out);
  }
}

// "qb": "1" in normal operation, "0" once the console entered test mode.
TEST_F(ScpQueryTest, TestStateSelector) {
  EXPECT_EQ(Q("b"), "." + Frame('f', "1") + ".");
  RunOnTask(TASK_CP, [] { cp_TestModeIndicationSet(1); });
  EXPECT_EQ(Q("b"), "." + Frame('f', "0") + ".");
  RunOnTask(TASK_CP, [] { cp_TestModeIndicationSet(0); });
}

// "q80": the seven keys in their order; "0802" and "0803" are the
// registered unit and talkgroup (0 before registration).
TEST_F(ScpQueryTest, AllKeys) {
  const std::string unit = std::to_string(trk_GetOwnUnitId());
  EXPECT_EQ(Q("80"), "." + Frame('q', "0801" + unit) + Frame('q', "0805") + Frame('q', "08070.0.0.0") +
                         Frame('q', "08080.0.0.0") + Frame('q', "08020") + Frame('q', "08030") +
                         Frame('q', "08067654321") + ".");
  RunOnTask(TASK_CP, [] {
    trk_RegistrationTestEdit()->registeredUnit = 1193046;
    trk_RegistrationTestEdit()->affiliatedGroup = 65535;
  });
  EXPECT_EQ(Q("82"), "." + Frame('q', "08021193046") + ".");
  EXPECT_EQ(Q("83"), "." + Frame('q', "080365535") + ".");
}

// "q91": event report 39 with 1 while the SNDCP engine holds a context.
TEST_F(ScpQueryTest, PacketDataStatusReport) {
  scp_ReportSwitches()->unsolicited = 1;
  const std::string idle = Q("91");
  OnPers([] { sndcp_StateSet(SNDCP_STATE_STANDBY); });
  const std::string standby = Q("91");
  OnPers([] { sndcp_StateSet(SNDCP_STATE_IDLE); });
  // The report with its idle marker, then the command's.
  EXPECT_EQ(idle, "." + Frame('p', "270") + "..");
  EXPECT_EQ(standby, "." + Frame('p', "271") + "..");
}

TEST_F(ScpQueryTest, MessagesToPers) {
  const uint8_t N = sys_LocalNodeId();
  const std::string ok = "..";
  // The remote display answers the open at once: accepted ('d' "0"), then
  // the refresh's status ('d' "F0"), which also clears the request.
  const std::string accepted = Frame('d', "0");
  const std::string done = Frame('d', "F0");
  // Between them the refresh draws the home screen's channel line with the
  // factory entry's name.
  for (const char* open : {"7", "70"}) {
    const std::string got = Q(open);
    EXPECT_EQ(got.substr(0, ok.size() + accepted.size()), ok + accepted) << open;
    EXPECT_NE(got.find("CHANNEL 1"), std::string::npos) << open;
    EXPECT_EQ(got.substr(got.size() - std::min(got.size(), done.size())), done) << open;
  }
  EXPECT_EQ(Q("71"), ok + done) << "the peer's cancel";
  const std::string subscribed = Q("72");
  EXPECT_EQ(subscribed.substr(0, 2 + accepted.size()), ok + accepted);
  EXPECT_NE(subscribed.find("\rd07"), std::string::npos) << "the mirrored screen's texts";
  const std::vector<Bytes> list = Heard(0x1CDB);
  ASSERT_EQ(list.size(), 4u);
  const uint8_t requests[] = {0, 0, 1, 2};
  for (size_t i = 0; i < list.size(); i++) EXPECT_EQ(list[i], (Bytes{3, 1, N, 1, 0, 0, 0, requests[i]})) << i;
  // 0x281D: the PERS task's supervision answers with 0x2C02 (a q "0C" frame).
  EXPECT_EQ(Q("c"), ok + Frame('q', "0C000000") + ".");
  ASSERT_EQ(Heard(0x281D).size(), 1u);
  EXPECT_EQ(Heard(0x281D)[0], (Bytes{N, sys_LocalPortId(), N, sys_LocalPortId()}));
}

// Selector d: the channel kind by the current network type; where the type
// fixes no number, the entry's network sub-type gives it (the factory
// network's sub-type 0 gives 1).
TEST_F(ScpQueryTest, ChannelKind) {
  SessionSummary sum{};
  ASSERT_NE(call_GetSessionSummary(&sum), 0u);
  ASSERT_EQ(cfg_GetEntrySubtype(static_cast<uint16_t>(sum.address)), 0u);
  struct Case {
    uint32_t type;
    uint32_t digital;
    std::string kind;
  };
  const Case cases[] = {
      {0, 0, "C24"}, {2, 0, "C31"}, {3, 1, "T24"}, {3, 0, "T11"}, {6, 0, "C41"}, {1, 0, "C11"}, {5, 1, "C11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    trk_ChannelContextTestEdit()->networkType = c.type;
    trk_ChannelContextTestEdit()->p25Digital = c.digital;
    EXPECT_EQ(Q("d"), "." + Frame('q', "0D" + c.kind) + ".");
  }
}

// q5 tunnels a console command: its values come back as j frames; one at a
// time; a refused command ends with the error frame "2" + its status.
TEST_F(ScpQueryTest, ConsoleTunnel) {
  // Command 47 answers two values (temperature and millivolts).
  const std::string out = Q("547");
  EXPECT_EQ(out.substr(0, 2), "..");
  const auto j1 = out.find("j0");
  ASSERT_NE(j1, std::string::npos) << out;
  EXPECT_EQ(out.substr(j1 + 3, 3), "047");
  EXPECT_NE(out.find("j0", j1 + 1), std::string::npos) << "the second value";
  EXPECT_EQ(scp_QueryState()->tunnel_pending, 0);
  // A second q5 in the same read, while the first runs, answers 5.
  EXPECT_NE(Send(Line('q', "547") + Line('q', "563")).find("." + Frame('e', "005") + "."), std::string::npos);
  // Outside test mode command 318 is refused ({C01}): the error frame 2.
  EXPECT_EQ(Q("5318"), ".." + Frame('e', "202") + ".");
  EXPECT_EQ(scp_QueryState()->tunnel_pending, 0);

  // A reply with seven values (one negative): five j frames, logged; the
  // console's own reply to the command then finds the hook gone.
  ConsoleReply r{};
  r.status = CCTM_STATUS_ANSWER;
  r.final = 1;
  r.command_id = cctm_IdOfNumber(47);
  r.value.kind = sidata_FLAVOUR_INT_32S;
  r.value.u.ints.count = 7;
  for (int i = 0; i < 7; i++) r.value.u.ints.items[i] = i == 1 ? -5 : i;
  Take();
  OnPers([&] {
    (void)scp_CmdQuery(scp_GetSession(), 3, "547");
    scp_ConsoleReplyHook(&r);
  });
  tk::RunFor(100);
  std::string want;
  for (const char* v : {"0470", "047-5", "0472", "0473", "0474"}) want += Frame('j', v) + ".";
  EXPECT_EQ(Take(), want);
  EXPECT_TRUE(tk::Logged(SCP_LOG_TUNNEL_VALUES));
  EXPECT_EQ(scp_QueryState()->tunnel_pending, 0);
  // Replies for another number than the pending one are not reported.
  Translate(SCP_MSG_TUNNEL_VALUE, {0, 0, 0, 47, 0, 0, 0, 1});
  EXPECT_EQ(Take(), "");
}

// Regression: a tunnelled command that never sent its final reply kept q5
// busy (5) until a restart. Its supervision ends it: the error frame "201"
// and the idle marker, q5 free again; a late end is dropped.
TEST_F(ScpQueryTest, TunnelThatNeverRepliesEndsAtItsSupervision) {
  Take();
  OnPers([] {
    (void)scp_CmdQuery(scp_GetSession(), 3, "547");
    cctm_SetReplyHook(nullptr);  // the command's replies never reach the tunnel
  });
  tk::RunFor(SCP_TUNNEL_SUPERVISION_MS / 2);
  EXPECT_EQ(scp_QueryState()->tunnel_pending, 1);
  EXPECT_EQ(Q("563"), "." + Frame('e', "005") + ".");
  Take();
  tk::RunFor(SCP_TUNNEL_SUPERVISION_MS / 2);
  EXPECT_EQ(Take(), Frame('e', "201") + ".");
  EXPECT_EQ(scp_QueryState()->tunnel_pending, 0);
  Translate(SCP_MSG_TUNNEL_END, {0, 0, 0, 47, 0, 0, 0, 0, 0});
  EXPECT_EQ(Take(), "") << "a late end finds nothing pending";
  const std::string again = Q("547");
  EXPECT_NE(again.find("j0"), std::string::npos) << "its values as j frames: " << again;
  // A command that ends in time is not ended again by its supervision.
  tk::RunFor(SCP_TUNNEL_SUPERVISION_MS + 100);
  EXPECT_EQ(Take(), "");
}

// The data service stores each received message in the first free buffer
// as the port will see it; q1 then sends it with its checksum and releases
// it. Golden: "hi" is the frame s02hi5A.
TEST_F(ScpQueryTest, StoredRecordsAreFetchedInTurn) {
  cp_DataRecordsTestReset();
  const std::string longest(128, 'x');
  const std::string too_long(129, 'x');
  struct Case {
    const char* name;
    std::string payload;
    CpRecordStore stored;
    std::string q1;  // what q1 answers next
  };
  const Case cases[] = {
      {"empty", "", CpRecordStore::kEmpty, ".s002D\r."},
      {"one octet", "A", CpRecordStore::kStored, "." + Frame('s', "A") + "."},
      {"golden", "hi", CpRecordStore::kStored, ".s02hi5A\r."},
      {"128 octets", longest, CpRecordStore::kStored, "." + Frame('s', longest) + "."},
      {"129 octets", too_long, CpRecordStore::kTooLong, ".s002D\r."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* p = reinterpret_cast<const uint8_t*>(c.payload.data());
    EXPECT_EQ(cp_DataRecordStore(p, static_cast<uint32_t>(c.payload.size())), c.stored);
    EXPECT_EQ(Q("1"), c.q1);
    EXPECT_EQ(cp_DataQueueHigh()->fill, 0);
    EXPECT_EQ(cp_DataQueueLow()->fill, 0);
  }
  EXPECT_EQ(cp_DataRecordDrops(), 1u);
  // Two wait at most, the first stored first out; a third is dropped.
  const uint8_t one[] = {'1'};
  const uint8_t two[] = {'2'};
  const uint8_t three[] = {'3'};
  EXPECT_EQ(cp_DataRecordStore(one, 1), CpRecordStore::kStored);
  EXPECT_EQ(cp_DataRecordStore(two, 1), CpRecordStore::kStored);
  EXPECT_EQ(cp_DataRecordStore(three, 1), CpRecordStore::kFull);
  EXPECT_EQ(cp_DataRecordDrops(), 2u);
  EXPECT_EQ(Q("1"), "." + Frame('s', "1") + ".");
  EXPECT_EQ(cp_DataRecordStore(three, 1), CpRecordStore::kStored) << "into the first buffer, free again";
  EXPECT_EQ(Q("1"), "." + Frame('s', "3") + ".");
  EXPECT_EQ(Q("1"), "." + Frame('s', "2") + ".");
  EXPECT_EQ(Q("1"), ".s002D\r.");
}

// q1 and the data arrival: the first buffer when it holds more than 3
// characters, else the second; each is released after.
TEST_F(ScpQueryTest, ReceivedDataRecords) {
  CpDataRecordBuffer* high = cp_DataQueueHigh();
  CpDataRecordBuffer* low = cp_DataQueueLow();
  EXPECT_EQ(Q("1"), ".s002D\r.") << "no data: exactly s002D and the line end";
  Fill(high, "05", "hello");
  Fill(low, "02", "ab");
  EXPECT_EQ(Q("1"), "." + Frame('s', "hello") + ".");
  EXPECT_EQ(high->fill, 0);
  EXPECT_EQ(Q("1"), "." + Frame('s', "ab") + ".");
  EXPECT_EQ(low->fill, 0);
  // Dropped without output, the buffer released: 129 bytes, digits that do
  // not parse.
  Fill(high, "81", std::string(129, 'x'));
  EXPECT_EQ(Q("1"), "..");
  EXPECT_EQ(high->fill, 0);
  Fill(low, "G1", "x");
  EXPECT_EQ(Q("1"), "..");
  EXPECT_EQ(low->fill, 0);
  // A first buffer of 3 characters leaves the second one's turn.
  Fill(high, "00", "");
  EXPECT_EQ(Q("1"), ".s002D\r.");
  EXPECT_EQ(high->fill, 3);

  // Arrival (report 30 first): the payload alone with 0x1092B, and then no
  // idle marker; nothing while data-link status reports are off.
  OnPers([] { msg_DataPathModeApply(1); });
  ASSERT_NE(msg_GetDataPathMode(), 0);
  scp_ConfigEdit()->deliver_on_arrival = 1;
  const std::string report30 = Frame('p', "1E1") + ".";
  Fill(high, "05", "hello");
  Take();
  Translate(0x2C55, {});
  EXPECT_EQ(Take(), report30 + Frame('s', "hello") + ".");
  scp_ConfigEdit()->payload_only = 1;
  Fill(high, "05", "hello");
  Translate(0x2C55, {});
  EXPECT_EQ(Take(), report30 + "hello\r");
  scp_ConfigEdit()->deliver_on_arrival = 0;
  Fill(high, "05", "hello");
  Translate(0x2C55, {});
  EXPECT_EQ(Take(), report30);
  EXPECT_EQ(high->fill, 8) << "kept for later";
}
