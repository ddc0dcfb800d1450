// Accessory sessions: registration, the three stages sent once each, the
// third client refused, and the power-down request of a late client.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "pers/services/accessory_sessions.h"
#include "pers/status/status_event.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes>& AccessorySent() {
  static std::vector<Bytes> v;
  return v;
}

uint16_t AccessoryIdOf(const Bytes& b) { return reinterpret_cast<const TaskMessage*>(b.data())->id; }

}  // namespace

class AccessoryTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    // The engine of a started radio: the sessions' start-up reports only
    // register heads (a machine without a codeplug never shows the start-up
    // screen).
    mmi_EngineModeStore(MMI_MODE_START_OPERATION);
    AccessorySent().clear();
    pers_SetPostTap([](const TaskMessage* m) {
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      AccessorySent().emplace_back(b, b + m->size);
    });
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  // Sent ids and their sender nodes, as "1C6A 9", then forgotten.
  static std::vector<std::string> Take() {
    std::vector<std::string> out;
    char s[16];
    for (const Bytes& b : AccessorySent()) {
      std::snprintf(s, sizeof s, "%04X %u", AccessoryIdOf(b), b[8]);
      out.emplace_back(s);
    }
    AccessorySent().clear();
    return out;
  }
  static void Register(uint32_t client) {
    OnPers([client] { pers_AccessorySessionMessage(client); });
  }
  static void ModeWords() {
    OnPers([] {
      alignas(8) uint8_t m[20] = {};
      *reinterpret_cast<TaskMessage*>(m) = {20, 0x2C2F, 0};
      for (uint8_t i = 0; i < 7; ++i) m[12 + i] = static_cast<uint8_t>(0x11 * (i + 1));
      pers_AccessoryModeWords(reinterpret_cast<TaskMessage*>(m));
    });
  }
};

// A client that registers again keeps its record and starts again at
// stage 0; every stage message still goes out once.
TEST_F(AccessoryTest, RegisteringTwiceSendsEachStageOnce) {
  ModeWords();
  Register(9);
  EXPECT_EQ(Take(), (std::vector<std::string>{"1C6A 9"}));
  Register(9);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(pers_AccessorySessionView(0).stage, 1u);
  EXPECT_EQ(pers_AccessorySessionCount(), 1u) << "a known client is not counted again";
  OnPers([] { pers_AccessoryStage2Allow(3, 0x01020304, 7); });
  OnPers([] { pers_AccessoryStage3Allow(); });
  EXPECT_EQ(Take(), (std::vector<std::string>{"1C6B 9", "1C6C 9"}));
  EXPECT_EQ(pers_AccessorySessionView(0).stage, 3u);
  OnPers([] { pers_AccessoryStage3Allow(); });
  EXPECT_TRUE(Take().empty());
}

TEST_F(AccessoryTest, StageMessagesGolden) {
  ModeWords();
  Register(9);
  OnPers([] { pers_AccessoryStage2Allow(3, 0x01020304, 7); });
  const uint8_t n = sys_LocalNodeId();
  ASSERT_EQ(AccessorySent().size(), 2u);
  const Bytes& words = AccessorySent()[0];
  ASSERT_EQ(words.size(), 36u);
  EXPECT_EQ((Bytes{words[8], words[9], words[10]}), (Bytes{9, 8, n}));
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(sys_GetBe32(&words[12 + 4 * i]), 0x11u * (i + 1)) << i;
  EXPECT_EQ((Bytes{words[32], words[33]}), (Bytes{0x66, 0x77}));
  const Bytes& state = AccessorySent()[1];
  ASSERT_EQ(state.size(), 28u);
  EXPECT_EQ((Bytes{state[8], state[9], state[10], state[11]}), (Bytes{9, 8, n, 4}));
  EXPECT_EQ(sys_GetBe32(&state[12]), 0u) << "hub mode 0: code 0";
  EXPECT_EQ(state[16], 7);
  EXPECT_EQ(sys_GetBe32(&state[20]), 0x01020304u);
}

