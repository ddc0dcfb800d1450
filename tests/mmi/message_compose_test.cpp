// Message composition on a booted machine with the factory codeplug and the
// screens up: the pending text kept across compositions, the typed unit
// address's checks, the request handed on and the sending dialog's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "ui/entry/text_view.h"
#include "calls/arbiter/message_lists.h"
#include "mmi/engine/message_services.h"
#include "mmi/engine/operation_modes.h"
#include "mmi/heads/head_state.h"
#include "storage/nv_store.h"
#include "ui/dialogs/output_notices.h"
#include "mmi/engine/app_services.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/message_compose.h"
#include "ui/entry/text_editor.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"

namespace {

class MessageComposeTest : public ScreensUpTest {
 protected:
  // The radio reports a message length limit of 160 (0x1C18 +24): messages
  // are allowed.
  void SetUp() override {
    ScreensUpTest::SetUp();
    SetMessageLimit(160);
  }
  static void SetMessageLimit(uint8_t limit) {
    static uint8_t keep;
    keep = limit;
    Run([] { mmi_HeadStateCurrent()->persLimit = keep; });
  }
  static TextEditRecord* Editor() { return ui_TextEditRecord(ui_FocusWindow()); }
  std::vector<std::string> Keys(const std::vector<std::pair<uint32_t, uint32_t>>& keys) {
    std::vector<std::string> all;
    for (const auto& [code, after] : keys) {
      auto one = Press(code);
      tk::RunFor(after);
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
  // A send result 0x1C48 (116 bytes): status 1, result, sub-code, alias.
  static std::vector<uint8_t> Result(uint32_t result, uint32_t sub, const std::string& alias) {
    std::vector<uint8_t> m(116, 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    head->size = 116;
    head->id = UI_MSG_MESSAGE_RESULT;
    sys_PutBe32(m.data() + 12, 1);
    sys_PutBe32(m.data() + 16, result);
    sys_PutBe32(m.data() + 20, sub);
    m[28] = static_cast<uint8_t>(alias.size());
    std::memcpy(m.data() + 29, alias.data(), alias.size());
    return m;
  }
  // The choice list open on top, as "choice <item> <title> value:text ...",
  // read from the template installed in its item's row.
  static std::string OpenChoice() {
    const uint32_t item = ui_ScreenItemOf(ui_FocusWindow());
    if (item == 0 || ui_ScreenItemRow(item)->kind != 3) return "";
    const MenuTemplate& t = ui_ScreenItemRow(item)->tmpl.menu;
    std::string out = "choice " + std::to_string(item) + " " + std::to_string(t.titleId);
    for (uint32_t i = 0; i < t.count; i++)
      out += " " + std::to_string(t.entries[i].value) + ":" + std::to_string(t.entries[i].textId);
    return out;
  }
  // The user text as persistent variable 95 holds it.
  static std::string StoredUserText() {
    static char text[MMI_USER_TEXT_BYTES + 8];
    Run([] { (void)mmi_UserTextLoad(text, sizeof text); });
    return text;
  }
  static void SaveUserText(const std::string& text) {
    static std::string keep;
    keep = text;
    Run([] { mmi_UserTextSave(keep.c_str()); });
  }
  // The current channel's capabilities, as the head state keeps them.
  static void SetCapabilities(uint32_t mask) {
    static uint32_t keep;
    keep = mask;
    Run([] { mmi_HeadStateCurrent()->featureMask = keep; });
  }
  static size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
};

// Closing the editor keeps its text as the pending text (and the stored
// user text); a composition of kind 2 takes it back once, in selection mode.
TEST_F(MessageComposeTest, ClosingKeepsPendingText) {
  Run([] { (void)ui_MessageComposeItem(357); });
  tk::RunFor(10);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->value, 5u) << "item 357: option 5";
  (void)Keys({{3, 1100}, {3, 1100}});
  EXPECT_STREQ(Editor()->text, "Aa");
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  static char pending[UI_PENDING_TEXT_CHARS + 1];
  Run([] { ui_MessagePendingCopy(pending, sizeof pending); });
  EXPECT_STREQ(pending, "Aa");
  EXPECT_EQ(StoredUserText(), "Aa");
  Run([] { (void)ui_MessageCompose(2, 2, 160, 0); });
  tk::RunFor(10);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_STREQ(Editor()->text, "Aa");
  EXPECT_EQ(Editor()->selectionMode, 1u);
  // Item 161 composes the stored user text.
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  SaveUserText("Stored");
  Run([] { (void)ui_MessageComposeItem(161); });
  tk::RunFor(10);
  EXPECT_STREQ(Editor()->text, "Stored");
}

// The user text in persistent variable 95: at most 160 characters kept,
// a stored text without terminator read as its first 160, a small buffer
// gets a terminated start, an empty text is no user text.
TEST_F(MessageComposeTest, UserTextCutAndTerminated) {
  SaveUserText(std::string(200, 'x'));
  EXPECT_EQ(StoredUserText(), std::string(160, 'x'));
  Run([] {
    uint8_t raw[MMI_USER_TEXT_BYTES];
    std::memset(raw, 'y', sizeof raw);
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(MMI_NV_USER_TEXT, raw, sizeof raw);
    nv_EndUpdate(nullptr);
  });
  EXPECT_EQ(StoredUserText(), std::string(160, 'y'));
  static char small[4];
  static bool present;
  Run([] { present = mmi_UserTextLoad(small, sizeof small); });
  EXPECT_TRUE(present);
  EXPECT_STREQ(small, "yyy");
  SaveUserText("");
  Run([] { present = mmi_UserTextLoad(nullptr, 0); });
  EXPECT_FALSE(present);
}

// The typed unit address: the own id and anything above 0xFFFCDF show
// popup 331 and send nothing; 0xFFFCDF (16776415, eight digits) is sent.
TEST_F(MessageComposeTest, UnitAddressTable) {
  static uint32_t own;
  Run([] { own = mmi_OwnUnitId(); });
  struct Row {
    std::string digits;
    bool sent;
  };
  const std::vector<Row> rows = {
      {std::to_string(own), false},
      {"16776415", true},  // 0xFFFCDF
      {"16776416", false},
      {"0", own != 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.digits);
    Run([] { (void)ui_AddressEntryOpen(); });
    tk::RunFor(10);
    ASSERT_NE(Editor(), nullptr);
    // Key n types digit n - 1, except the symbol key 2, whose digit set
    // "0123456789" gives "1" at its second tap.
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const char c : r.digits) {
      if (c == '1') {
        keys.push_back({2, 50});
        keys.push_back({2, 1100});
      } else {
        keys.push_back({static_cast<uint32_t>(c - '0') + 1, 50});
      }
    }
    (void)Keys(keys);
    ASSERT_EQ(std::string(Editor()->text), r.digits);
    const size_t before = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND).size();
    const auto calls = Keys({{14, 50}});
    const auto sent = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND);
    ASSERT_EQ(sent.size(), before + (r.sent ? 1u : 0u));
    if (r.sent) {
      EXPECT_EQ(sys_GetBe32(sent.back().body.data() + UI_MSGREQ_CODE - 8), 3u);
      EXPECT_EQ(sys_GetBe32(sent.back().body.data() + UI_MSGREQ_VALUE - 8), std::stoul(r.digits));
    }
    EXPECT_EQ(Count(calls, "ui_ShowPopupText 331"), r.sent ? 0u : 1u) << ::testing::PrintToString(calls);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] { ui_HomeReturnFlush(); });
    tk::RunFor(20);
    Run([] { ui_MessageComposeBootReset(); });
  }
}

