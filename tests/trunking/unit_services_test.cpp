// The unit-to-unit services on a booted radio: the sending side as one table
// of services and answers (the queued request, the result to the requester,
// its indications and 0x1C1D), the refusals and limits around it, the
// permissions and the capability mask; the receiving side as one table of
// events, addressing and permissions (reports, status and action messages,
// acknowledgements, inhibit and uninhibit); the golden bytes of the
// messages it sends.
//
// The radio: conventional P25 network 1 (type 0, unit 0x000123) unless a
// case says otherwise; the selected talkgroup 5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "drivers/radio_inhibit.h"
#include "messages/pers.h"
#include "pers/pers_task_services.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "trunking/cfg_network.h"
#include "tests/calls/calls_fixture.h"
#include "tests/trunking/unit_event_kit.h"
#include "trunking/isp_queue.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/scan_queries.h"
#include "trunking/unit_services_receive.h"
#include "trunking/unit_services_send.h"
#include "calls/session_slots.h"
#include "calls/session_slots_test_hooks.h"
#include "calls/data_support.h"
#include "trunking/site_events.h"

namespace unit_services_test {

constexpr uint32_t kRadio = 0x000123;
constexpr uint32_t kPeer = 0x000456;
constexpr uint32_t kOther = 0x000789;
constexpr uint16_t kGroup = 5;
constexpr uint32_t kGroupAddress = 0xFEF000 + kGroup;
constexpr uint8_t kNode = 9;
using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;  // codeplug numbers {id, record} -> value

using unit_event_kit::Ev;
using unit_event_kit::Queued;
using unit_event_kit::QueueTap;
std::vector<Queued>& g_queued = unit_event_kit::QueuedRequests();
std::vector<uint32_t> g_cancelled;

void CancelTap(uint32_t handle) { g_cancelled.push_back(handle); }

Ev Ack(uint8_t service) { return std::move(Ev(32).Put8(36, service)); }
Ev Deny(uint8_t service, uint8_t reason) { return std::move(Ev(39).Put8(36, service).Put8(37, reason)); }
// An answer carrying the full identity of another unit.
Ev AckOther(uint8_t service) {
  return std::move(Ev(32).Put8(36, service).Put8(12, 1).Put32(48, kOther).Put32(56, kOther));
}
Ev ExtAnswer(uint32_t function, uint32_t unit) { return std::move(Ev(36).Put32(8, kRadio).Put32(36, function).Put32(40, unit)); }

class UnitServicesTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Radio({});
  }
  void TearDown() override {
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    CallsTest::TearDown();
  }

  // The codeplug with these rows, network `network` current (its type from
  // the codeplug), the module fresh and subscribed.
  void Radio(const Rows& rows, uint16_t network = 1) {
    const Tables tables = {{0xCE, 5}};  // five message records
    Rows all = {{{0x11547, 1}, 1}};  // status updates on for network 1
    for (const auto& [k, v] : rows) all[k] = v;
    Plug(all, {}, tables);
    g_queued.clear();
    g_cancelled.clear();
    trk_IspSetQueueTap(QueueTap);
    trk_IspSetCancelTap(CancelTap);
    trk_SelectedGroupTestSetSgid({kGroup, 0, 0});
    OnPers([network] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkIndex = network;
      c->networkType = cfg_GetNetworkType(network);
      c->ownSuid = {kRadio, 0, 0};
      if (trk_UnitServicesState().alertHandle == 0) {
        trk_UnitServicesInit();
      } else {
        trk_UnitServicesTestRestart();
      }
      trk_LoadInhibitPermissions(network);
      io_SetInhibitState(IO_INHIBIT_NORMAL, 2);
    });
    Bodies().clear();
  }

  // Message 0x1435 from (kNode, port).
  static void Command(uint32_t type, uint32_t target, uint16_t code = 0, uint16_t timeout = 0, uint8_t port = 7,
                      uint8_t node = kNode, bool group = false) {
    alignas(8) uint8_t m[32] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1435, MSG_KIND_PLAIN};
    m[8] = node;
    m[9] = port;
    sys_PutBe32(m + 12, type);
    sys_PutBe32(m + 20, target);
    m[24] = group ? 1 : 0;
    sys_PutBe16(m + 26, code);
    sys_PutBe16(m + 28, timeout);
    OnPers([&m] { trk_HandleServiceCommand(reinterpret_cast<TaskMessage*>(m)); });
  }
  static void Publish(const Ev& ev) {
    OnCp([&ev] { trk_EventPublish(&ev.e); });
    tk::RunFor(5);
  }
  static void Complete(const Queued& q, uint32_t status) {
    const IspResult r = {q.handle, status};
    const IspDoneFn done = q.done;
    OnPers([r, done] { done(&r); });
  }
  // The 0x1C48 codes, 0x1C1D flags and indications {kind, code} (the
  // frame's {3, 0} left out) the requester got.
  static std::vector<uint32_t> Results(uint8_t port) {
    std::vector<uint32_t> out;
    for (const Bytes& b : Sent(0x1C48))
      if (b[0] == kNode && b[1] == port) out.push_back(sys_GetBe32(b.data() + 12));
    return out;
  }
  static std::vector<uint32_t> Flags1C1D() {
    std::vector<uint32_t> out;
    for (const Bytes& b : Sent(0x1C1D)) out.push_back(b[4]);
    return out;
  }
  using Ind = std::pair<uint32_t, uint32_t>;
  static std::vector<Ind> Indications() {
    std::vector<Ind> out;
    for (const Bytes& b : Sent(0x1C0F)) {
      const Ind i = {sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 8)};
      if (i != Ind{3, 0}) out.push_back(i);
    }
    return out;
  }
};

