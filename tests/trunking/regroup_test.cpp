// Dynamic regroup on a fixture codeplug (network 2 trunked, regroup on with
// entry 1): the commands 0x9004 with the responses the inbound request
// queue is handed, variable 54's bytes, message 0x1C0B, the 500 ms regroup
// timer and the call requests it makes (through the module's tap), and the
// unit-to-unit services' manufacturer query with its answers. The queue's
// completions are scripted by the test, so a late one can follow a later
// command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "storage/nv_store.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/doubles/trunking/regroup_submit_tap.h"
#include "tests/trunking/context_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/regroup.h"
#include "trunking/registration_records.h"
#include "trunking/selected_group.h"
#include "trunking/site_events.h"

namespace {

constexpr uint32_t kRgOwnUnit = 0x004321;
constexpr uint16_t kRgEntry = 1;  // the regroup zone-channel entry (0x1E610)
constexpr uint16_t kRgNetwork = 2;

struct RgQueued {
  std::vector<uint8_t> octets;  // the ten single-block octets
  uint32_t handle;
  IspDoneFn done;
  uint8_t responseExpected;
  uint32_t priority;
};

std::vector<RgQueued>& RgQueue() {
  static std::vector<RgQueued> v;
  return v;
}
std::vector<uint32_t>& RgCancels() {
  static std::vector<uint32_t> v;
  return v;
}
std::vector<TrkRegroupCall>& RgCalls() {
  static std::vector<TrkRegroupCall> v;
  return v;
}
std::vector<uint32_t>& RgResults() {
  static std::vector<uint32_t> v;
  return v;
}
void RgResultFn(uint8_t result) { RgResults().push_back(result); }

class RegroupTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    Plug(true);
  }
  void TearDown() override {
    OnPers([] {
      trk_IspSetQueueTap(nullptr);
      trk_IspSetCancelTap(nullptr);
      trk_RegroupTestSetSubmitTap(nullptr);
    });
    ContextTest::TearDown();
  }

  // The codeplug with regroup on or off on network 2, then the trunked load
  // (which sets the module up) with the taps in place.
  void Plug(bool enabled) {
    Build({{{0x1E60F, kRgNetwork}, enabled ? 1u : 0u},
           {{0x1E610, kRgNetwork}, kRgEntry},
           {{0x1C801, kRgNetwork}, kRgOwnUnit}});
    RgQueue().clear();
    RgCancels().clear();
    RgCalls().clear();
    RgResults().clear();
    OnPers([] {
      trk_RegroupTestReset();
      trk_IspSetQueueTap([](const IspRequest* r, uint32_t handle, IspDoneFn done) {
        std::vector<uint8_t> o;
        for (uint32_t i = 0; i < ISP_SINGLE_BLOCK_LENGTH; ++i) o.push_back(static_cast<uint8_t>(r->words[i]));
        RgQueue().push_back({o, handle, done, r->responseExpected, r->arbPriority});
      });
      trk_IspSetCancelTap([](uint32_t handle) { RgCancels().push_back(handle); });
      trk_RegroupTestSetSubmitTap([](const TrkRegroupCall& c) { RgCalls().push_back(c); });
    });
    Load(kRgNetwork);
    // The packets' source is the active unit: the registered one in service.
    OnPers([] { trk_RegistrationRecordsTestEdit()->registration.regUnitId = kRgOwnUnit; });
    Select(0);
  }

  static TrkEvent RgEvent(uint32_t id, uint32_t target, uint32_t classAt, uint8_t cls, uint8_t operand = 0,
                        uint16_t group = 0) {
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, id);
    trk_EventWrite(&e, TRK_EV_TARGET, 4, target);
    trk_EventWrite(&e, classAt, 1, cls);
    if (id == TRK_EV_ID_UNIT_COMMAND) {
      trk_EventWrite(&e, 39, 1, operand);
      trk_EventWrite(&e, 40, 4, group);
    }
    return e;
  }
  void RgCommand(uint8_t operand, uint16_t group = 0, uint32_t target = kRgOwnUnit, uint8_t cls = 2) {
    const TrkEvent e = RgEvent(TRK_EV_ID_UNIT_COMMAND, target, 38, cls, operand, group);
    OnPers([e] { trk_RegroupOnEvent(&e); });
  }
  void Answer(uint32_t id, uint8_t cls = 1, uint32_t target = kRgOwnUnit) {
    const TrkEvent e = RgEvent(id, target, TRK_EV_RESP_SERVICE, cls);
    OnPers([e] { trk_RegroupOnEvent(&e); });
  }
  // The queue's completion of the n-th request queued.
  void Complete(size_t n, uint32_t status = ISP_STATUS_SENT) {
    const RgQueued q = RgQueue().at(n);
    OnPers([q, status] {
      const IspResult r = {q.handle, status};
      q.done(&r);
    });
  }
  void Select(uint16_t entry) {
    OnPers([entry] { call_SetSelectedAddressIndex(entry); });
  }
  void Query() {
    OnPers([] { trk_StartUnitQuery(RgResultFn); });
  }
  static std::vector<uint8_t> Packet(uint8_t code, uint16_t value) {
    return {0x81, 0x90, 2, code, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 0,
            static_cast<uint8_t>(kRgOwnUnit >> 16), static_cast<uint8_t>(kRgOwnUnit >> 8),
            static_cast<uint8_t>(kRgOwnUnit)};
  }
  std::vector<uint8_t> Variable54() {
    std::vector<uint8_t> b(TRK_REGROUP_RECORD_BYTES);
    OnPers([&b] { (void)nv_Read(TRK_NV_REGROUP, b.data(), TRK_REGROUP_RECORD_BYTES); });
    return b;
  }
  TrkRegroupView View() { return On([] { return trk_RegroupTestView(); }); }
  // The bodies of 0x1C0B from offset 8.
  static std::vector<std::vector<uint8_t>> LockMessages() { return Sent(TRK_MSG_SELECTOR_LOCK); }
  static std::vector<uint8_t> LockBody(uint8_t word) { return {0x04, 0x02, 8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, word}; }
};

