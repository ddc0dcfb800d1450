// The feature session adapter as a table of (state, call) -> (state, what
// the active user hears, what the manager is asked), with the manager
// played by the test; the denial codes; foreign handles logged; the third
// user and a call without an active user fatal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_requests.h"
#include "platform/testkit/machine.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/feature_session.h"

namespace {

std::vector<std::string>& FsLog() {
  static std::vector<std::string> v;
  return v;
}
uint32_t g_fs_open_answer;
uint32_t g_fs_reselect_answer;
uint8_t g_fs_close_answer;
void (*g_fs_reselect_done)(uint32_t);

const TrkFeatureManager kFsManager = {
    [](uint32_t* handle, uint16_t channel) {
      FsLog().push_back("open " + std::to_string(channel));
      if (g_fs_open_answer != CALL_OPEN_REFUSED) *handle = 3;
      return g_fs_open_answer;
    },
    [](void (*done)(uint32_t)) {
      FsLog().push_back("reselect");
      g_fs_reselect_done = done;
      return g_fs_reselect_answer;
    },
    [] { FsLog().push_back("unusable"); },
    [](uint32_t handle, void (*)(uint32_t, uint32_t, uint32_t, void*)) {
      FsLog().push_back("close " + std::to_string(handle));
      return g_fs_close_answer;
    },
};

const TrkFeatureUser kFsUserA = {
    [](uint32_t ok, uint32_t code) { FsLog().push_back("A granted " + std::to_string(ok) + " " + std::to_string(code)); },
    [] { FsLog().push_back("A closed"); }, [] { FsLog().push_back("A lost"); }};
const TrkFeatureUser kFsUserB = {
    [](uint32_t ok, uint32_t code) { FsLog().push_back("B granted " + std::to_string(ok) + " " + std::to_string(code)); },
    [] { FsLog().push_back("B closed"); }, [] { FsLog().push_back("B lost"); }};
const TrkFeatureUser kFsUserC = kFsUserA;

class FeatureSessionTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    FsLog().clear();
    g_fs_open_answer = CALL_OPEN_STARTED;
    g_fs_reselect_answer = 0;
    g_fs_close_answer = 1;
    g_fs_reselect_done = nullptr;
    trk_FeatureSessionTestSetManager(&kFsManager);
    trk_FeatureSessionTestSet(TRK_FEATURE_IDLE, TRK_FEATURE_NO_SESSION);
    trk_FeatureSessionReset();
    trk_FeatureSessionRegister(&kFsUserA);
  }
  void TearDown() override {
    trk_FeatureSessionTestSetManager(nullptr);
    trk_FeatureSessionReset();
    CallsTest::TearDown();
  }
  static std::vector<std::string> Take() {
    std::vector<std::string> v = FsLog();
    FsLog().clear();
    return v;
  }
};

TEST(FeatureDenialCode, ReasonsTwoToNine) {
  const uint32_t want[] = {1, 0, 0, 2, 3, 2, 3, 3};
  for (uint32_t reason = 2; reason <= 9; ++reason)
    EXPECT_EQ(trk_FeatureDenialCode(reason), want[reason - 2]) << reason;
  EXPECT_EQ(trk_FeatureDenialCode(0), 3u);
}