// ---- Sending ----------------------------------------------------------------------------

enum class Reply { kAck, kAckOther, kDeny10, kDeny25, kDeny27, kDeny2F, kDeny50, kNone, kFailed };

struct SendRow {
  const char* name;
  uint32_t type;
  uint16_t code;
  uint8_t port;
  Reply answer;
  uint8_t opcode;  // of the queued request
  uint32_t priority;
  uint8_t response;
  std::vector<uint32_t> results;  // 0x1C48
  std::vector<std::pair<uint32_t, uint32_t>> indications;
  std::vector<uint32_t> flags;  // 0x1C1D
};

const SendRow kSendRows[] = {
    {"call alert ack", 5, 0, 7, Reply::kAck, 0x1F, 20, 1, {0}, {{1, 8}}, {1}},
    {"call alert ack of another unit", 5, 0, 7, Reply::kAckOther, 0x1F, 20, 1, {}, {}, {}},
    {"call alert deny 0x50", 5, 0, 7, Reply::kDeny50, 0x1F, 20, 1, {}, {{7, 23}}, {}},
    {"call alert deny 0x27", 5, 0, 7, Reply::kDeny27, 0x1F, 20, 1, {}, {{7, 28}}, {}},
    {"call alert failed", 5, 0, 7, Reply::kFailed, 0x1F, 20, 1, {1}, {{1, 26}}, {0}},
    {"message ack", 2, 7, 7, Reply::kAck, 0x1C, 8, 1, {0}, {{1, 8}}, {1}},
    {"message ack of another unit", 2, 7, 7, Reply::kAckOther, 0x1C, 8, 1, {}, {}, {}},
    {"message deny 0x10", 2, 7, 3, Reply::kDeny10, 0x1C, 20, 1, {}, {{7, 23}}, {}},
    {"message deny 0x25", 2, 7, 3, Reply::kDeny25, 0x1C, 20, 1, {}, {{7, 28}}, {}},
    {"message deny 0x50 from port 7", 2, 7, 7, Reply::kDeny50, 0x1C, 8, 1, {}, {{7, 26}}, {}},
    {"message deny 0x2F from port 3", 2, 7, 3, Reply::kDeny2F, 0x1C, 20, 1, {}, {{7, 23}}, {}},
    {"message failed", 2, 7, 3, Reply::kFailed, 0x1C, 20, 1, {1}, {{1, 26}}, {0}},
    {"status update ack", 8, 1, 3, Reply::kAck, 0x18, 20, 1, {0}, {{1, 8}}, {1}},
    {"status update deny 0x27", 8, 239, 3, Reply::kDeny27, 0x18, 20, 1, {}, {{7, 28}}, {}},
    {"status update no answer", 8, 9, 3, Reply::kNone, 0x18, 20, 1, {}, {}, {}},
    {"status query failed", 7, 0, 3, Reply::kFailed, 0x1A, 20, 1, {1}, {{1, 26}}, {0}},
    {"radio check answered", 3, 0, 3, Reply::kAck, 0x24, 20, 1, {0}, {{1, 8}}, {1}},
    {"radio check answer of another unit", 3, 0, 3, Reply::kAckOther, 0x24, 20, 1, {}, {}, {}},
    {"inhibit answered", 9, 0, 3, Reply::kAck, 0x24, 20, 1, {0}, {{1, 8}}, {1}},
    {"uninhibit failed", 10, 0, 3, Reply::kFailed, 0x24, 20, 1, {1}, {{1, 26}}, {0}},
    {"emergency alarm sent", 6, 0, 3, Reply::kNone, 0x27, 23, 0, {0}, {{1, 8}}, {}},
    {"emergency alarm failed", 6, 0, 3, Reply::kFailed, 0x27, 23, 0, {1}, {{1, 26}}, {0}},
};