TEST(RegroupRecord, EncodesBigEndianAndDecodesBack) {
  const TrkRegroupRecord r = {1, 0, 0x0123, 0, 2};
  uint8_t b[8];
  trk_EncodeRegroupRecord(r, b);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x23, 0x00, 0x00, 0x00, 0x02}));
  EXPECT_EQ(trk_DecodeRegroupRecord(b), r);
}

// Regroup, its answer going out, 500 ms, the call request for the regroup
// entry; then cancel on that entry: 129 with the old group, the call request
// back to the entry used before and the record without the regroup.
TEST_F(RegroupTest, RegroupThenCancelReturnsToThePreviousEntry) {
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xFF, 0xFF})) << "the default";
  RgCommand(0, 0x0123);
  ASSERT_EQ(RgQueue().size(), 1u);
  EXPECT_EQ(RgQueue()[0].octets, Packet(128, 0x0123));
  EXPECT_EQ(RgQueue()[0].responseExpected, 0);
  EXPECT_EQ(RgQueue()[0].priority, TRK_UNIT_SERVICE_PRIORITY);
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{0, 0, 0x01, 0x23, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(On([] { return trk_GetRegroupGroup(); }), 0x0123);

  Complete(0);
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{0, 0, 0x01, 0x23, 0, 0, 0x00, 0x00})) << "entry 0 kept";
  EXPECT_TRUE(View().timerExists);
  tk::RunFor(TRK_REGROUP_TIMER_MS - 20);
  EXPECT_TRUE(RgCalls().empty());
  tk::RunFor(40);
  ASSERT_EQ(RgCalls().size(), 1u);
  EXPECT_EQ(RgCalls()[0].channel, kRgEntry);
  ASSERT_NE(RgCalls()[0].ops, nullptr);

  Select(kRgEntry);
  EXPECT_TRUE(On([] { return trk_IsOnRegroupChannel(); }));
  RgCommand(1);
  ASSERT_EQ(RgQueue().size(), 2u);
  EXPECT_EQ(RgQueue()[1].octets, Packet(129, 0x0123));
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
  Complete(1);
  ASSERT_EQ(RgCalls().size(), 2u);
  EXPECT_EQ(RgCalls()[1].channel, 0u);
  EXPECT_EQ(RgCalls()[1].ops, nullptr);
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
  ASSERT_EQ(LockMessages().size(), 1u);
  EXPECT_EQ(LockMessages()[0], LockBody(2));
  EXPECT_FALSE(View().cancelPending);
}

// The group identity of the regroup entry carries the stored regroup group
// (the system and WACN stay the entry's own); other entries keep theirs.
TEST_F(RegroupTest, GroupIdentityOfTheRegroupEntryCarriesTheRegroupGroup) {
  const Sgid home = On([] { return trk_GetGroupSgid(kRgEntry); });
  const Sgid other = On([] { return trk_GetGroupSgid(0); });
  RgCommand(0, 0x0123);
  const Sgid regrouped = On([] { return trk_GetChannelGroupSgid(kRgEntry); });
  EXPECT_EQ(regrouped, (Sgid{0x0123, home.systemId, home.wacnId}));
  EXPECT_EQ(On([] { return trk_GetGroupSgid(0); }), other);
}

