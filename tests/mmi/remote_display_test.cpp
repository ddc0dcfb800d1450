// The remote display session on a booted machine with its screens up: a
// peer's open answered with the texts of a real refresh cycle and the
// cycle's status, the busy answer, subscribed mirroring with the summary
// and the title line, the summary's lengths, and cancel or unsubscribe
// from a node that is not the peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/engine/remote_display.h"
#include "mmi/engine/ui_requests.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/text_helpers.h"

namespace {

constexpr uint8_t kPeer = 5;
constexpr uint8_t kPeerPort = 2;

class RemoteDisplayTest : public ScreensUpTest {
 protected:
  void SetUp() override {
    ScreensUpTest::SetUp();
    Run([] {
      mmi_RemoteDisplayReset();
      ui_TextCaptureStart();  // clears a lost-texts mark of an earlier capture
      ui_TextCaptureStop();
    });
  }
  void TearDown() override {
    Run([] {
      mmi_RemoteDisplayReset();
      ui_TextCaptureStop();
    });
    ScreensUpTest::TearDown();
  }
  // A 0x1CDB request from (node, port) as the PERS task hands it on.
  static void Request(uint32_t request, uint8_t node = kPeer, uint8_t port = kPeerPort) {
    ToEngine(MSG_ID_REMOTE_REQUEST, 16, {0, 0, static_cast<uint8_t>(request >> 8), static_cast<uint8_t>(request)},
             node, port);
    tk::RunFor(5);
  }
  // The same request handled at once, on the engine (no refresh cycle runs
  // in between).
  static void RequestNow(uint32_t request, uint8_t node = kPeer, uint8_t port = kPeerPort) {
    uint8_t m[16] = {0, 16, 0x1C, 0xDB, 0, 0, 0, 0x7E, node, port, sys_LocalNodeId(), 0, 0, 0, 0, 0};
    sys_PutBe16(m + 14, static_cast<uint16_t>(request));
    mmi_RemoteRequest(reinterpret_cast<const TaskMessage*>(m));
  }
  // The PERS-bound remote display messages since the last clear, in order:
  // "id node:port" and the message's own fields.
  static std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const ::Heard& h : HeardList()) {
      if (h.task != TASK_PERS) continue;
      const Bytes& b = h.body;  // byte 8 of the message is b[0]
      const std::string to = " " + std::to_string(b[0]) + ":" + std::to_string(b[1]);
      switch (h.id) {
        case MSG_ID_REMOTE_ACCEPT:
          out.push_back("accept" + to);
          break;
        case MSG_ID_REMOTE_STATUS:
          out.push_back("status" + to + " " + std::to_string(sys_GetBe16(&b[4])));
          break;
        case MSG_ID_REMOTE_TEXT:
          out.push_back((sys_GetBe16(&b[4]) == 1 ? "title" : "text") + to + " " +
                        std::string(reinterpret_cast<const char*>(&b[13]), b[12]));
          break;
        case MSG_ID_HEAD_STATUS:
          out.push_back("summary" + to);
          break;
        default:
          break;
      }
    }
    return out;
  }
  static size_t CountOf(const std::vector<std::string>& v, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& s : v) n += s.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(RemoteDisplayTest, OpenRunsARefreshAndReportsItsOutcome) {
  Run([] { ui_ShowPopupText(145); });  // a dialog with texts on top
  tk::RunFor(300);
  HeardList().clear();
  Request(MMI_REMOTE_OPEN);
  tk::RunFor(400);  // the full refresh cycle the open posted
  std::vector<std::string> sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "accept 5:2");
  EXPECT_GT(CountOf(sent, "text 5:2 "), 0u) << "the drawn texts went to the requester";
  EXPECT_EQ(sent.back(), "status 5:2 0") << "the cycle's outcome ends the answer";

  // The pending flag lasts until the cycle's end: an outcome other than 0
  // goes out as it is, after the texts.
  HeardList().clear();
  Run([] {
    RequestNow(MMI_REMOTE_OPEN);
    mmi_RemoteText(ui_TopScreen(), "HELLO", 1, 2);
    mmi_RemoteDisplayKick(3);
  });
  tk::RunFor(5);
  sent = Sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], "accept 5:2");
  EXPECT_EQ(sent[1], "text 5:2 HELLO");
  EXPECT_EQ(sent[2], "status 5:2 3");
}

TEST_F(RemoteDisplayTest, SecondOpenWhilePendingIsBusy) {
  HeardList().clear();
  Run([] {
    RequestNow(MMI_REMOTE_OPEN);
    RequestNow(MMI_REMOTE_OPEN, 7, 1);
  });
  tk::RunFor(5);
  const std::vector<std::string> sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], "accept 5:2");
  EXPECT_EQ(sent[1], "status 7:1 2");
  EXPECT_EQ(CountOf(sent, "accept 7:1") + CountOf(sent, "text 7:1"), 0u) << "nothing else for the second requester";
  EXPECT_EQ(mmi_RemoteDisplayState().peerNode, kPeer) << "the busy answer leaves the peer";
}