TEST_F(UnitServicesTest, SendScenarios) {
  for (const SendRow& row : kSendRows) {
    SCOPED_TRACE(row.name);
    Radio({});
    const uint32_t target = row.type == 6 ? 0 : kPeer;
    Command(row.type, target, row.code, 0, row.port);
    ASSERT_EQ(g_queued.size(), 1u);
    const Queued q = g_queued[0];
    // Every service sent to a target, a message or status with its code too,
    // first shows the requester its call/message frame of that type.
    std::vector<uint32_t> frameTypes;
    for (const Bytes& f : Sent(0x1C13))
      if (f[0] == kNode && f[1] == row.port) frameTypes.push_back(sys_GetBe32(f.data() + 4 + 20));
    // (a prepared service sends it again when it starts)
    EXPECT_EQ(frameTypes.empty(), target == 0);
    EXPECT_EQ(std::count(frameTypes.begin(), frameTypes.end(), row.type), std::ssize(frameTypes));
    EXPECT_EQ(q.opcode, row.opcode);
    EXPECT_EQ(q.priority, row.priority);
    EXPECT_EQ(q.response, row.response);
    const uint8_t service = row.opcode;
    switch (row.answer) {
      case Reply::kAck:
        if (row.type == 3) {
          Publish(ExtAnswer(0x80, kPeer));
        } else if (row.type == 9) {
          Publish(ExtAnswer(0xFF, kPeer));
        } else {
          Publish(Ack(service));
        }
        break;
      case Reply::kAckOther:
        if (row.type == 3) {
          Publish(ExtAnswer(0x80, kOther));
        } else {
          Publish(AckOther(service));
        }
        break;
      case Reply::kDeny10: Publish(Deny(service, 0x10)); break;
      case Reply::kDeny25: Publish(Deny(service, 0x25)); break;
      case Reply::kDeny27: Publish(Deny(service, 0x27)); break;
      case Reply::kDeny2F: Publish(Deny(service, 0x2F)); break;
      case Reply::kDeny50: Publish(Deny(service, 0x50)); break;
      case Reply::kNone:
        if (row.type == 6) Complete(q, ISP_STATUS_SENT);
        break;
      case Reply::kFailed: Complete(q, ISP_STATUS_GIVEN_UP); break;
    }
    EXPECT_EQ(Results(row.port), row.results);
    EXPECT_EQ(Indications(), row.indications);
    EXPECT_EQ(Flags1C1D(), row.flags);
    const bool ended = !row.results.empty() || !row.indications.empty();
    if (ended && row.answer != Reply::kFailed && row.type != 6) {
      EXPECT_EQ(g_cancelled, std::vector<uint32_t>{q.handle}) << "the queued request is cancelled at the end";
    }
  }
}

// An extended function of any function octet: queued as inhibit is (opcode
// 0x24, response expected, priority 20, the function in octet 3); refused
// without sending for a function above one octet, a unit above 24 bits or
// extended functions disabled for the network.
TEST_F(UnitServicesTest, ExtendedFunctionRequestOfAnyFunction) {
  const auto request = [](uint32_t unit, uint32_t function) {
    bool ok = false;
    OnPers([&] { ok = trk_ExtendedFunctionRequest(unit, function); });
    return ok;
  };
  EXPECT_FALSE(request(kPeer, 0x100));
  EXPECT_FALSE(request(0x1000000, 0x42));
  EXPECT_TRUE(g_queued.empty());
  EXPECT_TRUE(request(kPeer, 0x42));
  ASSERT_EQ(g_queued.size(), 1u);
  const Queued q = g_queued[0];
  EXPECT_EQ(q.opcode, 0x24);
  EXPECT_EQ(q.priority, 20u);
  EXPECT_EQ(q.response, 1);
  ASSERT_EQ(q.octets.size(), 10u);
  EXPECT_EQ(q.octets[3], 0x42);
  EXPECT_EQ(std::vector<uint8_t>(q.octets.begin() + 7, q.octets.end()), (std::vector<uint8_t>{0x00, 0x04, 0x56}));
  Complete(q, ISP_STATUS_GIVEN_UP);  // no call-back hears it: nothing else happens
  Radio({{{0x1155F, 1}, 0}});
  EXPECT_FALSE(request(kPeer, 0x42)) << "extended functions disabled";
  EXPECT_TRUE(g_queued.empty());
}

TEST_F(UnitServicesTest, StatusCodesTimeOutsAndBusy) {
  struct Case {
    uint16_t code;
    bool sent;
  };
  for (const Case& c : {Case{0, false}, Case{240, false}, Case{1, true}, Case{239, true}}) {
    SCOPED_TRACE(c.code);
    Radio({});
    Command(8, kPeer, c.code, 0, 3);
    EXPECT_EQ(g_queued.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(g_queued[0].octets[2], c.code) << "the status word is code << 8";
    }
    EXPECT_EQ(Results(3), c.sent ? std::vector<uint32_t>{} : std::vector<uint32_t>{2});
  }
  // A time-out of 100 ms runs for 500 ms; a second update meanwhile is busy.
  for (uint32_t type : {2u, 8u}) {
    SCOPED_TRACE(type);
    Radio({});
    Command(type, kPeer, 7, 100, 3);
    ASSERT_EQ(g_queued.size(), 1u);
    if (type == 8) {
      Command(8, kPeer, 9, 0, 3);
      EXPECT_EQ(g_queued.size(), 1u);
      EXPECT_EQ(Results(3), std::vector<uint32_t>{4}) << "busy";
      Bodies().clear();
    }
    tk::RunFor(450);
    EXPECT_TRUE(Results(3).empty());
    tk::RunFor(100);
    EXPECT_EQ(Results(3), std::vector<uint32_t>{1});
    EXPECT_EQ(Flags1C1D(), std::vector<uint32_t>{0});
  }
}

// A session slot's status on a trunked system in service goes out as the
// unit services' status update to the network's configured status target
// (the selected talkgroup, or the unit of 0x1154A), and their result ends the
// slot once: acknowledged -> ended; denied, denied busy, given up, no
// configured target -> failure with the word the outgoing call turns into
// its reason (0x800 and 0x400 -> 10, 0x40 and 0x100 -> 11). A text takes the
// text service: no status update for it.
struct TrunkedSlotRow {
  const char* name;
  uint32_t targetKind;  // 0x11549: 0 the selected talkgroup, 1 the unit of 0x1154A, 2 none
  bool text;
  Reply answer;
  std::vector<std::pair<uint32_t, uint32_t>> heard;  // {report, value}
};