// After the user moved to another entry, a cancel on the regroup entry
// hands back to the channel's default group instead of a call request; off
// the regroup entry nothing is requested. Cancel with nothing stored
// answers 129 with group 0.
TEST_F(RegroupTest, CancelAfterAUserChangeOrWithNothingStored) {
  RgCommand(1);
  ASSERT_EQ(RgQueue().size(), 1u);
  EXPECT_EQ(RgQueue()[0].octets, Packet(129, 0));
  Complete(0);
  EXPECT_TRUE(RgCalls().empty());
  ASSERT_EQ(LockMessages().size(), 1u);

  RgCommand(0, 0x0077);
  Complete(1);
  Select(kRgEntry);
  OnPers([] { trk_RegroupChannelChanged(); });
  EXPECT_FALSE(View().userChanged) << "the load of the regroup entry is no user change";
  Select(2);
  OnPers([] { trk_RegroupChannelChanged(); });
  EXPECT_TRUE(View().userChanged);
  EXPECT_FALSE(View().timerExists) << "a change off the regroup entry drops the pending regroup";
  tk::RunFor(600);
  EXPECT_TRUE(RgCalls().empty());

  Select(kRgEntry);
  const uint32_t selections = On([] { return trk_SelectedGroupTestView().count; });
  RgCommand(1);
  Complete(2);
  EXPECT_TRUE(RgCalls().empty());
  EXPECT_GT(On([] { return trk_SelectedGroupTestView().count; }), selections) << "the default selection";
  EXPECT_FALSE(View().userChanged);
}

// Lock and unlock: the record's lock byte, 0x1C0B with 1 or 2 and the
// response 130 or 131 with 0.
TEST_F(RegroupTest, LockAndUnlockTheSelector) {
  struct Case {
    uint8_t operand, code, word, locked;
  };
  const Case cases[] = {{2, 130, 1, 1}, {3, 131, 2, 0}, {2, 130, 1, 1}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    RgCommand(c.operand);
    ASSERT_EQ(RgQueue().size(), i + 1);
    EXPECT_EQ(RgQueue()[i].octets, Packet(c.code, 0)) << "operand " << int{c.operand};
    EXPECT_EQ(Variable54().at(0), c.locked);
    ASSERT_EQ(LockMessages().size(), i + 1);
    EXPECT_EQ(LockMessages()[i], LockBody(c.word));
    Complete(i);
  }
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
}

// Commands the module does not take: another unit, another class, operand
// 132 (acknowledged to the requester only) and larger operands (ignored).
TEST_F(RegroupTest, CommandsNotTakenAndOperand132) {
  Query();
  RgCommand(0, 5, kRgOwnUnit + 1);
  RgCommand(0, 5, kRgOwnUnit, 3);
  RgCommand(7);
  EXPECT_TRUE(RgResults().empty());
  EXPECT_EQ(RgQueue().size(), 1u) << "only the query";
  RgCommand(132);
  EXPECT_EQ(RgResults(), (std::vector<uint32_t>{TRK_UNIT_RESULT_ACK}));
  EXPECT_EQ(RgQueue().size(), 1u);
  EXPECT_EQ(RgCancels(), (std::vector<uint32_t>{RgQueue()[0].handle}));
}