// The sending dialog shows text 90 for 1200 ms while a call is active,
// else for 10000 ms with label 2 "Hide".
TEST_F(MessageComposeTest, SendingDialogTimes) {
  for (const bool call : {true, false}) {
    SCOPED_TRACE(call);
    Run([call] { mmi_CallDisplayStateSet(call ? 1 : 0); });
    Run([] { ui_MessageSend(0, 3, 77, "77"); });
    tk::RunFor(20);
    const DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textId, 90u);
    EXPECT_EQ(d->screen.item, UI_ITEM_MESSAGE_SENDING);
    const uint32_t ms = call ? UI_SENDING_CALL_MS : UI_SENDING_MS;
    static uint32_t shown;
    Run([] { shown = ui_DialogDisplayTime(ui_GetDialogRecord(ui_FocusWindow())); });
    EXPECT_EQ(shown, ms);
    if (!call) {
      EXPECT_STREQ(d->screen.label2.text, "Hide");
    }
    tk::RunFor(ms + 100);
    EXPECT_EQ(ui_ScreenKind(ui_FocusWindow()), 1u) << "closed home after its time";
  }
  // The right key sends the kept request again, byte for byte; once the
  // dialog has closed nothing is kept (fault line 945).
  Run([] { mmi_CallDisplayStateSet(0); });
  Run([] { ui_MessageSend(0, 3, 77, "77"); });
  tk::RunFor(20);
  const size_t before = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND).size();
  (void)Press(14);
  tk::RunFor(20);
  const auto sent = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND);
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().body, sent[before - 1].body);
  static uint8_t out;
  Run([] { (void)ui_MessageSendingHandler(ui_FocusWindow(), UI_DLG_EVENT_CLOSING, &out); });
  Run([] { (void)ui_MessageSendingHandler(ui_FocusWindow(), UI_DLG_EVENT_RIGHT, &out); });
  EXPECT_TRUE(std::any_of(tk::Logs().begin(), tk::Logs().end(),
                          [](const auto& l) { return l.line == UI_LOG_COMPOSE_NO_REQUEST; }));
}