// The code of 0x1C6B follows the hub mode word: 3 gives 3, 4 gives 1.
TEST_F(AccessoryTest, StateCodeByHubMode) {
  for (const auto& [m, code] : {std::pair<uint32_t, uint32_t>{3, 3}, {4, 1}, {5, 0}}) {
    const uint32_t mode = m;
    SCOPED_TRACE(mode);
    OnPers([mode] {
      pers_AccessorySessionsTestReset();
      pers_HubModeSet(mode);
    });
    ModeWords();
    Register(9);
    AccessorySent().clear();
    OnPers([] { pers_AccessoryStage2Allow(0, 0, 0); });
    ASSERT_EQ(AccessorySent().size(), 1u);
    EXPECT_EQ(sys_GetBe32(&AccessorySent()[0][12]), code);
  }
}

// A client registering after stage 2 is allowed gets only the power-down
// request, which powers the radio down with restart (mode 1) so that the
// start-up runs again with it.
TEST_F(AccessoryTest, LateClientGetsOnlyThePowerDownRequest) {
  static uint32_t requests;
  requests = 0;
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) { requests += id == 0x2842 ? 1 : 0; });
  pers_ModeTestSet(PERS_MODE_SERVICE);
  ModeWords();
  OnPers([] { pers_AccessoryStage2Allow(0, 0, 0); });
  Register(9);
  tk::RunFor(20);
  pers_MessageTap(nullptr);
  EXPECT_TRUE(Take().empty()) << "no stage message";
  EXPECT_EQ(requests, 1u);
  EXPECT_FALSE(pers_AccessorySessionView(0).in_use);
  EXPECT_NE(path_IsShuttingDown(), 0u);
  EXPECT_EQ(path_PowerDownMode(), 1u);
}

// Mode words known, then stage 3 allowed without stage 2: a session in
// stage 1 goes through stages 2 and 3 at once.
TEST_F(AccessoryTest, Stage3AllowedTakesAStage1SessionThrough) {
  ModeWords();
  Register(9);
  Register(10);
  EXPECT_EQ(Take(), (std::vector<std::string>{"1C6A 9", "1C6A 10"}));
  OnPers([] { pers_AccessoryStage3Allow(); });
  EXPECT_EQ(Take(), (std::vector<std::string>{"1C6B 9", "1C6C 9", "1C6B 10", "1C6C 10"}));
}

// A client before the mode words are known waits in stage 0.
TEST_F(AccessoryTest, SessionWaitsForTheModeWords) {
  Register(9);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(pers_AccessorySessionView(0).stage, 0u);
  ModeWords();
  EXPECT_EQ(Take(), (std::vector<std::string>{"1C6A 9"}));
}

TEST_F(AccessoryTest, ThirdClientIsCountedAndIgnored) {
  ModeWords();
  Register(9);
  Register(10);
  Take();
  Register(11);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(pers_AccessorySessionCount(), 3u);
  EXPECT_EQ(pers_AccessorySessionView(0).client, 9u);
  EXPECT_EQ(pers_AccessorySessionView(1).client, 10u);
  EXPECT_EQ(pers_AccessorySessionView(0).stage, 1u);
  EXPECT_EQ(pers_AccessorySessionView(1).stage, 1u);
}

// The category-11 event (0x1C5C addressed to the client, category word 11)
// follows the ping only while the hub flag is set.
TEST_F(AccessoryTest, Category11EventOnlyWithTheHubFlag) {
  static std::vector<Bytes> events;
  pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
    if (id == PERS_MSG_STATUS_EVENT) events.emplace_back(body, body + size);
  });
  for (const bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    OnPers([flag] {
      pers_AccessorySessionsTestReset();
      if (flag) pers_HubFlagSet();
    });
    events.clear();
    ModeWords();
    Register(9);
    OnPers([] { pers_AccessoryStage3Allow(); });
    tk::RunFor(20);  // the event arrives at the PERS task
    std::vector<Bytes> category11;
    for (const Bytes& e : events)
      if (e.size() >= 8 && sys_GetBe32(e.data() + 4) == 11) category11.push_back(e);
    ASSERT_EQ(category11.size(), flag ? 1u : 0u);
    if (flag) {
      EXPECT_EQ(category11[0][0], 9) << "addressed to the client";
    }
  }
  pers_MessageTap(nullptr);
}

TEST_F(AccessoryTest, SessionRegisterMessage) {
  OnPers([] { pers_PostSessionRegister(0x0A0B0C0D); });
  ASSERT_EQ(AccessorySent().size(), 1u);
  const Bytes& b = AccessorySent()[0];
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(AccessoryIdOf(b), PERS_MSG_SESSION_REGISTER);
  EXPECT_EQ(sys_GetBe32(&b[8]), 0x0A0B0C0Du);
}