// A regroup on a network with the regroup bit clear: the requester hears 0,
// nothing is stored or answered.
TEST_F(RegroupTest, DisabledNetworkAcknowledgesTheRequesterOnly) {
  Plug(false);
  EXPECT_FALSE(On([] { return trk_IsRegroupEnabled(); }));
  EXPECT_EQ(On([] { return trk_GetRegroupChannel(); }), 0xFFFF);
  Select(0xFFFF);
  EXPECT_FALSE(On([] { return trk_IsOnRegroupChannel(); })) << "no regroup entry matches no selection";
  Query();
  RgCommand(0, 0x0123);
  EXPECT_EQ(RgResults(), (std::vector<uint32_t>{TRK_UNIT_RESULT_ACK}));
  EXPECT_EQ(RgQueue().size(), 1u) << "only the query";
  EXPECT_EQ(Variable54(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
}

// The manufacturer query: code 4 with a response expected; the answers of
// the own unit with class 1 end it (0x9008: 0, 0x9007: 3, the queue giving
// up: 1); a second query or one while a response is queued is busy (2).
TEST_F(RegroupTest, UnitQueryAnswersAndBusy) {
  struct Case {
    const char* name;
    uint32_t answer;  // 0: the queue's completion
    uint32_t result;
  };
  const Case cases[] = {{"acknowledged", TRK_EV_ID_UNIT_ACK, TRK_UNIT_RESULT_ACK},
                        {"refused", TRK_EV_ID_UNIT_DENY, TRK_UNIT_RESULT_REFUSED},
                        {"no answer", 0, TRK_UNIT_RESULT_DONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgResults().clear();
    const size_t n = RgQueue().size();
    Query();
    ASSERT_EQ(RgQueue().size(), n + 1);
    EXPECT_EQ(RgQueue()[n].octets, Packet(4, 0));
    EXPECT_EQ(RgQueue()[n].responseExpected, 1);
    Query();
    EXPECT_EQ(RgResults(), (std::vector<uint32_t>{TRK_UNIT_RESULT_BUSY}));
    Answer(TRK_EV_ID_UNIT_ACK, 2);                   // another service type
    Answer(TRK_EV_ID_UNIT_ACK, 1, kRgOwnUnit + 1);   // another unit
    EXPECT_EQ(RgResults().size(), 1u);
    if (c.answer != 0)
      Answer(c.answer);
    else
      Complete(n, ISP_STATUS_GIVEN_UP);
    EXPECT_EQ(RgResults(), (std::vector<uint32_t>{TRK_UNIT_RESULT_BUSY, c.result}));
    EXPECT_EQ(View().requestState, 0u);
  }
  RgCommand(2);
  Query();
  EXPECT_EQ(RgResults().back(), TRK_UNIT_RESULT_BUSY) << "a response in flight";
}

// A cancel of the query (the unit-to-unit services' cancel-all, a channel
// change) ends its queue entry without a result; the cancel leaves a
// response alone.
TEST_F(RegroupTest, CancelUnitQueryLeavesResponsesAlone) {
  Query();
  OnPers([] { trk_CancelUnitQuery(); });
  EXPECT_EQ(RgCancels(), (std::vector<uint32_t>{RgQueue()[0].handle}));
  EXPECT_TRUE(RgResults().empty());
  RgCommand(2);
  OnPers([] { trk_CancelUnitQuery(); });
  EXPECT_EQ(RgCancels().size(), 1u);
  EXPECT_EQ(View().requestState, 130u);
}

// The first response's completion arrives after a second command queued its
// own response: the second stays queued (not cancelled) and is answered
// when its own completion comes; the first command's regroup still runs.
TEST_F(RegroupTest, LateFirstCompletionKeepsTheSecondResponse) {
  RgCommand(0, 0x0042);
  RgCommand(2);
  ASSERT_EQ(RgQueue().size(), 2u);
  const uint32_t second = RgQueue()[1].handle;
  Complete(0);
  for (uint32_t h : RgCancels()) EXPECT_NE(h, second);
  EXPECT_EQ(View().requestHandle, second);
  EXPECT_EQ(View().requestState, 130u);
  EXPECT_TRUE(View().timerExists) << "the regroup's step still runs";
  Complete(1);
  EXPECT_EQ(View().requestState, 0u);
  tk::RunFor(600);
  ASSERT_EQ(RgCalls().size(), 1u);
  EXPECT_EQ(RgCalls()[0].channel, kRgEntry);
}

// The regroup call request's table: ended and a failed completion clear the
// stored group; superseded marks a user change.
TEST_F(RegroupTest, RegroupCallOperations) {
  RgCommand(0, 0x0123);
  Complete(0);
  tk::RunFor(600);
  ASSERT_EQ(RgCalls().size(), 1u);
  const TrkRegroupCall call = RgCalls()[0];
  OnPers([call] { call.ops->superseded(0, 4, 2, 4, 2); });
  EXPECT_TRUE(View().userChanged);
  OnPers([call] { call.ops->ended(0, 2, 4, 2); });
  EXPECT_EQ(Variable54().at(3), 0);
  RgCommand(0, 0x0124);
  OnPers([call] { call.completion(0, 0, 4, 2, 0); });
  EXPECT_EQ(Variable54().at(3), 0x24) << "a started call keeps the group";
  OnPers([call] { call.completion(2, 5, 4, 2, 0); });
  EXPECT_EQ(Variable54().at(3), 0);
}

}  // namespace
