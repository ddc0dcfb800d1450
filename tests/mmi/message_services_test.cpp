// Message services, presets and small text helpers on a booted machine: the
// recording service requests and their results, the caller text and popup
// texts, the toggle presets of codeplug table 0xF8, and the text helpers.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "core/fault_log.h"
#include "location/loc_pers_reporting.h"
#include "mmi/engine/message_services.h"
#include "mmi/heads/head_state.h"
#include "tests/mmi/engine_link_fixture.h"

namespace {

using CallList = std::vector<std::string>;

// A message of `size` bytes to this unit's head, payload from byte 12.
Bytes MessageOf(uint16_t id, uint32_t size, const Bytes& payload) {
  Bytes b(size, 0);
  auto* m = reinterpret_cast<TaskMessage*>(b.data());
  m->size = static_cast<uint16_t>(size);
  m->id = id;
  b[8] = b[10] = sys_LocalNodeId();
  for (size_t i = 0; i < payload.size() && 12 + i < size; i++) b[12 + i] = payload[i];
  return b;
}

class MessageServicesTest : public EngineLinkTest {
 protected:
  // The recording switch of the PERS task would answer each 0x1D18 with a
  // 0x1D19 that moves the engine's state; the requests are heard, then
  // consumed, so each step sees only the results the test gives.
  void SetUp() override {
    EngineLinkTest::SetUp();
    loc_PreFilterTestSet([](uint16_t id) { return id == 0x1D18; });
  }
  void TearDown() override {
    loc_PreFilterTestSet(nullptr);
    EngineLinkTest::TearDown();
  }
  // The recording commands (0x1D18 word) fn sends.
  static std::vector<uint32_t> Commands(std::function<void()> fn) {
    std::vector<uint32_t> out;
    for (const Bytes& b : Heard(TASK_PERS, 0x1D18, std::move(fn))) out.push_back(sys_GetBe32(b.data() + 4));
    return out;
  }

  // 0x1D19 {kind, result, hour, minute, second} on the engine; the stand-ins' calls.
  CallList Result(uint32_t kind, uint32_t result, Bytes time = {0, 0, 0}) {
    static Bytes m;
    m = MessageOf(MSG_ID_MESSAGE_POPUP, 32, Cat({Be32(kind), Be32(result), time}));
    return CallsOf([] { mmi_OnMessagePopup(reinterpret_cast<const TaskMessage*>(m.data())); });
  }

  // A call frame 0x1C13 with a party name (present flag set) or an alias.
  static std::string Capture(const std::string& name, const std::string& alias) {
    static Bytes m;
    m = MessageOf(0x1C13, 636, {});
    if (!name.empty()) {
      m[244] = 1;
      std::copy(name.begin(), name.end(), m.begin() + 245);
    }
    m[296] = static_cast<uint8_t>(alias.size());
    std::copy(alias.begin(), alias.end(), m.begin() + 297);
    std::string out;
    RunOnTask(TASK_UIMMI_ENGINE,
              [&out] { out = mmi_MessageCallerCapture(reinterpret_cast<const TaskMessage*>(m.data())); });
    return out;
  }
};

TEST_F(MessageServicesTest, ServiceRequestSequences) {
  EXPECT_EQ(Commands([] { mmi_ServiceASet(1); }), (std::vector<uint32_t>{0}));
  Result(0, 0);
  ASSERT_TRUE(mmi_ServiceAOn());
  EXPECT_EQ(Commands([] { mmi_ServiceASet(1); }), (std::vector<uint32_t>{1, 0})) << "stop before a repeated on";
  EXPECT_EQ(Commands([] { mmi_ServiceAToggle(); }), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Commands([] { mmi_ServiceBToggle(); }), (std::vector<uint32_t>{2}));
  EXPECT_FALSE(mmi_ServiceBOn()) << "only a result switches";
  EXPECT_EQ(Commands([] { mmi_ServiceBSet(0); }), (std::vector<uint32_t>{1, 3}));
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ServiceAReset(); });
  EXPECT_FALSE(mmi_ServiceAOn());
}