std::vector<std::pair<uint32_t, uint32_t>> g_trunkedSlotHeard;
std::vector<uint8_t> g_trunkedOctets;  // the multi-block form of the last queued request
constexpr SessionSlotOps kTrunkedSlotOps = {
    [](uint32_t v) { g_trunkedSlotHeard.emplace_back(SLOT_REPORT_STARTED, v); },
    [](uint32_t v) { g_trunkedSlotHeard.emplace_back(SLOT_REPORT_PROGRESS, v); },
    [](uint32_t v) { g_trunkedSlotHeard.emplace_back(SLOT_REPORT_FAILURE, v); },
    [](uint32_t v) { g_trunkedSlotHeard.emplace_back(SLOT_REPORT_ENDED, v); },
    [](uint32_t v) { g_trunkedSlotHeard.emplace_back(SLOT_REPORT_REPEAT, v); },
};

TEST_F(UnitServicesTest, SessionSlotStatusOnATrunkedSystem) {
  const TrunkedSlotRow rows[] = {
      {"acknowledged", 0, false, Reply::kAck, {{SLOT_REPORT_ENDED, 0}}},
      {"denied", 0, false, Reply::kDeny10, {{SLOT_REPORT_FAILURE, SLOT_RESULT_DENIED}}},
      {"denied busy", 0, false, Reply::kDeny27, {{SLOT_REPORT_FAILURE, SLOT_RESULT_BUSY}}},
      {"given up", 0, false, Reply::kFailed, {{SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}}},
      {"no answer", 0, false, Reply::kNone, {{SLOT_REPORT_FAILURE, SLOT_RESULT_NOT_SERVED}}},
      {"no configured target", 2, false, Reply::kNone, {{SLOT_REPORT_FAILURE, SLOT_RESULT_CP_REFUSED}}},
      {"the configured unit", 1, false, Reply::kAck, {{SLOT_REPORT_ENDED, 0}}},
      {"text", 0, true, Reply::kNone, {}},  // the text service's road: no status update queued
  };
  for (const TrunkedSlotRow& row : rows) {
    SCOPED_TRACE(row.name);
    constexpr uint32_t kConfiguredUnit = 0x2345;
    Radio({{{0x1C800, 1}, TRK_NETWORK_P25_TRUNKED}, {{0x11549, 1}, row.targetKind}, {{0x1154A, 1}, kConfiguredUnit}});
    const uint32_t want = row.targetKind == 0 ? kGroupAddress : row.targetKind == 1 ? kConfiguredUnit : 0;
    trk_SiteEventsTestEdit()->serviceHold = TRK_SERVICE_IN;
    g_trunkedOctets.clear();
    trk_IspSetQueueTap([](const IspRequest* r, uint32_t handle, IspDoneFn done) {
      if (r->raw == 0 && r->length > 10) g_trunkedOctets.assign(trk_IspOctets(r), trk_IspOctets(r) + r->length);
      QueueTap(r, handle, done);
    });
    call_SessionSlotsTestReset(true);
    g_trunkedSlotHeard.clear();
    Suid configured = {};
    bool has = false;
    OnPers([&] { has = trk_ConfiguredStatusTarget(&configured); });
    EXPECT_EQ(has, want != 0);
    EXPECT_EQ(configured.unitId, want);
    uint8_t slot = SLOT_NONE;
    OnPers([&slot, &row] {
      SessionSlotParams p{};
      p.kind = 4;
      p.statusNumber = row.text ? MSG_STATUS_NONE : 5;
      p.data = row.text ? "hi" : nullptr;
      slot = call_SessionSlotOpen(0, &kTrunkedSlotOps, 0, &p, 7, 0);
    });
    tk::RunFor(5);
    ASSERT_LT(slot, CALL_SESSION_SLOTS);
    const bool queued = !row.text && want != 0;
    ASSERT_EQ(g_queued.size(), queued ? 1u : 0u);
    if (queued) {
      const Queued q = g_queued[0];
      // In trunked service the update is the multi-block form: 3 the
      // opcode, 4-5 the status word, 10-12 the target unit.
      ASSERT_EQ(g_trunkedOctets.size(), 14u);
      EXPECT_EQ(g_trunkedOctets[3], 0x18);
      EXPECT_EQ(g_trunkedOctets[4], 5) << "the status word is the number << 8";
      EXPECT_EQ(g_trunkedOctets[5], 0);
      EXPECT_EQ(sys_GetBe32(g_trunkedOctets.data() + 9) & 0xFFFFFF, want) << "the configured target";
      switch (row.answer) {
        case Reply::kAck: Publish(Ack(0x18)); break;
        case Reply::kDeny10: Publish(Deny(0x18, 0x10)); break;
        case Reply::kDeny27: Publish(Deny(0x18, 0x27)); break;
        case Reply::kFailed: Complete(q, ISP_STATUS_GIVEN_UP); break;
        default: tk::RunFor(CALL_SESSION_SLOT_UNIT_MS - 100); EXPECT_TRUE(g_trunkedSlotHeard.empty()); break;
      }
      tk::RunFor(200);
    }
    if (row.text) {
      // The text service's road (text_service_test.cpp) ends it; no status
      // update went out.
      OnPers([slot] { call_SessionSlotClose(slot, 0); });
      continue;
    }
    EXPECT_EQ(g_trunkedSlotHeard, row.heard);
    EXPECT_TRUE(call_SessionSlotFree(slot));
    // The status exchange is over: a second status update is not busy.
    if (queued) {
      g_queued.clear();
      Command(8, kPeer, 9, 0, 3);
      EXPECT_EQ(g_queued.size(), 1u);
    }
  }
}