// The requests the PERS task gets for a reply, a typed unit and a group:
// golden bytes from the address on (the message head is the radio's own).
TEST_F(MessageComposeTest, RequestGoldenBytes) {
  Run([] { mmi_HeadStateCurrent()->channelValue = 5; });  // the current channel
  Run([] { (void)ui_MessageEditPending(160, "Hi there", 2, 0); });
  tk::RunFor(10);
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  struct Row {
    const char* name;
    std::function<void()> send;
    std::string fixed;  // body bytes 4..19: channel, 0, code, value, 0
    std::string dest;
  };
  const std::vector<Row> rows = {
      {"reply", [] { ui_MessageReplySend(7); }, "0005 0000 00000001 0000007b 00000000", "123"},
      {"typed unit",
       [] {
         uint8_t out = 0;
         (void)ui_UnitAddressHandler(nullptr, "77", 0, 0, 0, UI_EDIT_EV_RIGHT, &out);
       },
       "0005 0000 00000003 0000004d 00000000", "77"},
      {"group", [] { ui_MessageSendGroup("4095"); }, "0005 0000 00000004 00000fff 00000000", "4095"},
  };
  // The view a reply answers: a message from unit 123.
  Run([] {
    auto* r = static_cast<MessageDisplayRecord*>(sys_Malloc(sizeof(MessageDisplayRecord)));
    std::memset(r, 0, sizeof *r);
    std::snprintf(r->text, sizeof r->text, "%s", "Ping");
    r->sender.id = 123;
    (void)ui_MessageShow(r);
  });
  tk::RunFor(20);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The pending text stays "Hi there" across the sends.
    const size_t before = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND).size();
    Run(r.send);
    tk::RunFor(20);
    const auto sent = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND);
    ASSERT_EQ(sent.size(), before + 1);
    const std::vector<uint8_t>& b = sent.back().body;
    ASSERT_EQ(b.size(), UI_MESSAGE_SEND_BYTES - 8);
    EXPECT_EQ(b[0], sys_LocalNodeId());
    EXPECT_EQ(b[2], sys_LocalNodeId());
    std::string fixed;
    char hex[3];
    for (size_t i = 4; i < 20; i++) {
      std::snprintf(hex, sizeof hex, "%02x", b[i]);
      fixed += hex;
      if (i == 5 || i == 7 || i == 11 || i == 15) fixed += " ";
    }
    EXPECT_EQ(fixed, r.fixed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 20)), "Hi there");
    EXPECT_TRUE(std::all_of(b.begin() + 20 + 8, b.begin() + 181, [](uint8_t c) { return c == 0; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 181)), r.dest);
    EXPECT_EQ(b[191], 0);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
  // A 160-character text and a long destination are cut to their rooms.
  static uint8_t out[UI_MESSAGE_SEND_BYTES];
  MessageSendRequest big{};
  std::memset(big.text, 'x', sizeof big.text);
  std::memset(big.destination, '9', sizeof big.destination);
  std::memset(out, 0xAA, sizeof out);
  ui_MessageRequestEncode(big, out);
  EXPECT_EQ(out[UI_MSGREQ_TEXT + 159], 'x');
  EXPECT_EQ(out[UI_MSGREQ_TEXT + 160], 0);
  EXPECT_EQ(out[UI_MSGREQ_DEST + 7], '9');
  EXPECT_EQ(out[UI_MSGREQ_DEST + 8], 0);
  EXPECT_EQ(out[0], 0xAA) << "the head is the sender's";
}