TEST_F(RemoteDisplayTest, LostTextsTurnCompleteIntoSix) {
  HeardList().clear();
  Run([] {
    RequestNow(MMI_REMOTE_OPEN);
    for (int i = 0; i < 200 && !ui_TextCaptureFull(); i++) ui_TextCaptureCount();
    mmi_RemoteDisplayKick(0);
  });
  tk::RunFor(5);
  const std::vector<std::string> sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[1], "status 5:2 6");
}

TEST_F(RemoteDisplayTest, SubscribedPeerGetsEveryRefreshMirrored) {
  Request(MMI_REMOTE_SUBSCRIBE);
  HeardList().clear();
  Run([] {
    ui_WindowInvalidate(ui_TopScreen());
    mmi_RefreshTimerStart();
  });
  tk::RunFor(400);
  const std::vector<std::string> sent = Sent();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent.front(), "accept 5:2");
  // Each mirrored cycle: its texts, the summary, the title line, status 0.
  const size_t cycles = CountOf(sent, "accept 5:2");
  EXPECT_GE(cycles, 1u);
  EXPECT_EQ(CountOf(sent, "summary 5:2"), cycles);
  EXPECT_EQ(CountOf(sent, "title 5:2 "), cycles);
  EXPECT_EQ(CountOf(sent, "status 5:2 0"), cycles);
  EXPECT_EQ(sent.back(), "status 5:2 0");
  EXPECT_FALSE(mmi_RemoteDisplayState().updateOpen);
}

// Only the peer ends its own session; open and subscribe stay open to all.
TEST_F(RemoteDisplayTest, CancelAndUnsubscribeFromAnotherNodeAreIgnored) {
  Request(MMI_REMOTE_SUBSCRIBE);
  for (uint32_t request : {MMI_REMOTE_CANCEL, MMI_REMOTE_UNSUBSCRIBE}) {
    SCOPED_TRACE(request);
    for (auto [node, port] : {std::pair<uint8_t, uint8_t>{9, kPeerPort}, {kPeer, 7}}) {
      const uint32_t before = tk::LogCount(MMI_LOG_REMOTE_NOT_PEER);
      HeardList().clear();
      Request(request, node, port);
      EXPECT_TRUE(Sent().empty());
      EXPECT_EQ(tk::LogCount(MMI_LOG_REMOTE_NOT_PEER), before + 1);
      EXPECT_EQ(mmi_RemoteDisplayState().subscribed, 1u);
    }
  }
  HeardList().clear();
  Request(MMI_REMOTE_UNSUBSCRIBE);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"status 5:2 0"}));
  const RemoteDisplay s = mmi_RemoteDisplayState();
  EXPECT_EQ(s.subscribed, 0u);
  EXPECT_EQ(s.peerNode, 0u);
  EXPECT_EQ(s.peerPort, 0u);
}

TEST_F(RemoteDisplayTest, SummaryLengthsAndArea) {
  struct Case {
    size_t a, b, c;
    uint8_t total;
    std::string area;
  };
  const std::string A(300, 'a'), B(50, 'b'), C(10, 'c');
  const Case cases[] = {
      {100, 50, 10, 160, std::string(100, 'a') + std::string(30, 'b')},
      {300, 0, 0, 255, std::string(130, 'a')},
      {0, 0, 10, 10, std::string(10, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    static std::string t1, t2, t3;
    t1 = A.substr(0, c.a);
    t2 = B.substr(0, c.b);
    t3 = C.substr(0, c.c);
    const auto got = Heard(TASK_PERS, MSG_ID_HEAD_STATUS, [] { mmi_PostHeadStatus(2, t1.c_str(), t2.c_str(), t3.c_str(), 5); });
    ASSERT_EQ(got.size(), 1u);
    const Bytes& b = got[0];
    ASSERT_EQ(b.size(), 156u - 8);
    EXPECT_EQ(sys_GetBe32(&b[4]), 1u) << "item 2 is screen 1 for the peer";
    EXPECT_EQ(sys_GetBe32(&b[8]), 13u) << "screen kind 5 is 13 for the peer";
    EXPECT_EQ(b[12], c.a > 255 ? 255 : c.a);
    EXPECT_EQ(b[13], c.b);
    EXPECT_EQ(b[14], c.c);
    EXPECT_EQ(b[15], c.total);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[16])), c.area);
  }
  EXPECT_EQ(mmi_RemoteScreenNumber(21), 338u);
  EXPECT_EQ(mmi_RemoteScreenNumber(86), 293u);
  EXPECT_EQ(mmi_RemoteScreenNumber(435), 0u);
}

// A golden summary: "AB", null, "C" for item 4 (peer screen 4), kind 7.
TEST_F(RemoteDisplayTest, SummaryBytes) {
  Request(MMI_REMOTE_SUBSCRIBE);
  const auto got = Heard(TASK_PERS, MSG_ID_HEAD_STATUS, [] { mmi_PostHeadStatus(4, "AB", nullptr, "C", 7); });
  ASSERT_EQ(got.size(), 1u);
  const uint8_t local = sys_LocalNodeId();
  const Bytes head = {kPeer, kPeerPort, local, 0, 0, 0, 0, 4, 0, 0, 0, 7, 2, 0, 1, 3, 'A', 'B', 'C', 0};
  EXPECT_EQ(Bytes(got[0].begin(), got[0].begin() + head.size()), head);
}

}  // namespace