TEST_F(UnitServicesTest, RefusedTargetsAndAClaimedIndication) {
  struct Case {
    uint32_t target;
    uint32_t result;
  };
  for (const Case& c : {Case{kRadio, 3}, Case{0xFFFFFF, 2}}) {
    SCOPED_TRACE(c.target);
    Radio({});
    Command(5, c.target, 0, 0, 3);
    EXPECT_TRUE(g_queued.empty());
    EXPECT_EQ(Results(3), std::vector<uint32_t>{c.result});
    std::vector<uint32_t> cancelAll;
    for (const Bytes& b : Sent(0x1C0F))
      if (sys_GetBe32(b.data() + 4) == 1) cancelAll = {sys_GetBe32(b.data() + 8), sys_GetBe32(b.data() + 12)};
    EXPECT_EQ(cancelAll, (std::vector<uint32_t>{25, 4}));
  }
  // Another requester holds the indication: busy, nothing sent.
  Radio({});
  Command(5, kPeer, 0, 0, 3, kNode);
  ASSERT_EQ(g_queued.size(), 1u);
  Command(5, kOther, 0, 0, 5, kNode + 1);
  EXPECT_EQ(g_queued.size(), 1u);
  bool busy = false;
  for (const Bytes& b : Sent(0x1C48))
    busy |= b[0] == kNode + 1 && b[1] == 5 && sys_GetBe32(b.data() + 12) == 4;
  EXPECT_TRUE(busy);
  // A disabled service answers 2 without sending.
  Radio({{{0x11557, 1}, 0}});
  Command(5, kPeer, 0, 0, 3);
  EXPECT_TRUE(g_queued.empty());
  EXPECT_EQ(Results(3), std::vector<uint32_t>{2});
  EXPECT_EQ(Indications(), (std::vector<Ind>{{7, 0}}));
}