// Each row: the state and handle before, the call, the state after and
// what was heard.
TEST_F(FeatureSessionTest, StateTable) {
  const SessionOps* ops = trk_FeatureSessionTestOps();
  struct Row {
    const char* name;
    uint32_t state, handle;
    std::function<void()> call;
    uint32_t stateAfter;
    std::vector<std::string> heard;
    bool logged = false;
  };
  const uint32_t none = TRK_FEATURE_NO_SESSION;
  const Row rows[] = {
      {"open idle, new session", 0, none, [] { trk_FeatureSessionOpen(1, 7); }, 1, {"open 7"}},
      {"open idle, refused", 0, none,
       [] {
         g_fs_open_answer = CALL_OPEN_REFUSED;
         trk_FeatureSessionOpen(1, 7);
       },
       0, {"open 7", "A granted 0 0"}},
      {"open idle, reselect done", 0, none, [] { trk_FeatureSessionOpen(0, 7); }, 2, {"reselect", "A granted 1 0"}},
      {"open idle, reselect refused", 0, none,
       [] {
         g_fs_reselect_answer = 3;
         trk_FeatureSessionOpen(0, 7);
       },
       0, {"reselect", "A granted 0 0"}},
      {"open idle, reselect later then done", 0, none,
       [] {
         g_fs_reselect_answer = 2;
         trk_FeatureSessionOpen(0, 7);
         g_fs_reselect_done(0);
       },
       2, {"reselect", "A granted 1 0"}},
      {"open while opening", 1, 3, [] { trk_FeatureSessionOpen(1, 7); }, 1, {}},
      {"open while open grants again", 2, 3, [] { trk_FeatureSessionOpen(1, 7); }, 2, {"A granted 1 0"}},
      {"open while closing", 3, 3, [] { trk_FeatureSessionOpen(1, 9); }, 1, {"open 9"}},
      {"open with bypass", 0, none,
       [] {
         trk_FeatureSessionSetBypass(1);
         trk_FeatureSessionOpen(1, 7);
         trk_FeatureSessionClose();
         trk_FeatureSessionSetBypass(0);
       },
       0, {"A granted 1 0", "A closed"}},
      {"close idle", 0, none, [] { trk_FeatureSessionClose(); }, 0, {"A closed"}},
      {"close open", 2, 3, [] { trk_FeatureSessionClose(); }, 3, {"close 3"}},
      {"close open, refused", 2, 3,
       [] {
         g_fs_close_answer = 0;
         trk_FeatureSessionClose();
       },
       3, {"close 3"}, true},
      {"close without a session", 2, none, [] { trk_FeatureSessionClose(); }, 0, {"unusable", "A closed"}},
      {"close while closing", 3, 3, [] { trk_FeatureSessionClose(); }, 3, {}, true},
      {"granted opening", 1, 3, [ops] { ops->granted(3, 4, 2); }, 2, {"A granted 1 0"}},
      {"granted open", 2, 3, [ops] { ops->granted(3, 4, 2); }, 2, {"A granted 1 0"}, true},
      {"granted, foreign handle", 1, 3, [ops] { ops->granted(1, 4, 2); }, 2, {"A granted 1 0"}, true},
      {"denied opening", 1, 3, [ops] { ops->ended(3, 5, 4, 2); }, 0, {"A granted 0 2"}},
      {"denied closing", 3, 3, [ops] { ops->ended(3, 6, 4, 2); }, 0, {"A granted 0 3"}},
      {"denied open", 2, 3, [ops] { ops->ended(3, 2, 4, 2); }, 2, {"A granted 0 1"}, true},
      {"ended open", 2, 3, [ops] { ops->superseded(3, 4, 2, 4, 2); }, 0, {"A lost"}},
      {"ended idle", 0, none, [ops] { ops->superseded(3, 4, 2, 4, 2); }, 0, {"A lost"}, true},
      {"close completion", 3, 3, [] { trk_FeatureSessionTestCloseDone(3); }, 0, {"A closed"}},
      {"close completion open", 2, 3, [] { trk_FeatureSessionTestCloseDone(3); }, 2, {"A closed"}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    trk_FeatureSessionTestSet(r.state, r.handle);
    g_fs_open_answer = CALL_OPEN_STARTED;
    g_fs_reselect_answer = 0;
    g_fs_close_answer = 1;
    FsLog().clear();
    tk::ClearLogs();
    r.call();
    EXPECT_EQ(trk_FeatureSessionTestView().state, r.stateAfter);
    EXPECT_EQ(Take(), r.heard);
    EXPECT_EQ(!tk::Logs().empty(), r.logged);
  }
}

// The active user is the one registered last; leaving the secondary slot
// gives it back to the primary; registering twice changes nothing.
TEST_F(FeatureSessionTest, UsersAndTheActiveOne) {
  trk_FeatureSessionRegister(&kFsUserB);
  trk_FeatureSessionClose();
  trk_FeatureSessionRegister(&kFsUserB);
  EXPECT_TRUE(tk::Logged(TRK_LOG_FEATURE_DUPLICATE));
  trk_FeatureSessionUnregister(&kFsUserB);
  trk_FeatureSessionClose();
  EXPECT_EQ(Take(), (std::vector<std::string>{"B closed", "A closed"}));
  trk_FeatureSessionUnregister(&kFsUserA);
  EXPECT_EQ(trk_FeatureSessionTestView().active, nullptr);
}

TEST_F(FeatureSessionTest, ThirdUserAndNoActiveUserAreFatal) {
  trk_FeatureSessionRegister(&kFsUserB);
  struct Case {
    const char* name;
    std::function<void()> call;
    uint32_t info1;
  };
  const Case cases[] = {
      {"third user", [] { trk_FeatureSessionRegister(&kFsUserC); },
       TRK_FATAL_FEATURE_USERS},
      {"open without a user",
       [] {
         trk_FeatureSessionReset();
         trk_FeatureSessionOpen(1, 0);
       },
       TRK_FATAL_FEATURE_NO_USER},
      {"close without a user", [] { trk_FeatureSessionClose(); }, TRK_FATAL_FEATURE_NO_USER},
  };
  for (const Case& c : cases) {
    ::tk::detail::BeforeExpectedStop();
    bool stopped = false;
    try {
      c.call();
    } catch (const tk::FatalStop& stop) {
      stopped = true;
      EXPECT_EQ(stop.info1, c.info1) << c.name;
    }
    EXPECT_TRUE(stopped) << c.name;
  }
}

}  // namespace
