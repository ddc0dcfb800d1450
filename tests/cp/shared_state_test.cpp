// The shared radio state record on a booted radio: writes on the CP task, the
// PERS task's snapshot refresh, the wrong-task log, the StateFlags bits and
// the roaming and identity predicates.
#include <functional>
#include <utility>

#include "core/msg.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "p25/link/link_settings.h"
#include "tests/core/boot_fixture.h"

namespace {

class SharedStateTest : public BootedTest {
 protected:
  // Runs fn on the given task.
  static void On(uint32_t task, std::function<void()> fn) {
    RunOnTask(task, std::move(fn));
  }
  static void OnCp(std::function<void()> fn) { On(TASK_CP, std::move(fn)); }
  static RadioSharedState Snapshot() {
    RadioSharedState s{};
    On(TASK_PERS, [&] { s = *pers_SharedStateSnapshotGet(); });
    return s;
  }
  static size_t OffTaskLogs() {
    return tk::LogCount(SHARED_LOG_RECORD_OFF_TASK) + tk::LogCount(SHARED_LOG_SNAPSHOT_OFF_TASK);
  }
};

TEST_F(SharedStateTest, SnapshotCopiesOnlyAfterWritesAndHoldsThemAll) {
  Snapshot();
  const uint32_t copies = cp_SharedStateTestCopies();
  OnCp([] {
    cp_SharedStateModify()->TxTalkgroup = 0x1234;
    cp_SharedStateModify()->OwnUnitId = 0xABCDEF;
  });
  RadioSharedState s = Snapshot();
  EXPECT_EQ(cp_SharedStateTestCopies(), copies + 1) << "two writes, one copy";
  EXPECT_EQ(s.TxTalkgroup, 0x1234);
  EXPECT_EQ(s.OwnUnitId, 0xABCDEFu);

  OnCp([] { (void)cp_SharedStateGet()->NetworkType; });  // a read marks nothing
  s = Snapshot();
  EXPECT_EQ(cp_SharedStateTestCopies(), copies + 1) << "no write, no copy";
  EXPECT_EQ(s.TxTalkgroup, 0x1234);
  EXPECT_EQ(OffTaskLogs(), 0u);

  uint16_t talkgroup = 0;
  OnCp([&] { talkgroup = p25_TxTalkgroupGet(); });
  EXPECT_EQ(talkgroup, 0x1234);
}

TEST_F(SharedStateTest, WriteBetweenClearAndCopyIsCopiedToo) {
  static int hook_writes;
  hook_writes = 0;
  cp_SharedStateTestSetCopyHook([] {
    if (hook_writes++ == 0) cp_SharedStateModify()->RxNac = 0x293;
  });
  OnCp([] { cp_SharedStateModify()->TxNac = 0x111; });
  const uint32_t copies = cp_SharedStateTestCopies();
  const RadioSharedState s = Snapshot();
  EXPECT_EQ(cp_SharedStateTestCopies(), copies + 2);
  EXPECT_EQ(s.TxNac, 0x111);
  EXPECT_EQ(s.RxNac, 0x293);
  cp_SharedStateTestSetCopyHook(nullptr);
}

TEST_F(SharedStateTest, WrongTaskIsLoggedAndServed) {
  const RadioSharedState* on_cp = nullptr;
  OnCp([&] { on_cp = cp_SharedStateGet(); });
  EXPECT_EQ(OffTaskLogs(), 0u);
  EXPECT_EQ(cp_SharedStateGet(), on_cp) << "the driver is no task";
  EXPECT_EQ(tk::LogCount(SHARED_LOG_RECORD_OFF_TASK), 1u);
  On(TASK_PERS, [] { cp_SharedStateModify()->KeyId = 7; });
  EXPECT_EQ(tk::LogCount(SHARED_LOG_RECORD_OFF_TASK), 2u);
  OnCp([] { EXPECT_EQ(pers_SharedStateSnapshotGet()->KeyId, 7); });
  EXPECT_EQ(tk::LogCount(SHARED_LOG_SNAPSHOT_OFF_TASK), 1u);
}

TEST_F(SharedStateTest, StateFlagBits) {
  struct Step {
    void (*set)(uint32_t);
    uint32_t on;
    uint16_t flags;  // StateFlags after the step, from 0x0105
  };
  const Step steps[] = {
      {cp_SharedFlagCountingSet, 1, 0x0185}, {cp_SharedFlagCountingSet, 2, 0x0105},
      {cp_SharedFlagCountingSet, 1, 0x0185}, {cp_SharedFlagCountingSet, 0, 0x0105},
      {cp_SharedFlagSystemSet, 1, 0x0145},   {cp_SharedFlagSystemSet, 5, 0x0105},
  };
  OnCp([&] {
    cp_SharedStateModify()->StateFlags = 0x0105;
    for (const Step& s : steps) {
      s.set(s.on);
      EXPECT_EQ(cp_SharedStateGet()->StateFlags, s.flags) << s.on;
      EXPECT_EQ(cp_SharedFlagCountingGet(), (s.flags & 0x80) != 0 ? 1u : 0u);
    }
  });
  for (uint8_t byte : {uint8_t{9}, uint8_t{0}, uint8_t{1}}) {
    On(TASK_PERS, [&] { cp_SharedFlagCountingPost(&byte); });
    tk::RunFor(1);
    uint32_t counting = 2;
    OnCp([&] { counting = cp_SharedFlagCountingGet(); });
    EXPECT_EQ(counting, byte != 0 ? 1u : 0u) << int{byte};
  }
  EXPECT_EQ(OffTaskLogs(), 0u);
}

TEST_F(SharedStateTest, RoamingAndRegisteredDiffer) {
  struct Case {
    uint32_t type;
    uint8_t hold;
    uint16_t home_sys, suid_sys, cur_sys;
    uint32_t home_wacn, suid_wacn, cur_wacn;
    uint32_t roaming, differs;
  };
  const Case cases[] = {
      {3, 0, 0x001, 0x001, 0x001, 0xBEE00, 0xBEE00, 0xBEE00, 0, 0},
      {3, 0, 0x002, 0x001, 0x001, 0xBEE00, 0xBEE00, 0xBEE00, 1, 0},  // home system differs
      {3, 0, 0x001, 0x001, 0x001, 0xBEE01, 0xBEE02, 0xBEE00, 1, 1},  // both WACNs differ
      {3, 0, 0x001, 0x003, 0x001, 0xBEE00, 0xBEE00, 0xBEE00, 0, 1},  // registered system differs
      {3, 1, 0x002, 0x003, 0x001, 0xBEE01, 0xBEE02, 0xBEE00, 0, 0},  // held
      {0, 0, 0x002, 0x003, 0x001, 0xBEE01, 0xBEE02, 0xBEE00, 0, 0},  // conventional
      {2, 0, 0x002, 0x003, 0x001, 0xBEE01, 0xBEE02, 0xBEE00, 0, 0},
      {6, 0, 0x002, 0x003, 0x001, 0xBEE01, 0xBEE02, 0xBEE00, 0, 0},
  };
  for (const Case& c : cases) {
    OnCp([&] {
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = c.type;
      s->RoamHold = c.hold;
      s->HomeSystem = c.home_sys;
      s->HomeWacn = c.home_wacn;
      s->SuidSystem = c.suid_sys;
      s->SuidWacn = c.suid_wacn;
      s->CurrentSystem = c.cur_sys;
      s->CurrentWacn = c.cur_wacn;
      EXPECT_EQ(cp_SharedStateRoaming(), c.roaming) << c.type << " " << int{c.hold};
      EXPECT_EQ(cp_SharedStateRegisteredDiffers(), c.differs) << c.type << " " << int{c.hold};
    });
  }
}

TEST_F(SharedStateTest, IdentityOfTheCurrentSystem) {
  for (uint32_t type : {0u, 3u}) {
    SuidIdentity cp{}, pers{};
    OnCp([&] {
      cp_SharedStateModify()->NetworkType = type;
      cp_SharedStateModify()->CurrentSystem = 0x2A5;
      cp_SharedStateModify()->CurrentWacn = 0xBEE07;
      cp = cp_SuidOfCurrentSystem(0x123);
    });
    On(TASK_PERS, [&] { pers = pers_SuidOfCurrentSystem(0x123); });
    for (const SuidIdentity& id : {cp, pers}) {
      EXPECT_EQ(id.unit, 0x123u);
      EXPECT_EQ(id.system, type == 3 ? 0x2A5 : 0);
      EXPECT_EQ(id.wacn, type == 3 ? 0xBEE07u : 0u);
    }
  }
}

}  // namespace