TEST_F(MessageServicesTest, ResultTable) {
  struct Case {
    uint32_t kind, result;
    uint8_t a0, b0;  // states before
    CallList calls;
    uint8_t a, b;  // states after
  };
  const std::vector<Case> cases = {
      {0, 1, 1, 0, {"ui_ShowPopupText 535"}, 0, 0},
      {0, 3, 1, 0, {"ui_ShowPopupText 537"}, 0, 0},
      {0, 5, 1, 0, {"ui_ShowPopupText 536"}, 0, 0},
      {0, 9, 1, 0, {"ui_ShowPopupText 533"}, 0, 0},
      {1, 0, 1, 1, {"ui_EventDeliver 0x8014"}, 0, 1},  // the recording-stopped event reaches the screens
      {1, 4, 1, 1, {}, 1, 1},
      {2, 0, 0, 0, {"ui_ShowPopupText 510"}, 0, 1},
      {2, 6, 0, 1, {"ui_ShowPopupText 532"}, 0, 0},
      {2, 7, 0, 1, {"ui_ShowPopupText 534"}, 0, 0},
      {2, 2, 0, 1, {"ui_ShowPopupText 533"}, 0, 0},
      {3, 0, 0, 1, {"ui_ShowPopupText 511"}, 0, 0},
      {3, 1, 0, 1, {"ui_ShowPopupText 533"}, 0, 1},
      {4, 0, 1, 1, {}, 1, 1},
  };
  for (const Case& c : cases) {
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_MessageServicesInit(); });
    if (c.a0 != 0) Result(0, 0);
    if (c.b0 != 0) Result(2, 0);
    HeardList().clear();
    EXPECT_EQ(Result(c.kind, c.result), c.calls) << c.kind << "/" << c.result;
    EXPECT_EQ(mmi_ServiceAOn(), c.a != 0) << c.kind << "/" << c.result;
    EXPECT_EQ(mmi_ServiceBOn(), c.b != 0) << c.kind << "/" << c.result;
    EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_RECORDING_STOPPED).size(), c.kind == 1 && c.result == 0 ? 1u : 0u);
  }
  // The report's success: popup 290 with its three lines built (they went
  // out empty once: no caller, no time).
  BuildUiTexts({{513, "Recorded"}, {514, "From "}, {515, "At "}});
  const CallList report = Result(0, 0, {9, 5, 30});
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0], "ui_ShowPopupWithArgs 290 0 0 [Recorded|From |At 9:05]");
  // Too short for its result word: logged, nothing else.
  static Bytes shortMessage;
  shortMessage = MessageOf(MSG_ID_MESSAGE_POPUP, 18, Be32(2));
  EXPECT_EQ(CallsOf([] { mmi_OnMessagePopup(reinterpret_cast<const TaskMessage*>(shortMessage.data())); }), CallList{});
  EXPECT_TRUE(tk::Logged(MMI_LOG_MESSAGE_POPUP_SHORT));
}

TEST_F(MessageServicesTest, CallerTextAndPopupTexts) {
  EXPECT_EQ(Capture("Station Twelve North", ""), "") << "service B off";
  Result(2, 0);
  EXPECT_EQ(Capture("Station Twelve North", "alias"), "Station Twelve") << "14 characters kept";
  EXPECT_EQ(Capture("", "4711"), "ID 4711");
  EXPECT_EQ(Capture("", "ABCDEFGHIJKLMNO"), "ID ABCDEFGHIJK");
  Result(0, 0, {9, 5, 30});
  BuildUiTexts({{513, "Recorded"}, {514, "From "}, {515, "At "}});
  char t1[MMI_POPUP_TEXT_BYTES], t2[MMI_POPUP_TEXT_BYTES], t3[MMI_POPUP_TEXT_BYTES];
  RunOnTask(TASK_UIMMI_ENGINE, [&] { mmi_MessagePopupTexts(t1, t2, t3); });
  EXPECT_STREQ(t1, "Recorded");
  EXPECT_STREQ(t2, "From ID ABCDEFGHIJK");
  EXPECT_STREQ(t3, "At 9:05");
  BuildUiTexts({{514, "A very long caller prefix "}});
  RunOnTask(TASK_UIMMI_ENGINE, [&] { mmi_MessagePopupTexts(t1, t2, t3); });
  EXPECT_EQ(std::string(t2).size(), MMI_POPUP_TEXT_BYTES - 1);
}