TEST_F(UnitServicesTest, PermissionsByNetworkTypeAndTheMask) {
  struct Case {
    uint16_t type;
    uint32_t digital;  // 0x1C815
    bool enabled;
  };
  const Case cases[] = {{0, 0, true}, {3, 0, true}, {6, 0, true}, {1, 0, false},
                        {2, 1, true}, {2, 0, false}, {7, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Radio({{{0x1C800, 1}, c.type}, {{0x1C815, 1}, c.digital}});
    bool on = true;
    OnPers([&on] { on = trk_IsUnitServiceFieldEnabled(0x11557); });
    EXPECT_EQ(on, c.enabled);
  }
  // Mask bits of the first step, one field at a time (network type 0,
  // sub-type 0: 0x300 and the conventional 0x1000 always).
  struct Bit {
    uint32_t field;
    uint32_t bit;
  };
  const Bit bits[] = {{0x11568, 0x80}, {0x1156E, 0x400000}, {0x1156F, 0x800000}, {0x11547, 0x40}, {0x11557, 0x20}};
  Rows off = {{{0x11527, 1}, 0}};
  for (const Bit& b : bits) off[{b.field, 1}] = 0;
  for (const Bit& b : bits) {
    SCOPED_TRACE(b.bit);
    Rows rows = off;
    rows[{b.field, 1}] = 1;
    Radio(rows);
    uint32_t mask = 0;
    OnPers([&mask] { mask = trk_GetUnitServiceMask(); });
    EXPECT_EQ(mask, b.bit | 0x1300);
  }
  // With the conventional acknowledgement option the acknowledged services
  // join; sub-type 3 adds 0x80000.
  Rows acked = off;
  acked[{0x1DD00, 0}] = 1;
  acked[{0x11527, 1}] = 3;
  Radio(acked);
  uint32_t mask = 0;
  OnPers([&mask] { mask = trk_GetUnitServiceMask(); });
  EXPECT_EQ(mask, 0x1Eu | 0x81300u);
}

// ---- Receiving ---------------------------------------------------------------------------

struct ReceiveRow {
  const char* name;
  Rows rows;
  bool inhibited;
  Ev event;
  std::vector<uint32_t> reports;  // 0x1C42 event types
  std::vector<uint32_t> addressing;  // 0x1D5E
  std::vector<uint32_t> actions;  // 0x1D65
  std::vector<uint8_t> answers;  // queued answers: opcode then service octet or function
  uint32_t alerts;  // 0x2C49
};

Ev StatusEvent(uint32_t target) { return std::move(Ev(24).Put32(8, target).Put32(36, kPeer).Put8(42, 0x21)); }
Ev Message(uint32_t target, uint16_t code) { return std::move(Ev(28).Put32(8, target).Put32(36, kPeer).Put16(40, code)); }
Ev Alert(uint32_t target, uint32_t source = kPeer) { return std::move(Ev(31).Put32(8, target).Put32(36, source)); }
Ev CheckEvent() { return std::move(Ev(36).Put32(8, kRadio).Put32(36, 0).Put32(40, kPeer)); }

// Message table (list key 0): code 1 kind 1; code 2 kind 2 action 10; code
// 3 kind 3 action 22; code 4 kind 2 action 9; code 5 kind 0.
Rows Messages(Rows more = {}) {
  Rows r = {{{0x1CE00, 0}, 1}, {{0x1CE04, 0}, 1}, {{0x1CE00, 1}, 2}, {{0x1CE04, 1}, 2}, {{0x1CE03, 1}, 10},
            {{0x1CE00, 2}, 3}, {{0x1CE04, 2}, 3}, {{0x1CE03, 2}, 22}, {{0x1CE00, 3}, 4}, {{0x1CE04, 3}, 2},
            {{0x1CE03, 3}, 9}, {{0x1CE00, 4}, 5}, {{0x1CE04, 4}, 0}};
  for (uint16_t record = 2; record < 5; ++record) r[{0x1CE01, record}] = 0;
  for (const auto& [k, v] : more) r[k] = v;
  return r;
}
const Rows kGroupAcks = {{{0x1DD00, 0}, 1}, {{0x1C807, 1}, 1}};

TEST_F(UnitServicesTest, ReceiveScenarios) {
  const ReceiveRow rows[] = {
      {"status individual", {}, false, StatusEvent(kRadio), {8}, {1}, {}, {0x20, 24}, 0},
      {"status to the group, no acknowledgement", {}, false, StatusEvent(kGroupAddress), {8}, {2}, {}, {}, 0},
      {"status to the group with the option", kGroupAcks, false, StatusEvent(kGroupAddress), {8}, {2}, {}, {0x20, 24}, 0},
      {"status to another unit", {}, false, StatusEvent(kOther), {}, {}, {}, {}, 0},
      {"status not received (0x11548)", {{{0x11548, 1}, 0}}, false, StatusEvent(kRadio), {}, {}, {}, {}, 0},
      {"status while inhibited", {}, true, StatusEvent(kRadio), {}, {}, {}, {}, 0},
      {"status query answered", {}, false, Ev(26).Put32(8, kRadio).Put32(36, kPeer), {}, {}, {}, {0x19, 0}, 0},
      {"message shown", Messages(), false, Message(kRadio, 1), {2}, {}, {}, {0x20, 28}, 0},
      {"message acted on", Messages(), false, Message(kRadio, 2), {}, {}, {1}, {0x20, 28}, 0},
      {"message shown and acted on", Messages(), false, Message(kRadio, 3), {2}, {}, {13}, {0x20, 28}, 0},
      {"message with an unknown action", Messages(), false, Message(kRadio, 4), {}, {}, {}, {}, 0},
      {"message of kind 0", Messages(), false, Message(kRadio, 5), {}, {}, {}, {}, 0},
      {"message with an unknown code", Messages(), false, Message(kRadio, 99), {2}, {}, {}, {0x20, 28}, 0},
      {"message to the group", Messages(), false, Message(kGroupAddress, 1), {2}, {}, {}, {}, 0},
      {"message from the radio itself", Messages(), false, Ev(28).Put32(8, kRadio).Put32(36, kRadio).Put16(40, 1), {}, {}, {}, {}, 0},
      {"call alert", {}, false, Alert(kRadio), {5}, {}, {}, {0x20, 31}, 1},
      {"call alert not received (0x11556)", {{{0x11556, 1}, 0}}, false, Alert(kRadio), {}, {}, {}, {}, 0},
      {"call alert while inhibited", {}, true, Alert(kRadio), {}, {}, {}, {}, 0},
      {"radio check answered", {}, false, CheckEvent(), {}, {}, {}, {0x24, 0x80}, 0},
      {"radio check answered while inhibited", {}, true, CheckEvent(), {}, {}, {}, {0x24, 0x80}, 0},
      {"radio check not answered (0x11558)", {{{0x11558, 1}, 0}}, false, CheckEvent(), {}, {}, {}, {}, 0},
  };
  for (const ReceiveRow& row : rows) {
    SCOPED_TRACE(row.name);
    Radio(row.rows);
    if (row.inhibited) OnPers([] { io_SetInhibitState(IO_INHIBIT_KILLED, 2); });
    Bodies().clear();
    Publish(row.event);
    std::vector<uint32_t> reports, addressing, actions;
    for (const Bytes& b : Sent(0x1C42)) reports.push_back(sys_GetBe32(b.data() + 4));
    for (const Bytes& b : Sent(0x1D5E)) addressing.push_back(sys_GetBe32(b.data() + 40));
    for (const Bytes& b : Sent(0x1D65)) actions.push_back(sys_GetBe32(b.data() + 4));
    std::vector<uint8_t> answers;
    for (const Queued& q : g_queued) {
      answers.push_back(q.opcode);
      answers.push_back(q.opcode == 0x24 ? q.octets[3] : q.octets[2]);  // the function, or the service or status
    }
    EXPECT_EQ(reports, row.reports);
    EXPECT_EQ(addressing, row.addressing);
    EXPECT_EQ(actions, row.actions);
    EXPECT_EQ(answers, row.answers);
    EXPECT_EQ(Sent(0x2C49).size(), row.alerts);
    OnPers([] { io_SetInhibitState(IO_INHIBIT_NORMAL, 2); });
  }
}

// Inhibit and uninhibit: the command-form flag picks the permission byte,
// 0x1C811 checks the commanding unit.
TEST_F(UnitServicesTest, InhibitAndUninhibitCommands) {
  struct Case {
    const char* name;
    Rows rows;
    uint8_t commandForm;
    uint32_t commander;
    uint32_t wacn;
    bool obeyed;
  };
  const Rows listed = {{{0x1D100, 0}, 7}, {{0x1D101, 0}, kPeer}, {{0x11526, 1}, 7}};
  auto with = [](Rows r, const Rows& more) {
    for (const auto& [k, v] : more) r[k] = v;
    return r;
  };
  const Case cases[] = {
      {"factory: not accepted", {}, 0, kPeer, 0, false},
      {"form clear, any source", {{{0x1155D, 1}, 1}, {{0x1155E, 1}, 1}, {{0x1C811, 1}, 0}}, 0, kPeer, 0, true},
      {"form set, its byte 0", {{{0x1155D, 1}, 1}, {{0x1155E, 1}, 1}, {{0x1C811, 1}, 0}}, 1, kPeer, 0, false},
      {"form set, its byte 1", {{{0x1C830, 1}, 1}, {{0x1C831, 1}, 1}, {{0x1C811, 1}, 0}}, 1, kPeer, 0, true},
      {"listed source", with(listed, {{{0x1155D, 1}, 1}, {{0x1155E, 1}, 1}}), 0, kPeer, 0, true},
      {"unlisted source", with(listed, {{{0x1155D, 1}, 1}, {{0x1155E, 1}, 1}}), 0, kOther, 0, false},
      {"listed unit of another WACN", with(listed, {{{0x1155D, 1}, 1}, {{0x1155E, 1}, 1}}), 0, kPeer, 0x999, false},
      {"source check 2 rejects", {{{0x1155D, 1}, 1}, {{0x1155E, 1}, 1}, {{0x1C811, 1}, 2}}, 0, kPeer, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Radio(c.rows);
    auto command = [&c](uint32_t function) {
      return std::move(Ev(36).Put32(8, kRadio).Put32(36, function).Put32(40, c.commander).Put8(46, c.commandForm)
                           .Put32(56, c.wacn));
    };
    Publish(command(0x7F));
    InhibitState state = 0;
    OnPers([&state] { io_ReadInhibitState(&state); });
    EXPECT_EQ(state, c.obeyed ? IO_INHIBIT_KILLED : IO_INHIBIT_NORMAL);
    if (!c.obeyed) {
      EXPECT_TRUE(g_queued.empty()) << "no answer";
      continue;
    }
    EXPECT_EQ(Sent(0x1C0B).size(), 1u);
    if (c.commandForm == 0) {
      ASSERT_EQ(g_queued.size(), 1u);
      EXPECT_EQ(g_queued[0].octets[3], 0xFF);
    } else {
      EXPECT_TRUE(g_queued.empty()) << "the command form is not answered";
    }
    // While inhibited a call alert is ignored; the uninhibit still acts.
    g_queued.clear();
    Publish(Alert(kRadio));
    EXPECT_TRUE(Sent(0x1C42).empty());
    Publish(command(0x7E));
    OnPers([&state] { io_ReadInhibitState(&state); });
    EXPECT_EQ(state, IO_INHIBIT_NORMAL);
    if (c.commandForm == 0) {
      ASSERT_EQ(g_queued.size(), 1u);
      EXPECT_EQ(g_queued[0].octets[3], 0xFE);
    }
    EXPECT_EQ(Sent(0x1C0B).size(), 2u);
  }
}

// Answers without an exchange of the radio's own are ignored.
TEST_F(UnitServicesTest, OverheardAnswersChangeNothing) {
  Publish(Ev(25).Put32(8, kRadio).Put32(36, kPeer).Put8(42, 3));
  Publish(ExtAnswer(0xFF, kPeer));
  Publish(ExtAnswer(0x80, kPeer));
  EXPECT_TRUE(Sent(0x1C42).empty());
  EXPECT_TRUE(Sent(0x1C48).empty());
  // A status update pending: a query answer does not end it.
  Command(8, kPeer, 3, 0, 3);
  Publish(Ev(25).Put32(8, kRadio).Put32(36, kPeer).Put8(42, 3));
  EXPECT_TRUE(Indications().empty());
  // The own query: answered with 6 and reported as type 7.
  Radio({});
  Command(7, kPeer, 0, 0, 3);
  Publish(Ev(25).Put32(8, kRadio).Put32(36, kPeer).Put8(42, 3));
  ASSERT_EQ(Sent(0x1C42).size(), 1u);
  EXPECT_EQ(sys_GetBe32(Sent(0x1C42)[0].data() + 4), 7u);
  EXPECT_EQ(Indications(), (std::vector<Ind>{{1, 8}}));
}

// ---- Golden bytes -------------------------------------------------------------------------

TEST_F(UnitServicesTest, GoldenBytes) {
  // A call alert from 0x000456 (no alias): 0x1C42 type 5, 0x2C49.
  Publish(Alert(kRadio));
  ASSERT_EQ(Sent(0x1C42).size(), 1u);
  Bytes want = Body(296, N(), P());
  Put32(&want, 4, 5);
  Put16(&want, 8, 255);
  Put32(&want, 100 + 48, kPeer);
  want[100 + 52] = 6;
  std::memcpy(want.data() + 100 + 53, "000456", 6);
  Put32(&want, 280, 4);
  want[284] = 1;
  EXPECT_EQ(Sent(0x1C42)[0], want);
  ASSERT_EQ(Sent(0x2C49).size(), 1u);
  Bytes alert(412, 0);
  Put32(&alert, 0, 4);
  Put32(&alert, 4, 6);
  Put16(&alert, 408, 1);
  EXPECT_EQ(Sent(0x2C49)[0], alert);

  // A status 0x21 from 0x000456 to the group: 0x1D5E.
  Radio({});
  Publish(StatusEvent(kGroupAddress));
  ASSERT_EQ(Sent(0x1D5E).size(), 1u);
  Bytes status = Body(56, N(), 2);
  status[2] = N();
  status[3] = 2;
  status[4] = 0x21;
  std::memcpy(status.data() + 5, "1110", 4);
  Put16(&status, 20, 4);
  std::memcpy(status.data() + 22, "5", 1);
  Put16(&status, 38, 1);
  Put32(&status, 40, 2);
  Put16(&status, 44, trk_GetCurrentChannelIndex());
  EXPECT_EQ(Sent(0x1D5E)[0], status);

  // Message action 22 -> 0x1D65 with 13.
  Radio(Messages());
  Publish(Message(kRadio, 3));
  ASSERT_EQ(Sent(0x1D65).size(), 1u);
  Bytes action = Body(16, N(), P());
  Put32(&action, 4, 13);
  EXPECT_EQ(Sent(0x1D65)[0], action);

  // The indication frame of a talkgroup call alert.
  Radio({});
  Command(5, kGroup, 0, 0, 3, kNode, true);
  ASSERT_FALSE(Sent(0x1C13).empty());
  const Bytes f = Sent(0x1C13)[0];
  const uint8_t* b = f.data() + 4;  // the frame after the address
  EXPECT_EQ(sys_GetBe32(b + 16), 8u);
  EXPECT_EQ(sys_GetBe32(b + 20), 5u);
  EXPECT_EQ(sys_GetBe16(b + 28), 0x20u);
  EXPECT_EQ(sys_GetBe32(b + 108), kRadio);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 113), b[112]), "291");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 245), b[244]), std::to_string(kGroupAddress));
  EXPECT_EQ(sys_GetBe32(b + 292), kGroupAddress);
  EXPECT_EQ(b[428], 0);
  EXPECT_EQ(sys_GetBe16(b + 604), b[36]);
  EXPECT_EQ(sys_GetBe32(b + 616), 4u);
  EXPECT_EQ(f[0], kNode);
  EXPECT_EQ(f[1], 3);
}