// The service's results on the sending dialog: the reply text, the
// delivered and forwarded popups with their indications, the failures by
// sub-code; a result for another dialog is not taken.
TEST_F(MessageComposeTest, SendingResultTable) {
  struct Row {
    uint32_t result, sub;
    std::vector<std::string> want;
  };
  const std::vector<Row> rows = {
      {3, 0, {"ind 1 5 0", "ui_PopupPost 148 158"}},
      {4, 0, {"ind 1 80 0", "ui_PopupPost 148 874"}},
      {5, 1, {"ind 1 81 0", "ui_ShowPopupText 870"}},
      {5, 4, {"ind 1 6 0", "ui_ShowPopupText 132"}},
      {5, 8, {"ind 1 82", "ui_ShowPopupText 883"}},
      {5, 10, {"ind 1 82", "ui_ShowPopupText 688"}},
      {5, 3, {"ind 1 82", "ui_ShowPopupText 870"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.result) + "/" + std::to_string(r.sub));
    Run([] { ui_MessageSend(0, 2, 0, ""); });
    tk::RunFor(20);
    ASSERT_EQ(ui_ScreenItemOf(ui_FocusWindow()), UI_ITEM_MESSAGE_SENDING);
    static std::vector<uint8_t> m;
    m = Result(r.result, r.sub, "");
    const auto calls = CallsOf([] { ui_EventDeliver(reinterpret_cast<const TaskMessage*>(m.data())); });
    for (const std::string& w : r.want) {
      EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(w, 0) == 0; }))
          << w << " in " << ::testing::PrintToString(calls);
    }
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
  // Result 1: the dialog shows text 90 joined with the reply's alias.
  Run([] { ui_MessageSend(0, 2, 0, ""); });
  tk::RunFor(20);
  static std::vector<uint8_t> m;
  m = Result(1, 0, "Dispatch");
  Run([] { ui_EventDeliver(reinterpret_cast<const TaskMessage*>(m.data())); });
  tk::RunFor(20);
  const DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
  ASSERT_NE(d, nullptr);
  std::string shown;
  for (const auto& line : d->lines) shown += line;
  EXPECT_NE(shown.find("Dispatch"), std::string::npos) << shown;
  // A short result is logged and changes nothing.
  m.resize(20);
  reinterpret_cast<TaskMessage*>(m.data())->size = 20;
  Run([] { ui_EventDeliver(reinterpret_cast<const TaskMessage*>(m.data())); });
  EXPECT_TRUE(std::any_of(tk::Logs().begin(), tk::Logs().end(),
                          [](const auto& l) { return l.line == UI_LOG_COMPOSE_SHORT; }));
}

