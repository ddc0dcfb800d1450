// Launchers and notifications in a booted radio: the launcher life cycle
// (creation, refusals, expiry, DELETE, the availability events), picks from
// a launcher list of the real list service and their confirmation, the
// notification states with the show, cancel and status messages and the
// sweep's timeline, and a notification through the display to its answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device_api/resources/launcher_registry.h"
#include "device_api/resources/launcher_selection.h"
#include "device_api/resources/notifications.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "tests/device_api/ui_resources_fixture.h"
#include "tests/mmi/mmi_fixture.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/lists/list_slots.h"

namespace launchers_notifications_test {

using namespace uitest;
using namespace msgtest;

std::string Name(const std::string& name) { return PbStr(1, name); }

class LaunchersTest : public UiResourcesTest {
 protected:
  static Answer Create(const std::string& uid, const std::string& name = "Map") {
    return Call(COAP_CODE_POST, "launchers/v0?uid=" + uid, Name(name));
  }
  // A launcher list view opened by a client at (this node, port): its slot.
  static uint8_t OpenView(uint8_t port) {
    Clear();
    Inject(0x1C50, 28, {{12, LIST_KIND_LAUNCHERS}}, {}, port, {}, {{8, Node()}});
    tk::RunFor(100);
    for (const Bytes& b : Of(0x1C51))
      if (b[9] == port && b[12] == 1) return b[13];
    ADD_FAILURE() << "the view did not open";
    return 255;
  }
  static void MoveView(uint8_t slot, uint8_t port, int16_t count) {
    Inject(0x1C52, 52, {{16, 1}}, {}, port, {{20, static_cast<uint16_t>(count)}}, {{8, Node()}, {12, slot}});
    tk::RunFor(100);
  }
  static void Pick(uint8_t slot, uint8_t port, int16_t step) {
    Inject(0x1C56, 24, {}, {}, port, {{14, static_cast<uint16_t>(step)}}, {{8, Node()}, {12, slot}});
  }
  static void CloseView(uint8_t slot, uint8_t port) {
    Inject(0x1C54, 16, {}, {}, port, {}, {{8, Node()}, {12, slot}});
  }
  // The 0x1C58 results to that port: {done, failed}.
  static std::vector<std::pair<uint8_t, uint32_t>> Results(uint8_t port) {
    std::vector<std::pair<uint8_t, uint32_t>> v;
    for (const Bytes& b : Of(0x1C58)) {
      if (b[9] != port) continue;
      EXPECT_EQ(Be32(b, 16), LIST_KIND_LAUNCHERS);
      v.push_back({b[13], Be32(b, 24)});
    }
    return v;
  }
  static uint32_t Position(uint8_t slot, uint8_t port) {
    uint32_t p = 0;
    RunOnTask(TASK_PERS, [&] { p = ui_ListSlotPosition(slot, Node(), port); });
    return p;
  }
};

TEST_F(LaunchersTest, LifeCycle) {
  Clear();
  const Answer created = Create("abc");
  EXPECT_EQ(created.code, 65u);
  EXPECT_EQ(created.location, "launchers/v0/abc");
  const std::vector<Bytes> events = Of(0x1C5C);
  ASSERT_EQ(events.size(), 1u);
  const Bytes golden = {0x00, 0x18, 0x1C, 0x5C, 0, 0, 0, 0, Node(), 1, Node(), 1, 0, 0, 0, 23, 0, 0, 0, 0,
                        0,    0,    0,    0};
  EXPECT_EQ(events[0], golden);
  // The same uid again: its Location, nothing changed.
  const Answer again = Create("abc", "Other");
  EXPECT_EQ(again.code, 68u);
  EXPECT_EQ(again.location, "launchers/v0/abc");
  RunOnTask(TASK_PERS, [] { EXPECT_STREQ(api_LauncherAt(0)->name, "Map"); });
  EXPECT_EQ(Create("ab").code, 65u);  // uids match only when equal

  struct Case {
    std::string query;
    std::string payload;
    std::string text;
  };
  for (const Case& k : std::vector<Case>{
           {"", Name("x"), "UID not provided"},
           {"?uid=a/b", Name("x"), "UID not provided"},
           {"?uid=a?b", Name("x"), "UID not provided"},
           {"?uid=a b", Name("x"), "UID not provided"},
           {"?uid=selection", Name("x"), "UID not provided"},
           {"?uid=n1", Name("fifteen chars!!"), "pb_Launcher decoding error"},
           {"?uid=n2", Name("caf\xC3\xA9"), "pb_Launcher decoding error"},
           {"?uid=n3", "", "pb_Launcher decoding error"}}) {
    const Answer a = Call(COAP_CODE_POST, "launchers/v0" + k.query, k.payload);
    EXPECT_EQ(a.code, 128u) << k.query;
    EXPECT_TRUE(Says(a, k.text)) << k.query << " " << a.payload;
  }
  EXPECT_EQ(api_LauncherCount(), 2u);
  // Up to 20; the 21st is refused.
  for (int i = static_cast<int>(api_LauncherCount()); i < 20; ++i) EXPECT_EQ(Create("u" + std::to_string(i)).code, 65u);
  const Answer full = Create("one-more");
  EXPECT_EQ(full.code, 163u);
  EXPECT_TRUE(Says(full, "Too many launchers"));

  // A launcher not refreshed goes 60 to 70 s after its refresh; the last
  // one going sends code 1.
  tk::RunFor(50000);
  EXPECT_EQ(Call(COAP_CODE_PUT, "launchers/v0/abc", Name("Maps")).code, 68u);
  tk::RunFor(20000);
  EXPECT_EQ(api_LauncherCount(), 1u);
  EXPECT_TRUE(Exists("launchers/v0/abc"));
  EXPECT_FALSE(Exists("launchers/v0/ab"));
  Clear();
  // DELETE (uptime above a minute): gone at the sweep it posts.
  EXPECT_EQ(Call(COAP_CODE_DELETE, "launchers/v0/abc").code, 66u);
  tk::RunFor(100);
  EXPECT_FALSE(Exists("launchers/v0/abc"));
  ASSERT_EQ(Of(0x1C5C).size(), 1u);
  EXPECT_EQ(Be32(Of(0x1C5C)[0], 16), 1u);
}

TEST_F(LaunchersTest, PicksAndTheirConfirmation) {
  for (const char* uid : {"one", "two", "three"}) ASSERT_EQ(Create(uid).code, 65u);
  const uint8_t view = OpenView(3);
  ASSERT_NE(view, 255);
  // The list is frozen while a view is open; a PUT still refreshes.
  const Answer frozen = Create("four");
  EXPECT_EQ(frozen.code, 140u);
  EXPECT_TRUE(Says(frozen, "Edition while opened"));
  EXPECT_EQ(Call(COAP_CODE_PUT, "launchers/v0/one", Name("x")).code, 140u);
  EXPECT_EQ(Call(COAP_CODE_DELETE, "launchers/v0/one").code, 140u);

  // Cursor on the second, step 0: index 1; the cursor stays.
  MoveView(view, 3, 1);
  ASSERT_EQ(Position(view, 3), 1u);
  Clear();
  Pick(view, 3, 0);
  tk::RunFor(100);
  EXPECT_EQ(api_LauncherSelectedIndex(), 1u);
  EXPECT_EQ(Position(view, 3), 1u);
  EXPECT_TRUE(Results(3).empty());
  const Answer selected = Call(COAP_CODE_GET, "launchers/v0/selection");
  EXPECT_EQ(selected.code, 69u);
  EXPECT_EQ(selected.location, "launchers/v0/two");
  // Unconfirmed for 5 s: failed, and the selection is empty again.
  tk::RunFor(5000);
  EXPECT_EQ(Results(3), (std::vector<std::pair<uint8_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(Call(COAP_CODE_GET, "launchers/v0/selection").location, "");

  // Confirmed by DELETE with the uid: done; then nothing is selected.
  Clear();
  Pick(view, 3, 1);  // the third
  const Answer wrong = Call(COAP_CODE_DELETE, "launchers/v0/selection?uid=two");
  EXPECT_TRUE(Says(wrong, "Requested is not the active selection"));
  EXPECT_EQ(Call(COAP_CODE_DELETE, "launchers/v0/selection?uid=three").code, 66u);
  EXPECT_EQ(Results(3), (std::vector<std::pair<uint8_t, uint32_t>>{{1, 0}}));
  EXPECT_TRUE(Says(Call(COAP_CODE_DELETE, "launchers/v0/selection?uid=three"), "Requested is not the active selection"));
  EXPECT_TRUE(Says(Call(COAP_CODE_DELETE, "launchers/v0/selection"), "No active selection"));
  EXPECT_TRUE(Says(Call(COAP_CODE_DELETE, "launchers/v0/selection?uid=nine"), "No active selection"));

  // A step the list cannot cover fails at once and leaves the cursor.
  Clear();
  Pick(view, 3, 5);
  EXPECT_EQ(Results(3), (std::vector<std::pair<uint8_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(Position(view, 3), 1u);

  // While view 3's pick is active: another view's pick fails at once, a new
  // view starts on the selected launcher.
  Pick(view, 3, -1);
  const uint8_t other = OpenView(4);
  EXPECT_EQ(Position(other, 4), 0u);
  Clear();
  Pick(other, 4, 0);
  EXPECT_EQ(Results(4), (std::vector<std::pair<uint8_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(api_LauncherSelectedIndex(), 0u);
  // Closing the selecting view fails its selection.
  Clear();
  CloseView(view, 3);
  EXPECT_EQ(Results(3), (std::vector<std::pair<uint8_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(api_LauncherSelectedIndex(), 0xFFFFu);
  CloseView(other, 4);
  EXPECT_EQ(Create("four").code, 65u);
}

TEST_F(LaunchersTest, NewViewStartsOnTheSelection) {
  for (const char* uid : {"one", "two", "three"}) ASSERT_EQ(Create(uid).code, 65u);
  const uint8_t view = OpenView(3);
  Pick(view, 3, 2);
  ASSERT_EQ(api_LauncherSelectedIndex(), 2u);
  const uint8_t second = OpenView(4);
  EXPECT_EQ(Position(second, 4), 2u);
}

// ---- Notifications ----

std::string NoteRequest(uint32_t type, const std::string& text = "Hello") {
  return PbNum(1, type) + PbStr(2, "Title") + PbStr(3, text) + PbStr(4, "Yes") + PbStr(5, "No") + PbNum(8, 1);
}

class NotificationsTest : public UiResourcesTest {
 protected:
  void SetUp() override {
    UiResourcesTest::SetUp();
    tk::RunFor(10000);  // uptime above 10 s: a DELETE removes at the next sweep
  }
  static uint32_t Handle(uint32_t index) {
    uint32_t h = 0;
    RunOnTask(TASK_PERS, [&] { h = api_NotificationAt(index)->handle; });
    return h;
  }
  static uint32_t State(uint32_t index) {
    uint32_t s = 0;
    RunOnTask(TASK_PERS, [&] { s = api_NotificationAt(index)->state; });
    return s;
  }
  // An answer of the user interface, addressed as it sends them.
  static void Event(uint32_t handle, uint32_t event, uint8_t port = 1) {
    Inject(API_MSG_NOTIFICATION_EVENT, 20, {{12, handle}, {16, event}}, {}, port, {}, {{8, Node()}});
  }
  static void CancelAck(uint32_t handle, uint32_t outcome, uint32_t value = 0) {
    Inject(API_MSG_NOTIFICATION_CANCEL_ACK, 24, {{12, handle}, {16, value}, {20, outcome}}, {}, 1, {},
           {{8, Node()}});
  }
};

TEST_F(NotificationsTest, CreationShowAndAnswers) {
  EXPECT_EQ(Call(COAP_CODE_POST, "notifications/v0", NoteRequest(2)).location, "notifications/v0/0");
  EXPECT_EQ(Call(COAP_CODE_POST, "notifications/v0", NoteRequest(0)).location, "notifications/v0/1");
  struct Case {
    std::string payload;
    uint32_t code;
    std::string text;
  };
  for (const Case& k : std::vector<Case>{{"", 128, "Unable to parse notification from data"},
                                         {NoteRequest(6), 128, "Unable to parse notification from data"},
                                         {NoteRequest(1, std::string(45, 'x')), 128, "Unable to parse notification from data"}}) {
    const Answer a = Call(COAP_CODE_POST, "notifications/v0", k.payload);
    EXPECT_EQ(a.code, k.code);
    EXPECT_TRUE(Says(a, k.text)) << a.payload;
  }
  for (int i = 2; i < 5; ++i) EXPECT_EQ(Call(COAP_CODE_POST, "notifications/v0", NoteRequest(1)).code, 65u);
  const Answer full = Call(COAP_CODE_POST, "notifications/v0", NoteRequest(1));
  EXPECT_EQ(full.code, 163u);
  EXPECT_TRUE(Says(full, "Notification max reached"));

  // PUT on a created one: the show message, then not ready until the answer.
  Clear();
  EXPECT_EQ(Call(COAP_CODE_PUT, "notifications/v0/0").result, COAP_HANDLER_NOT_READY);
  const std::vector<Bytes> shows = Of(API_MSG_NOTIFICATION_SHOW);
  ASSERT_EQ(shows.size(), 1u);
  const uint32_t h = Handle(0);
  Bytes golden(120, 0);
  golden[1] = 120;
  golden[2] = 0x1D;
  golden[3] = 0x57;
  golden[8] = golden[10] = Node();
  golden[9] = golden[11] = 1;
  for (int i = 0; i < 4; ++i) golden[12 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  golden[19] = 3;  // type 2
  std::memcpy(&golden[20], "Title", 5);
  golden[35] = 5;
  std::memcpy(&golden[36], "Hello", 5);
  golden[81] = 5;
  std::memcpy(&golden[82], "Yes", 3);
  golden[97] = 3;
  std::memcpy(&golden[98], "No", 2);
  golden[113] = 2;
  golden[116] = 1;  // alert
  EXPECT_EQ(shows[0], golden);
  EXPECT_NE(h, 0u);
  EXPECT_NE(h, Handle(1));
  EXPECT_EQ(Call(COAP_CODE_GET, "notifications/v0/0").result, COAP_HANDLER_NOT_READY);

  // Answers for another port, an unknown handle or out of order change nothing.
  Event(h, 1, 6);
  Event(h + 100, 1);
  Event(h, 3);
  EXPECT_EQ(State(0), NOTIFICATION_PENDING);
  Event(h, 1);
  EXPECT_EQ(Call(COAP_CODE_PUT, "notifications/v0/0").code, 68u);
  EXPECT_EQ(Call(COAP_CODE_GET, "notifications/v0/0").payload, std::string("\x08\x01", 2));
  Event(h, 3);  // the first option
  const Answer closed = Call(COAP_CODE_GET, "notifications/v0/0");
  EXPECT_EQ(closed.payload, std::string("\x08\x00\x10\x01", 4));
  EXPECT_TRUE(Says(Call(COAP_CODE_PUT, "notifications/v0/0"), "Notification closed"));

  // Refused: 4.12 and back to created; the next PUT sends it again.
  Call(COAP_CODE_PUT, "notifications/v0/1");
  Event(Handle(1), 0);
  const Answer failed = Call(COAP_CODE_PUT, "notifications/v0/1");
  EXPECT_EQ(failed.code, 140u);
  EXPECT_TRUE(Says(failed, "Notification failed"));
  EXPECT_EQ(State(1), NOTIFICATION_CREATED);
  Clear();
  EXPECT_EQ(Call(COAP_CODE_PUT, "notifications/v0/1").result, COAP_HANDLER_NOT_READY);
  EXPECT_EQ(Of(API_MSG_NOTIFICATION_SHOW).size(), 1u);
  // A cancel acknowledgement with a value word or an unknown outcome is ignored.
  CancelAck(Handle(1), 0, 5);
  CancelAck(Handle(1), 9);
  EXPECT_EQ(State(1), NOTIFICATION_PENDING);
}

TEST_F(NotificationsTest, SweepTimeline) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Call(COAP_CODE_POST, "notifications/v0", NoteRequest(4)).code, 65u);
  // 0 shown, 1 pending and never taken (the UI is elsewhere), 2 created.
  Call(COAP_CODE_PUT, "notifications/v0/0");
  Event(Handle(0), 1);
  Call(COAP_CODE_PUT, "notifications/v0/1");
  const uint32_t shown = Handle(0), ignored = Handle(1);
  Clear();
  tk::RunFor(10000);
  // Between 10 and 15 s: cancels for the shown and the pending one; the
  // created one is gone.
  tk::RunFor(5000);
  std::set<uint32_t> cancelled;
  for (const Bytes& b : Of(API_MSG_NOTIFICATION_CANCEL)) cancelled.insert(Be32(b, 12));
  EXPECT_EQ(cancelled, (std::set<uint32_t>{shown, ignored}));
  EXPECT_EQ(api_NotificationCount(), 2u);
  EXPECT_FALSE(Exists("notifications/v0/2"));
  // "Not on the display" for the pending one: failed, removed by the next sweep.
  CancelAck(ignored, 2);
  EXPECT_EQ(State(1), NOTIFICATION_FAILED);
  tk::RunFor(5000);
  EXPECT_EQ(api_NotificationCount(), 1u);
  // The shown one closes; removed 10 s after its last refresh (already past).
  Event(shown, 2);
  tk::RunFor(5000);
  EXPECT_EQ(api_NotificationCount(), 0u);
  // A late answer for a removed handle changes nothing.
  Event(shown, 1);
  EXPECT_EQ(api_NotificationCount(), 0u);
}

// Every state meets every cancel outcome (and none), then a PUT. Only
// "not on the display" changes anything: for a pending one the show the user
// interface ignored (another screen had focus) counts as refused, so the
// notification no longer stays pending for ever; a shown one is closed, so a
// PUT never answers 2.04 for a prompt off the glass.
// A timed prompt can be shown and close again before the PUT that sent it is
// served once more: that PUT is still told it was shown; a later one is not.
TEST_F(NotificationsTest, ThePutThatShowedATimedPromptLearnsOfTheShow) {
  const Answer made = Call(COAP_CODE_POST, "notifications/v0", NoteRequest(1));
  ASSERT_EQ(made.code, 65u);
  const uint32_t h = Handle(0);
  EXPECT_EQ(Call(COAP_CODE_PUT, made.location, "", 21).result, COAP_HANDLER_NOT_READY);
  Event(h, 1);
  Event(h, 3);
  ASSERT_EQ(State(0), NOTIFICATION_CLOSED);
  const Answer other = Call(COAP_CODE_PUT, made.location, "", 22);
  EXPECT_EQ(other.result, COAP_HANDLER_FAILED);
  EXPECT_EQ(other.code, 128u);
  const Answer owed = Call(COAP_CODE_PUT, made.location, "", 21);
  EXPECT_EQ(owed.result, COAP_HANDLER_DONE);
  EXPECT_EQ(owed.code, 68u);
  EXPECT_EQ(Call(COAP_CODE_PUT, made.location, "", 21).code, 128u) << "told once";
  ASSERT_EQ(Call(COAP_CODE_DELETE, made.location).code, 66u);
  tk::RunFor(50);
}

TEST_F(NotificationsTest, PendingForEverEndsOnNotOnTheDisplay) {
  constexpr uint32_t kNone = 99;  // no acknowledgement
  struct Put {
    int result;
    uint32_t code;
    uint32_t state;
  };
  // After the acknowledgement: the PUT's answer and the state it leaves, by state.
  const Put kPutIn[] = {
      {COAP_HANDLER_NOT_READY, 0, NOTIFICATION_PENDING},  // created: sent
      {COAP_HANDLER_NOT_READY, 0, NOTIFICATION_PENDING},  // pending: still waiting
      {COAP_HANDLER_DONE, 68, NOTIFICATION_SHOWN},        // shown: 2.04
      {COAP_HANDLER_FAILED, 128, NOTIFICATION_CLOSED},    // closed: 4.00
      {COAP_HANDLER_FAILED, 140, NOTIFICATION_CREATED},   // failed: 4.12, sent again by the next
  };
  for (uint32_t state = NOTIFICATION_CREATED; state <= NOTIFICATION_FAILED; ++state) {
    for (const uint32_t outcome : {0u, 1u, 2u, kNone}) {
      SCOPED_TRACE(testing::Message() << "state " << state << " outcome " << outcome);
      const Answer made = Call(COAP_CODE_POST, "notifications/v0", NoteRequest(1));
      ASSERT_EQ(made.code, 65u);
      const uint32_t h = Handle(0);
      if (state != NOTIFICATION_CREATED) Call(COAP_CODE_PUT, made.location);
      if (state == NOTIFICATION_SHOWN || state == NOTIFICATION_CLOSED) Event(h, 1);
      if (state == NOTIFICATION_CLOSED) Event(h, 3);
      if (state == NOTIFICATION_FAILED) Event(h, 0);
      ASSERT_EQ(State(0), state);
      if (outcome != kNone) CancelAck(h, outcome);
      // "Not on the display": a pending one was refused, a shown one is gone.
      uint32_t after = state;
      if (outcome == 2 && state == NOTIFICATION_PENDING) after = NOTIFICATION_FAILED;
      if (outcome == 2 && state == NOTIFICATION_SHOWN) after = NOTIFICATION_CLOSED;
      EXPECT_EQ(State(0), after);
      const Answer put = Call(COAP_CODE_PUT, made.location, "", 8);  // a later PUT
      EXPECT_EQ(put.result, kPutIn[after].result);
      if (put.result != COAP_HANDLER_NOT_READY) {
        EXPECT_EQ(put.code, kPutIn[after].code);
      }
      EXPECT_EQ(State(0), kPutIn[after].state);
      if (after == NOTIFICATION_FAILED) {
        // The PUT after the 4.12 sends the show again.
        Clear();
        EXPECT_EQ(Call(COAP_CODE_PUT, made.location).result, COAP_HANDLER_NOT_READY);
        EXPECT_EQ(Of(API_MSG_NOTIFICATION_SHOW).size(), 1u);
      }
      // Closed, then removed by the sweep the DELETE posts.
      if (State(0) == NOTIFICATION_PENDING) Event(h, 1);
      if (State(0) == NOTIFICATION_SHOWN) Event(h, 2);
      ASSERT_EQ(Call(COAP_CODE_DELETE, made.location).code, 66u);
      tk::RunFor(50);
      ASSERT_EQ(api_NotificationCount(), 0u);
    }
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(NotificationsTest, PathNumbersAndHandlesSkipLiveOnes) {
  ASSERT_EQ(Call(COAP_CODE_POST, "notifications/v0", NoteRequest(1)).location, "notifications/v0/0");
  const uint32_t first = Handle(0);
  // 255 more come and go; the 257th creation skips the live number 0.
  for (int i = 1; i < 256; ++i) {
    const Answer a = Call(COAP_CODE_POST, "notifications/v0", NoteRequest(1));
    ASSERT_EQ(a.code, 65u);
    ASSERT_EQ(Call(COAP_CODE_DELETE, a.location).code, 66u);
    tk::RunFor(20);
  }
  EXPECT_EQ(api_NotificationCount(), 1u);
  const Answer next = Call(COAP_CODE_POST, "notifications/v0", NoteRequest(1));
  EXPECT_EQ(next.location, "notifications/v0/1");
  EXPECT_NE(Handle(1), first);
  // DELETE answers 2.02 and the path is gone after the sweep it posts.
  EXPECT_EQ(Call(COAP_CODE_DELETE, "notifications/v0/0").code, 66u);
  tk::RunFor(50);
  EXPECT_FALSE(Exists("notifications/v0/0"));
}

// End to end through the user interface: the PUT's show message reaches the
// home screen through the PERS task, the prompt dialog draws the text and
// labels, and the left soft key (the first option) closes the notification
// with result 1.
TEST_F(NotificationsTest, ThroughTheDisplayToTheSoftKeysAnswer) {
  // The user interface's codeplug and the radio's own head in operation,
  // the screens started on the home screen.
  BuildChangedInstance(2, [](FcValue&) {});
  LocalHeadOperating();
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_Stop(0);
    mmi_DisplayOnNow();
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    mmi_EngineModeStore(MMI_MODE_OPERATION);
  });
  tk::RunFor(UI_KEY_GUARD_MS + 50);
  auto drawn = [] {
    static std::vector<std::string> texts;
    texts.clear();
    RunOnTask(TASK_UIMMI_ENGINE,
              [] { ui_ScreensRedrawTexts([](const QwGc*, int32_t, int32_t, const char* t) { texts.push_back(t); }); });
    return texts;
  };
  auto has = [](const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  ASSERT_EQ(Call(COAP_CODE_POST, "notifications/v0", NoteRequest(2)).location, "notifications/v0/0");
  EXPECT_FALSE(has(drawn(), "Hello"));
  EXPECT_EQ(Call(COAP_CODE_PUT, "notifications/v0/0").result, COAP_HANDLER_NOT_READY);
  tk::RunFor(100);
  EXPECT_EQ(Call(COAP_CODE_PUT, "notifications/v0/0").code, 68u) << "2.04 once shown";
  const std::vector<std::string> shown = drawn();
  EXPECT_TRUE(has(shown, "Hello")) << testing::PrintToString(shown);
  constexpr uint32_t kLeftSoftKey = 13;  // the framework's code of the left soft key
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_KeyEventHandle(KeyEvent{kLeftSoftKey, 0, 0, 0, 0});
    ui_KeyEventHandle(KeyEvent{kLeftSoftKey, 1, 0, 0, 0});
  });
  tk::RunFor(100);
  EXPECT_EQ(Call(COAP_CODE_GET, "notifications/v0/0").payload, std::string("\x08\x00\x10\x01", 4))
      << "open false, result 1";
  EXPECT_FALSE(has(drawn(), "Hello"));
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_Stop(0); });
  tk::RunFor(20);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace launchers_notifications_test