// The identity 0x2802 in the bytes the unit lists send (the System ID a u16
// at +20): a call alert prepared by its type word goes to unit 0x000123 of
// system 0x123, another radio than this one (0x000123 of system 0), and
// this radio's own identity is still refused. Read as a u32, the System ID
// came out 0 and the alert went nowhere.
TEST_F(UnitServicesTest, IdentityFromTheListsKeepsItsSystemId) {
  struct Case {
    uint16_t system;
    size_t queued;
  };
  for (const Case& c : {Case{0x123, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.system);
    Radio({});
    alignas(8) static uint8_t m[UNIT_IDENTITY_BYTES];
    sys_AddressedPut(m, UNIT_IDENTITY_BYTES, MSG_ID_UNIT_IDENTITY, MSG_KIND_PLAIN, {kNode, 7, 1, 0});
    UnitIdentityMessage u;
    u.type = 5;
    u.unit = kRadio;
    u.system = c.system;
    u.parameter = 7;
    msg_UnitIdentityPut(m, u);
    EXPECT_EQ(sys_GetBe16(m + 20), c.system);
    EXPECT_EQ(sys_GetBe16(m + 22), 0u);
    OnPers([] { trk_HandlePreparedSendRequest(reinterpret_cast<TaskMessage*>(m)); });
    tk::RunFor(5);
    EXPECT_EQ(g_queued.size(), c.queued);
  }
}

// The typed unit text of 0x1C49 is read only within the message.
TEST_F(UnitServicesTest, TypedUnitTextStaysInsideTheMessage) {
  alignas(8) uint8_t m[40] = {};
  *reinterpret_cast<TaskMessage*>(m) = {32, 0x1C49, MSG_KIND_PLAIN};
  m[8] = kNode;
  m[9] = 3;
  sys_PutBe32(m + 16, 5);
  sys_PutBe32(m + 24, kPeer);
  std::memset(m + 32, '7', 8);  // beyond the message's 32 bytes
  OnPers([&m] { trk_HandleUiServiceRequest(reinterpret_cast<TaskMessage*>(m)); });
  EXPECT_TRUE(g_queued.empty()) << "a message shorter than its text field is dropped";
  *reinterpret_cast<TaskMessage*>(m) = {34, 0x1C49, MSG_KIND_PLAIN};
  m[33] = 0;
  OnPers([&m] { trk_HandleUiServiceRequest(reinterpret_cast<TaskMessage*>(m)); });
  ASSERT_EQ(g_queued.size(), 1u);
  EXPECT_EQ(g_queued[0].opcode, 0x1F);
}

}  // namespace unit_services_test