// The delivered dialog: 2100 ms, then back to the message view when one is
// open, else home.
TEST_F(MessageComposeTest, DeliveredDialogClosesToView) {
  for (const bool view : {true, false}) {
    SCOPED_TRACE(view);
    if (view) {
      Run([] {
        auto* r = static_cast<MessageDisplayRecord*>(sys_Malloc(sizeof(MessageDisplayRecord)));
        std::memset(r, 0, sizeof *r);
        r->sender.id = 9;
        (void)ui_MessageShow(r);
      });
      tk::RunFor(20);
    }
    Run([] { ui_MessageSend(0, 2, 0, ""); });
    tk::RunFor(20);
    static std::vector<uint8_t> m;
    m = Result(3, 0, "");
    Run([] { ui_EventDeliver(reinterpret_cast<const TaskMessage*>(m.data())); });
    tk::RunFor(20);
    const DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textId, 158u);
    static uint32_t shown;
    Run([] { shown = ui_DialogDisplayTime(ui_GetDialogRecord(ui_FocusWindow())); });
    EXPECT_EQ(shown, UI_SENT_MS);
    tk::RunFor(UI_SENT_MS + 100);
    if (view) {
      EXPECT_EQ(ui_ScreenItemOf(ui_FocusWindow()), UI_ITEM_MESSAGE_VIEW);
    } else {
      EXPECT_EQ(ui_ScreenKind(ui_FocusWindow()), 1u) << "home";
    }
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
}