TEST_F(MessageServicesTest, PresetsFromTheCodeplug) {
  uint32_t before = 0;
  RunOnTask(TASK_UIMMI_ENGINE, [&before] { before = mmi_PresetValue(0, 7); });
  EXPECT_EQ(before, 7u) << "instance 2 not open yet";
  // Records 1..4 set slots 2, 0, 1, 3: 0 -> 1, 1 -> 0, others -> 2.
  const uint32_t field[5] = {0, 1, 0, 5, 2};
  BuildChangedInstance(2, [&field](FcValue& v) {
    if (v.id == 0x2F801) v.number = field[v.record];
  });
  std::vector<uint32_t> slots;
  RunOnTask(TASK_UIMMI_ENGINE, [&slots] {
    for (uint32_t s = 0; s < MMI_PRESET_SLOTS; s++) slots.push_back(mmi_PresetValue(s, 7));
    for (uint32_t s = 0; s < MMI_PRESET_SLOTS; s++) slots.push_back(mmi_PresetSecond(s, 7));
  });
  EXPECT_EQ(slots, (std::vector<uint32_t>{1, 2, 0, 2, 1, 2, 0, 2}));
}

TEST_F(MessageServicesTest, TextHelpers) {
  char ip[UI_IPV4_TEXT_BYTES];
  for (const auto& [address, want] : std::vector<std::pair<uint32_t, std::string>>{
           {0xC0A80001, "192.168.0.1 "}, {0x0A010203, "10.1.2.3 "}, {0xFFFFFFFF, "255.255.255.255 "}}) {
    ui_FormatIpv4(address, ip);
    EXPECT_EQ(std::string(ip), want);
  }
  // The codeplug's format text never reaches a printf-style formatter.
  char out[32];
  BuildUiTexts({{MMI_FORMAT_TEXT_ID, "%s%n Ch %d of %d"}});
  RunOnTask(TASK_UIMMI_ENGINE, [&out] { mmi_TextFormatById(out, sizeof out, 42); });
  EXPECT_STREQ(out, "%s%n Ch 42 of %d");
  RunOnTask(TASK_UIMMI_ENGINE, [&out] { mmi_TextFormatById(out, 8, 1234567); });
  EXPECT_STREQ(out, "%s%n Ch");

  EXPECT_EQ(mmi_ScreenOptionGet(), 1);
  EXPECT_EQ(CallsOf([] { mmi_ScreenOptionSet(1); }), CallList{});
  // Switching it off asks the screens for a refresh (engine event 0x8059).
  EXPECT_EQ(Heard(TASK_UIMMI_ENGINE, 0x8059, [] { mmi_ScreenOptionSet(0); }).size(), 1u);
  EXPECT_EQ(mmi_ScreenOptionGet(), 0);

  // The head flag in the head's record: kind 1 sets it, 2 clears it, with
  // their popups; skipped or other kinds change nothing; a slot without a
  // head gets only the popup.
  RegisterLocalHead();
  const HeadState& head = HeadRecordOf(0);
  EXPECT_EQ(CallsOf([] { mmi_HeadFlagSetWithPopup(1, 0, 0); }), CallList{"ui_ShowPopupText 796"});
  EXPECT_EQ(head.externalFlag2, 1);
  EXPECT_EQ(CallsOf([] { mmi_HeadFlagSetWithPopup(2, 1, 0); }), CallList{});
  EXPECT_EQ(CallsOf([] { mmi_HeadFlagSetWithPopup(3, 0, 0); }), CallList{});
  EXPECT_EQ(head.externalFlag2, 1);
  EXPECT_EQ(CallsOf([] { mmi_HeadFlagSetWithPopup(2, 0, 0); }), CallList{"ui_ShowPopupText 797"});
  EXPECT_EQ(head.externalFlag2, 0);
  EXPECT_EQ(CallsOf([] { mmi_HeadFlagSetWithPopup(1, 0, 1); }), CallList{"ui_ShowPopupText 796"});
  EXPECT_EQ(head.externalFlag2, 0);

  std::vector<uint32_t> words;
  for (const Bytes& b : Heard(TASK_PERS, 0x1D41, [] {
         mmi_Request1D41A();
         mmi_Request1D41B();
       }))
    words.push_back(sys_GetBe32(b.data() + 4));
  EXPECT_EQ(words, (std::vector<uint32_t>{1, 2}));

  uint8_t read = 0;
  RunOnTask(TASK_UIMMI_ENGINE, [&read] { read = mmi_NvByteRead(41, 9); });
  EXPECT_EQ(read, 9) << "nothing stored";
  RunOnTask(TASK_UIMMI_ENGINE, [&read] {
    mmi_NvByteWrite(41, 33);
    read = mmi_NvByteRead(41, 9);
  });
  EXPECT_EQ(read, 33);
}

// The channel label from the head record's 0x1C7F fields: the special
// flag's marker, the talkgroup shown or the head's name while the radio is
// enabled on a kind-2 head, the "Channel" label without a channel, else the
// channel's name or its number.
TEST_F(MessageServicesTest, HeadChannelText) {
  struct Case {
    const char* name;
    void (*set)(HeadState&);
    bool withNumber;
    uint8_t result;
    std::string text, label;
    uint32_t kind = 0;    // the local head's kind
    bool noHead = false;  // no head registered at all
  };
  const std::vector<Case> cases = {
      {"state not 2", [](HeadState& r) { r.channelFlag = 1; }, true, 0, "", ""},
      {"no head", nullptr, true, 0, "", "", 0, true},
      {"marker", [](HeadState& r) { r.channelFlag2 = 5; }, true, 5, "text 437", ""},
      {"enabled, talkgroup shown",
       [](HeadState& r) {
         r.settingMode = 1;
         r.talkgroupShown = 1;
         r.talkgroupKey = 7;
         std::strcpy(r.talkgroupText, "TG 9");
         std::strcpy(r.channelText, "Depot");
       },
       false, 7, "TG 9", "text 386", 2},
      {"enabled, channel name",
       [](HeadState& r) {
         r.settingMode = 1;
         std::strcpy(r.channelText, "Depot");
       },
       false, 1, "Depot", "text 386", 2},
      {"enabled, the head's name for an unnamed channel",
       [](HeadState& r) {
         r.settingMode = 1;
         std::strcpy(r.headName, "Unit 4");
       },
       false, 1, "Unit 4", "text 386", 2},
      {"no channel", nullptr, false, 1, "text 386", ""},
      {"unnamed channel: its number", [](HeadState& r) { r.channelValue = 12; }, true, 1, "Ch 12", "text 438"},
      {"unnamed channel without the number", [](HeadState& r) { r.channelValue = 12; }, false, 0, "", "text 438"},
      {"named channel",
       [](HeadState& r) {
         r.channelValue = 12;
         std::strcpy(r.channelText, "Depot");
       },
       true, 1, "Depot", ""},
  };
  BuildUiTexts({{MMI_FORMAT_TEXT_ID, "Ch %d"}, {437, "text 437"}, {386, "text 386"}, {438, "text 438"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.noHead) {
      mmi_MmiRecordInit();
    } else {
      RegisterLocalHead();
      SetHeadKind(0, c.kind);
      HeadState& r = HeadRecordOf(0);
      r.channelFlag = 2;
      r.channelFlag2 = 0;
      r.channelValue = 0;
      r.channelText[0] = '\0';
      r.settingMode = 0;
      r.talkgroupShown = 0;
      r.headName[0] = '\0';
      if (c.set != nullptr) c.set(r);
    }
    char text[16] = {};
    char label[16] = {};
    uint8_t result = 0;
    RunOnTask(TASK_UIMMI_ENGINE,
              [&] { result = mmi_HeadChannelText(0, text, sizeof text, label, c.withNumber); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(std::string(label), c.label);
  }
}

}  // namespace