// The options of a received message by what the radio allows: composing
// at once, the message list, or the option list with its options.
TEST_F(MessageComposeTest, OptionsByState) {
  struct Row {
    uint32_t kind;
    uint32_t send, list;
    const char* userText;
    std::string want;  // "compose", "list <item>" or the option list's call
  };
  const std::vector<Row> rows = {
      {7, 1, 0, "", "compose"},
      {7, 0, 128, "", "list 414"},
      {7, 0, 0, "", "nothing"},
      {7, 1, 128, "", "choice 358 61 52:718 50:716 97:988"},
      {0, 1, 0, "Stored", "choice 358 61 51:717 52:718 97:988"},
      {0, 0, 0, "", "choice 358 61 97:988"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    SetMessageLimit(r.send != 0 ? 160 : 0);
    SetCapabilities(r.list);
    SaveUserText(r.userText);
    static uint32_t kind;
    kind = r.kind;
    const auto calls = CallsOf([] { ui_MessageOptions(nullptr, kind); });
    tk::RunFor(20);
    if (r.want == "compose") {
      ASSERT_NE(Editor(), nullptr);
      EXPECT_EQ(Editor()->value, 7u) << "a reply";
    } else if (r.want.rfind("list ", 0) == 0) {
      // The list screen's item is asked to open (its screen is the list
      // screens' own).
      const uint32_t item = static_cast<uint32_t>(std::stoul(r.want.substr(5)));
      EXPECT_TRUE(ui_ScreenItemOf(ui_FocusWindow()) == item ||
                  std::any_of(tk::Logs().begin(), tk::Logs().end(), [item](const auto& l) { return l.aux1 == item; }));
    } else if (r.want == "nothing") {
      EXPECT_EQ(OpenChoice(), "");
      EXPECT_EQ(Editor(), nullptr);
    } else {
      EXPECT_EQ(OpenChoice(), r.want);
    }
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
  // Option actions: 52 composes a reply, 97 opens the status screen, an
  // unknown one is a fault.
  Run([] { ui_MessageOptionAction(nullptr, 52); });
  tk::RunFor(20);
  ASSERT_NE(Editor(), nullptr);
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  // 97 opens the status list (item 415, the activity list titled "Status"
  // as the option).
  const auto status = CallsOf([] { ui_MessageOptionAction(nullptr, 97); });
  tk::RunFor(20);
  // With no activity the list says it is empty (text 953) and closes.
  EXPECT_TRUE(ui_ScreenItemOf(ui_FocusWindow()) == 415u || Count(status, "ui_ShowPopupText 953") == 1u)
      << ::testing::PrintToString(status);
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  const auto calls = CallsOf([] { ui_MessageOptionAction(nullptr, 53); });
  EXPECT_TRUE(std::any_of(tk::Logs().begin(), tk::Logs().end(),
                          [](const auto& l) { return l.line == UI_LOG_COMPOSE_OPTIONS && l.aux1 == 53; }));
  // A reply without a message view: fault line 151 and popup 691.
  const auto noView = CallsOf([] { ui_MessageReplySend(7); });
  EXPECT_EQ(Count(noView, "ui_ShowPopupText 691"), 1u) << ::testing::PrintToString(noView);
  (void)calls;
}

// End to end: a text message from unit 000123 stored by the PERS task. Its
// view report of a new message (kind 0) is the text's notice: indication 79
// (the home screen was on top) and the message view (item 124) with the
// composed text, the text marked read as it shows (none unread, so the
// unit event notice's key, which asks for the newest unread, finds none
// and nothing more opens); from the view's options the sender is called
// back, and a reply opens the editor whose confirmation sends it to unit
// 123.
TEST_F(MessageComposeTest, NoticeViewReplyEndToEnd) {
  BuildChangedInstance(1, [](FcValue&) {});  // the channels the stored message names
  calls_.clear();
  RunOnTask(TASK_PERS, [] {
    char* text = static_cast<char*>(sys_Malloc(6));
    std::memcpy(text, "HELLO", 6);
    call_StoreReceivedMessage(text, 123, 0, 0, 0xFFFFFFFFu, 0);
  });
  tk::RunFor(100);
  EXPECT_EQ(Count(calls_, "ind 1 79 0"), 1u) << ::testing::PrintToString(calls_);
  ASSERT_EQ(ui_ScreenItemOf(ui_FocusWindow()), UI_ITEM_MESSAGE_VIEW) << "the text's notice";
  const auto* r = static_cast<const MessageDisplayRecord*>(ui_ScreenUserData(ui_FocusWindow()));
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->text, "HELLO");
  EXPECT_EQ(r->sender.id, 123u);
  static char composed[UI_MESSAGE_TEXT_CHARS + 1];
  Run([] { ui_MessageCompose230(static_cast<const MessageDisplayRecord*>(ui_ScreenUserData(ui_FocusWindow())),
                                composed, sizeof composed); });
  EXPECT_EQ(std::string(composed).rfind("HELLO\n", 0), 0u) << composed;
  static uint16_t unread;
  RunOnTask(TASK_PERS, [] {
    uint16_t id = 0;
    unread = call_MessageListUnread(&id);
  });
  EXPECT_EQ(unread, 0u) << "read as it shows";
  Run([] { ui_MessageListUpdate(5, 0); });
  tk::RunFor(100);
  EXPECT_EQ(ui_ScreenItemOf(ui_FocusWindow()), UI_ITEM_MESSAGE_VIEW);
  EXPECT_EQ(ui_ScreenUserData(ui_FocusWindow()), r) << "no second view: nothing unread";
  // The view's right soft key opens its options: a text from another unit
  // offers the reply to its sender (option 11, text 985; it offered none)
  // and the call back (10), and no forward (95: list entries only). The
  // left key returns to the view.
  (void)Keys({{14, 50}});
  const std::string options = OpenChoice();
  EXPECT_NE(options.find(" 11:985"), std::string::npos) << options;
  EXPECT_NE(options.find(" 10:0"), std::string::npos) << options;
  EXPECT_EQ(options.find(" 95:"), std::string::npos) << options;
  (void)Keys({{13, 50}});
  ASSERT_EQ(ui_ScreenItemOf(ui_FocusWindow()), UI_ITEM_MESSAGE_VIEW);
  // Calling the sender back dials unit 123 (the dial request 0x1C3C, text
  // at 31); refused with popup 383 while a call is up. Chosen from the
  // view's option list, as a user does (the list's choices 10, 11 and 95
  // were once refused as unknown options).
  HeardList().clear();
  Run([] { ui_MessageOptionAction(nullptr, 10); });
  tk::RunFor(20);
  const auto dialled = HeardOf(TASK_PERS, 0x1C3C);
  ASSERT_EQ(dialled.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(dialled[0].body.data() + 23), "123");
  Run([] { mmi_CallDisplayStateForTest(4); });
  const auto busy = CallsOf([] { ui_MessageViewOption(ui_FocusWindow(), 10); });
  Run([] { mmi_CallDisplayStateForTest(0); });
  tk::RunFor(20);
  EXPECT_EQ(Count(busy, "ui_ShowPopupText 383"), 1u) << ::testing::PrintToString(busy);
  EXPECT_EQ(HeardOf(TASK_PERS, 0x1C3C).size(), 1u) << "nothing dialled during a call";
  // Reply: nothing stored and no list, so the editor opens at once.
  Run([] { ui_MessageOptionAction(nullptr, 11); });
  tk::RunFor(20);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->value, 7u);
  (void)Keys({{3, 50}, {14, 50}});
  const auto sent = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sys_GetBe32(sent.back().body.data() + UI_MSGREQ_CODE - 8), 1u);
  EXPECT_EQ(sys_GetBe32(sent.back().body.data() + UI_MSGREQ_VALUE - 8), 123u);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent.back().body.data() + UI_MSGREQ_TEXT - 8), "A");
}

// The view report 0x1D5C from a peer: texts longer than their fields are
// cut and terminated, a short report is logged and dropped.
TEST_F(MessageComposeTest, ViewReportTextsBounded) {
  static std::vector<uint8_t> m;
  m.assign(388, 'Z');
  auto* head = reinterpret_cast<TaskMessage*>(m.data());
  head->size = 388;
  head->id = 0x1D5C;
  sys_PutBe32(m.data() + 12, 2);
  sys_PutBe16(m.data() + 16, 7);
  sys_PutBe32(m.data() + 24, 1);
  sys_PutBe16(m.data() + 28, 0xFFFF);  // a length far past its room
  m[192] = 255;
  m[380] = 0;
  Run([] { mmi_OnNotify1D5C(reinterpret_cast<const TaskMessage*>(m.data())); });
  tk::RunFor(20);
  ASSERT_EQ(ui_ScreenItemOf(ui_FocusWindow()), UI_ITEM_MESSAGE_VIEW);
  const auto* r = static_cast<const MessageDisplayRecord*>(ui_ScreenUserData(ui_FocusWindow()));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::strlen(r->text), sizeof r->text - 1);
  EXPECT_EQ(std::strlen(r->sender.name), sizeof r->sender.name - 1);
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  head->size = 387;
  Run([] { mmi_OnNotify1D5C(reinterpret_cast<const TaskMessage*>(m.data())); });
  tk::RunFor(20);
  EXPECT_EQ(ui_ScreenKind(ui_FocusWindow()), 1u) << "dropped";
  EXPECT_TRUE(std::any_of(tk::Logs().begin(), tk::Logs().end(),
                          [](const auto& l) { return l.line == MMI_LOG_MESSAGE_VIEW_SHORT; }));
}

// Confirming a composition offers the destination choice (template 118,
// title 238, options 75..77); its options send (through the address entry:
// the user types the destination), clear the text or go home; kinds 5 and 6
// and unknown options are faults.
TEST_F(MessageComposeTest, DestinationChoice) {
  Run([] { (void)ui_MessageComposeItem(160); });
  tk::RunFor(10);
  (void)Keys({{3, 50}});
  const auto calls = Keys({{14, 50}});
  EXPECT_EQ(OpenChoice(), "choice 118 238 75:871 76:872 77:873");
  Run([] { ui_MessageDestinationChoice(ui_FocusWindow(), 77); });  // the list over the editor
  tk::RunFor(10);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_STREQ(Editor()->text, "") << "option 77 clears the text";
  Run([] { ui_MessageDestinationChoice(nullptr, 75); });
  tk::RunFor(10);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(ui_ScreenItemOf(ui_FocusWindow()), UI_ITEM_ADDRESS_ENTRY);
  Run([] {
    ui_MessageSendTo(0, 5);
    ui_MessageDestinationChoice(nullptr, 80);
  });
  const auto logged = [](uint32_t line, uint32_t aux) {
    return std::any_of(tk::Logs().begin(), tk::Logs().end(),
                       [&](const auto& l) { return l.line == line && l.aux1 == aux; });
  };
  EXPECT_TRUE(logged(UI_LOG_COMPOSE_DEST, 5));
  EXPECT_TRUE(logged(UI_LOG_COMPOSE_OPTION, 80));
}

}  // namespace
