#include "mmi/engine/engine_standins.h"

#include <cstdio>

#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/standin_calls.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/backlight.h"
#include "mmi/low/user_feedback.h"
#include "mmi/low/indications.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

MmiEngineFake g;

constexpr uint8_t kButtonInstance = 2;

std::string Args(std::initializer_list<uint32_t> values) {
  std::string s;
  for (const uint32_t v : values) {
    s += ' ';
    s += std::to_string(v);
  }
  return s;
}

uint32_t Answer(const char* name, uint32_t otherwise) {
  const auto it = g.answers.find(name);
  return it != g.answers.end() ? it->second : otherwise;
}

}  // namespace

MmiEngineFake* mmi_EngineFake() { return &g; }
uint32_t mmi_EngineFakeAnswer(const char* name, uint32_t otherwise) { return Answer(name, otherwise); }
void mmi_EngineStandinsTestReset() { g = {}; }

bool mmi_DisplayInverted() {
  PLACEHOLDER("mmi_DisplayInverted");
  return g.display_inverted;
}

bool mmi_Key27NoticeEnabled() {
  PLACEHOLDER("mmi_Key27NoticeEnabled");
  return g.key27_notice;
}


uint8_t mmi_HeadAltSelected() {
  PLACEHOLDER("mmi_HeadAltSelected");
  return g.alt_selected;
}

uint8_t mmi_HeadAltSelectionMode() {
  PLACEHOLDER("mmi_HeadAltSelectionMode");
  return g.alt_mode;
}

uint16_t mmi_HeadZoneRecord() {
  PLACEHOLDER("mmi_HeadZoneRecord");
  return g.zone_record;
}

uint32_t mmi_HeadOptionWord() {
  PLACEHOLDER("mmi_HeadOptionWord");
  return g.head_options;
}

bool mmi_RequestFlag() {
  PLACEHOLDER("mmi_RequestFlag");
  return g.request_flag;
}


















// ---- Head record, feature switch, notices, lights -------------------------




uint8_t mmi_HeadFeatureAllowed(uint32_t) {
  PLACEHOLDER("mmi_HeadFeatureAllowed");
  return static_cast<uint8_t>(Answer("mmi_HeadFeatureAllowed", 1));
}


uint16_t mmi_HeadAltChannelNumber(uint32_t) {
  PLACEHOLDER("mmi_HeadAltChannelNumber");
  return static_cast<uint16_t>(Answer("mmi_HeadAltChannelNumber", 0));
}

bool mmi_HeadChannelIndex(uint32_t, uint8_t* index) {
  PLACEHOLDER("mmi_HeadChannelIndex");
  const uint32_t v = Answer("mmi_HeadChannelIndex", 0x100);  // above 0xFF: none
  *index = static_cast<uint8_t>(v);
  return v <= 0xFF;
}

// The heads' activity, the current channel record's mode byte and presence,
// and the current head's clock option and flag (the persistent feature's
// start and the clock).
uint32_t mmi_ChannelModeByte(uint32_t which) {
  PLACEHOLDER("mmi_ChannelModeByte");
  return Answer(("mmi_ChannelModeByte " + std::to_string(which)).c_str(), 1);
}

bool mmi_ChannelRecordMissing() {
  PLACEHOLDER("mmi_ChannelRecordMissing");
  return Answer("mmi_ChannelRecordMissing", 0) != 0;
}

// Accessory key link: the accessory's light.

// Engine and head queries the feedback helpers ask.





// ---- Call display and radio enable: what they use of modules not built yet

namespace {

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace



bool mmi_EngineStartIs10() {
  PLACEHOLDER("mmi_EngineStartIs10");
  return Answer("mmi_EngineStartIs10", 0) != 0;
}

bool mmi_EngineStartFlag() {
  PLACEHOLDER("mmi_EngineStartFlag");
  return Answer("mmi_EngineStartFlag", 0) != 0;
}


// ---- Display link and message services: the engine's frame and head record

void mmi_FrameFill(bool on) {
  PLACEHOLDER("mmi_FrameFill");
  Record("mmi_FrameFill" + Args({on ? 1u : 0u}));
}

void mmi_DisplayRemoteEnd() {
  PLACEHOLDER("mmi_DisplayRemoteEnd");
  Record("mmi_DisplayRemoteEnd");
}



uint8_t mmi_HeadPresetByte() {
  PLACEHOLDER("mmi_HeadPresetByte");
  return static_cast<uint8_t>(Answer("mmi_HeadPresetByte", 0));
}

// ---- Remote unit position display: the head's shown unit and the engine restart
uint32_t mmi_HeadShownKey(uint32_t head) {
  PLACEHOLDER("mmi_HeadShownKey");
  return Answer(("mmi_HeadShownKey " + std::to_string(head)).c_str(), 0);
}

void mmi_HeadShownKeySet(uint32_t head, uint32_t unitId, uint8_t requestFlag) {
  PLACEHOLDER("mmi_HeadShownKeySet");
  Record("mmi_HeadShownKeySet" + Args({head, unitId, requestFlag}));
  g.answers["mmi_HeadShownKey " + std::to_string(head)] = unitId;
}

// ---- Accessory link and small modules: what they use of the engine core


uint32_t mmi_EngineLinkState() {
  PLACEHOLDER("mmi_EngineLinkState");
  return Answer("mmi_EngineLinkState", 0);
}

bool mmi_RemoteLinkUp() {
  PLACEHOLDER("mmi_RemoteLinkUp");
  return Answer("mmi_RemoteLinkUp", 1) != 0;
}

bool mmi_State1D01Clear() {
  PLACEHOLDER("mmi_State1D01Clear");
  return Answer("mmi_State1D01Clear", 1) != 0;
}

void mmi_EngineRestart() {
  PLACEHOLDER("mmi_EngineRestart");
  Record("mmi_EngineRestart");
}

// ---- Channel preview: the current head's live values its getters fall back to
uint32_t mmi_HeadRecordValue(MmiHeadField field) {
  PLACEHOLDER("mmi_HeadRecordValue");
  return Answer(("mmi_HeadRecordValue " + std::to_string(field)).c_str(), 0);
}

const uint8_t* mmi_HeadGroupRecord() {
  PLACEHOLDER("mmi_HeadGroupRecord");
  return g.group_record;
}

void mmi_HeadNetworkName(char* text, uint32_t size) {
  PLACEHOLDER("mmi_HeadNetworkName");
  if (size == 0) return;
  std::snprintf(text, size, "%s", g.network_name.c_str());
}

void mmi_HomeRefresh(uint32_t force) {
  PLACEHOLDER("mmi_HomeRefresh");
  sys_StandinRecord(g, "mmi_HomeRefresh " + std::to_string(force));
}

bool mmi_HeadStateFeature(uint32_t) {
  PLACEHOLDER("mmi_HeadStateFeature");
  return static_cast<bool>(Answer("mmi_HeadStateFeature", 0));
}

uint32_t mmi_NoticeFlags() {
  PLACEHOLDER("mmi_NoticeFlags");
  return static_cast<uint32_t>(Answer("mmi_NoticeFlags", 4294967295u));
}



// ---- Start-up modes and the power state











void mmi_ScreenHoldSet(uint32_t on, uint32_t bits) {
  PLACEHOLDER("mmi_ScreenHoldSet");
  sys_StandinRecord(g, std::string("mmi_ScreenHoldSet") + Args({on, bits}));
}














void mmi_BacklightApplyAll() {
  PLACEHOLDER("mmi_BacklightApplyAll");
  sys_StandinRecord(g, std::string("mmi_BacklightApplyAll"));
}







// ---- Head state





bool mmi_CallEndKeyCondition() {
  PLACEHOLDER("mmi_CallEndKeyCondition");
  return Answer("mmi_CallEndKeyCondition", 0) != 0;
}

bool mmi_HeadTalkAround(uint8_t) {
  PLACEHOLDER("mmi_HeadTalkAround");
  return Answer("mmi_HeadTalkAround", 0) != 0;
}

bool mmi_HeadHomeTextFlag() {
  PLACEHOLDER("mmi_HeadHomeTextFlag");
  return Answer("mmi_HeadHomeTextFlag", 0) != 0;
}

bool mmi_HeadChannelConditions() {
  PLACEHOLDER("mmi_HeadChannelConditions");
  return Answer("mmi_HeadChannelConditions", 0) != 0;
}

bool mmi_EmergencyCancelCondition() {
  PLACEHOLDER("mmi_EmergencyCancelCondition");
  return Answer("mmi_EmergencyCancelCondition", 0) != 0;
}

uint32_t mmi_PendingHomeText(uint32_t* indication) {
  PLACEHOLDER("mmi_PendingHomeText");
  if (indication != nullptr) *indication = Answer("mmi_PendingHomeText.indication", 203);
  return Answer("mmi_PendingHomeText", 0);
}







// ---- Normal operation: the application's steps


void mmi_ScanStateInit() {
  PLACEHOLDER("mmi_ScanStateInit");
  Record("mmi_ScanStateInit");
}

void mmi_StatusDisplayInit() {
  PLACEHOLDER("mmi_StatusDisplayInit");
  Record("mmi_StatusDisplayInit");
}

bool mmi_UpgradeInfoValid(uint32_t* word20) {
  PLACEHOLDER("mmi_UpgradeInfoValid");
  const auto it = g.answers.find("mmi_UpgradeInfoValid");
  if (it == g.answers.end()) return false;
  *word20 = it->second;
  return true;
}

bool mmi_HomeAllowsKey(uint32_t code) {
  PLACEHOLDER("mmi_HomeAllowsKey");
  Record("mmi_HomeAllowsKey" + Args({code}));
  return Answer("mmi_HomeAllowsKey", 0) != 0;
}


void mmi_SettingKind43Init() {
  PLACEHOLDER("mmi_SettingKind43Init");
  Record("mmi_SettingKind43Init");
}

void mmi_KeySlotArm(uint32_t slot) {
  PLACEHOLDER("mmi_KeySlotArm");
  Record("mmi_KeySlotArm" + Args({slot}));
}

void mmi_CallSetupPositionKey() {
  PLACEHOLDER("mmi_CallSetupPositionKey");
  Record("mmi_CallSetupPositionKey");
}

void mmi_CallHeldPositionKey() {
  PLACEHOLDER("mmi_CallHeldPositionKey");
  Record("mmi_CallHeldPositionKey");
}

bool mmi_CallStatusIsFive() {
  PLACEHOLDER("mmi_CallStatusIsFive");
  return Answer("mmi_CallStatusIsFive", 0) != 0;
}



bool mmi_HeadNotify(const TaskMessage* m) {
  PLACEHOLDER("mmi_HeadNotify");
  const uint32_t taken = Answer("mmi_HeadNotify", 0);
  if (taken != 0) Record("mmi_HeadNotify " + sys_StandinMessageId(m));
  return taken != 0;
}

void mmi_Feature1C72Off() {
  PLACEHOLDER("mmi_Feature1C72Off");
  Record("mmi_Feature1C72Off");
}

void mmi_Feature1C72On(uint8_t value) {
  PLACEHOLDER("mmi_Feature1C72On");
  Record("mmi_Feature1C72On" + Args({value}));
}

void mmi_Feature1C72Denied() {
  PLACEHOLDER("mmi_Feature1C72Denied");
  Record("mmi_Feature1C72Denied");
}

void mmi_Feature1C72Dialog() {
  PLACEHOLDER("mmi_Feature1C72Dialog");
  Record("mmi_Feature1C72Dialog");
}

void mmi_Feature1C72Popup() {
  PLACEHOLDER("mmi_Feature1C72Popup");
  Record("mmi_Feature1C72Popup");
}

void mmi_Feature1C72Request() {
  PLACEHOLDER("mmi_Feature1C72Request");
  Record("mmi_Feature1C72Request");
}

// ---- The home screen's application steps

bool mmi_LevelMeterValue(uint32_t* level) {
  PLACEHOLDER("mmi_LevelMeterValue");
  const uint32_t value = Answer("mmi_LevelMeterValue", UINT32_MAX);
  if (value == UINT32_MAX) return false;
  if (level != nullptr) *level = value;
  return true;
}

void mmi_KeyActionEnd() {
  PLACEHOLDER("mmi_KeyActionEnd");
  Record("mmi_KeyActionEnd");
}

void mmi_EngineKeyState(uint32_t value) {
  PLACEHOLDER("mmi_EngineKeyState");
  Record(std::string("mmi_EngineKeyState") + " " + std::to_string(value));
}

void mmi_FeatureCall(uint32_t feature, uint32_t number, uint32_t id, uint32_t value, uint32_t flags) {
  PLACEHOLDER("mmi_FeatureCall");
  Record(std::string("mmi_FeatureCall") + " " + std::to_string(feature) + " " + std::to_string(number) + " " + std::to_string(id) + " " + std::to_string(value) + " " + std::to_string(flags));
}

void mmi_SelectAction6() {
  PLACEHOLDER("mmi_SelectAction6");
  Record("mmi_SelectAction6");
}

bool mmi_CallDisplayMode7() {
  PLACEHOLDER("mmi_CallDisplayMode7");
  return Answer("mmi_CallDisplayMode7", 0) != 0;
}

uint32_t mmi_HeadAckId() {
  PLACEHOLDER("mmi_HeadAckId");
  return Answer("mmi_HeadAckId", 0);
}

void mmi_KeyGroupEnable(uint32_t group, bool on) {
  PLACEHOLDER("mmi_KeyGroupEnable");
  Record(std::string("mmi_KeyGroupEnable") + " " + std::to_string(group) + " " + std::to_string(on));
}

uint32_t mmi_EmergencyParty() {
  PLACEHOLDER("mmi_EmergencyParty");
  return Answer("mmi_EmergencyParty", 0);
}


uint32_t mmi_HeadCallId() {
  PLACEHOLDER("mmi_HeadCallId");
  return Answer("mmi_HeadCallId", 0);
}

bool mmi_HeadDirectCallAllowed() {
  PLACEHOLDER("mmi_HeadDirectCallAllowed");
  return Answer("mmi_HeadDirectCallAllowed", 0) != 0;
}

void mmi_DirectCallOpen(uint32_t callId) {
  PLACEHOLDER("mmi_DirectCallOpen");
  Record(std::string("mmi_DirectCallOpen") + " " + std::to_string(callId));
}

void mmi_ReceptionViewEnd() {
  PLACEHOLDER("mmi_ReceptionViewEnd");
  Record("mmi_ReceptionViewEnd");
}

void mmi_Mode4BackAction() {
  PLACEHOLDER("mmi_Mode4BackAction");
  Record("mmi_Mode4BackAction");
}

void mmi_CallEnd() {
  PLACEHOLDER("mmi_CallEnd");
  Record("mmi_CallEnd");
}

void mmi_KeyAction() {
  PLACEHOLDER("mmi_KeyAction");
  Record("mmi_KeyAction");
}

void mmi_PendingTextEnd() {
  PLACEHOLDER("mmi_PendingTextEnd");
  Record("mmi_PendingTextEnd");
}

bool mmi_HeadCondition266() {
  PLACEHOLDER("mmi_HeadCondition266");
  return Answer("mmi_HeadCondition266", 0) != 0;
}

bool mmi_TalkgroupEntryAllowed() {
  PLACEHOLDER("mmi_TalkgroupEntryAllowed");
  return Answer("mmi_TalkgroupEntryAllowed", 1) != 0;
}

bool mmi_EntryModeRunning() {
  PLACEHOLDER("mmi_EntryModeRunning");
  return Answer("mmi_EntryModeRunning", 0) != 0;
}

bool mmi_CallHoldRunning() {
  PLACEHOLDER("mmi_CallHoldRunning");
  return Answer("mmi_CallHoldRunning", 0) != 0;
}

bool mmi_EntryKeyRefused() {
  PLACEHOLDER("mmi_EntryKeyRefused");
  return Answer("mmi_EntryKeyRefused", 0) != 0;
}

void mmi_ProgKeyStart(uint32_t key) {
  PLACEHOLDER("mmi_ProgKeyStart");
  Record(std::string("mmi_ProgKeyStart") + " " + std::to_string(key));
}

bool mmi_PositionViewActive() {
  PLACEHOLDER("mmi_PositionViewActive");
  return Answer("mmi_PositionViewActive", 0) != 0;
}

bool mmi_LevelMeterShown() {
  PLACEHOLDER("mmi_LevelMeterShown");
  return Answer("mmi_LevelMeterShown", 0) != 0;
}

bool mmi_HomeLineConfirmed(uint32_t line) {
  PLACEHOLDER("mmi_HomeLineConfirmed");
  (void)line;
  return Answer("mmi_HomeLineConfirmed", 1) != 0;
}

void mmi_HeadAlertEnd() {
  PLACEHOLDER("mmi_HeadAlertEnd");
  Record("mmi_HeadAlertEnd");
}

void mmi_Beep() {
  PLACEHOLDER("mmi_Beep");
  Record("mmi_Beep");
}

uint32_t mmi_HeadCallState() {
  PLACEHOLDER("mmi_HeadCallState");
  return Answer("mmi_HeadCallState", 0);
}

void mmi_HeadCallStateSet(uint32_t state) {
  PLACEHOLDER("mmi_HeadCallStateSet");
  Record(std::string("mmi_HeadCallStateSet") + " " + std::to_string(state));
}

bool mmi_HeadSpecialCallState() {
  PLACEHOLDER("mmi_HeadSpecialCallState");
  return Answer("mmi_HeadSpecialCallState", 0) != 0;
}

void mmi_HeadPartyNotice() {
  PLACEHOLDER("mmi_HeadPartyNotice");
  Record("mmi_HeadPartyNotice");
}

void mmi_HeadReset() {
  PLACEHOLDER("mmi_HeadReset");
  Record("mmi_HeadReset");
}

void mmi_HeadClear() {
  PLACEHOLDER("mmi_HeadClear");
  Record("mmi_HeadClear");
}

void mmi_CallViewNotice() {
  PLACEHOLDER("mmi_CallViewNotice");
  Record("mmi_CallViewNotice");
}


void mmi_SpecialChannelRefresh() {
  PLACEHOLDER("mmi_SpecialChannelRefresh");
  Record("mmi_SpecialChannelRefresh");
}

bool mmi_ChannelRefreshHeld() {
  PLACEHOLDER("mmi_ChannelRefreshHeld");
  return Answer("mmi_ChannelRefreshHeld", 0) != 0;
}

void mmi_ChannelRefresh() {
  PLACEHOLDER("mmi_ChannelRefresh");
  Record("mmi_ChannelRefresh");
}

void mmi_CallStore(const TaskMessage* m) {
  PLACEHOLDER("mmi_CallStore");
  Record(std::string("mmi_CallStore") + " " + sys_StandinMessageId(m));
}

void mmi_AnswerHandle(const TaskMessage* m) {
  PLACEHOLDER("mmi_AnswerHandle");
  Record(std::string("mmi_AnswerHandle") + " " + sys_StandinMessageId(m));
}

void mmi_HomeReset() {
  PLACEHOLDER("mmi_HomeReset");
  Record("mmi_HomeReset");
}

// ---- Call display and status steps of the application logic (not built
// yet): the call icon, animation and end feedback, the secure-call
// indication, the accept step and the refresh light, and the frame-sent
// call-back. Each records its call.

void mmi_CallIconClear(uint32_t icon) {
  PLACEHOLDER("mmi_CallIconClear");
  Record("mmi_CallIconClear" + Args({icon}));
}

void mmi_CallAnimShow(uint32_t on, uint8_t target) {
  PLACEHOLDER("mmi_CallAnimShow");
  Record("mmi_CallAnimShow" + Args({on, static_cast<uint32_t>(target)}));
}

void mmi_CallAnimHide(uint32_t a, uint32_t b) {
  PLACEHOLDER("mmi_CallAnimHide");
  Record("mmi_CallAnimHide" + Args({a, b}));
}

void mmi_CallIconOn() {
  PLACEHOLDER("mmi_CallIconOn");
  Record("mmi_CallIconOn");
}

void mmi_CallIconOff() {
  PLACEHOLDER("mmi_CallIconOff");
  Record("mmi_CallIconOff");
}

void mmi_CallPopupA() {
  PLACEHOLDER("mmi_CallPopupA");
  Record("mmi_CallPopupA");
}

void mmi_CallEndReject() {
  PLACEHOLDER("mmi_CallEndReject");
  Record("mmi_CallEndReject");
}

void mmi_CallEndFeedback0() {
  PLACEHOLDER("mmi_CallEndFeedback0");
  Record("mmi_CallEndFeedback0");
}

void mmi_CallEndFeedback1() {
  PLACEHOLDER("mmi_CallEndFeedback1");
  Record("mmi_CallEndFeedback1");
}

void mmi_CallEndFeedback4() {
  PLACEHOLDER("mmi_CallEndFeedback4");
  Record("mmi_CallEndFeedback4");
}

void mmi_CallEndFeedback5() {
  PLACEHOLDER("mmi_CallEndFeedback5");
  Record("mmi_CallEndFeedback5");
}

void mmi_CallEndFeedbackOther() {
  PLACEHOLDER("mmi_CallEndFeedbackOther");
  Record("mmi_CallEndFeedbackOther");
}

void mmi_SecureIndication(uint32_t value) {
  PLACEHOLDER("mmi_SecureIndication");
  Record("mmi_SecureIndication" + Args({value}));
}

void mmi_AcceptWord(uint32_t word) {
  PLACEHOLDER("mmi_AcceptWord");
  Record("mmi_AcceptWord" + Args({word}));
}

void mmi_RefreshLight(uint32_t on) {
  PLACEHOLDER("mmi_RefreshLight");
  Record("mmi_RefreshLight" + Args({on}));
}

void mmi_FrameSent(uint32_t width, uint32_t height) {
  PLACEHOLDER("mmi_FrameSent");
  Record("mmi_FrameSent" + Args({width, height}));
}

// ---- Remote-controlled operation's steps of the application logic (not
// built yet; mode 13 is never entered on this radio). Each records its call.




void mmi_PostStatusEvent(uint32_t value) {
  PLACEHOLDER("mmi_PostStatusEvent");
  Record("mmi_PostStatusEvent" + Args({value}));
}











// ---- The list screens' calls of the engine.

void mmi_ChannelRequestSend(uint32_t direction, uint32_t kind, uint32_t channel) {
  PLACEHOLDER("mmi_ChannelRequestSend");
  Record("mmi_ChannelRequestSend " + std::to_string(direction) + " " + std::to_string(kind) + " " +
         std::to_string(channel));
}

void mmi_EntryRequest(const char* text, uint32_t code, uint32_t id) {
  PLACEHOLDER("mmi_EntryRequest");
  Record(std::string("mmi_EntryRequest \"") + (text != nullptr ? text : "") + "\" " + std::to_string(code) + " " +
         std::to_string(id));
}

void mmi_EntryModeSet(uint32_t mode) {
  PLACEHOLDER("mmi_EntryModeSet");
  Record("mmi_EntryModeSet " + std::to_string(mode));
}

bool mmi_EntryCheck() {
  PLACEHOLDER("mmi_EntryCheck");
  return static_cast<bool>(Answer("mmi_EntryCheck", 1u));
}

void mmi_UnitAnswer(uint32_t flag) {
  PLACEHOLDER("mmi_UnitAnswer");
  Record("mmi_UnitAnswer " + std::to_string(flag));
}

void mmi_UnitResult(uint32_t flag, uint32_t marker, uint32_t value) {
  PLACEHOLDER("mmi_UnitResult");
  Record("mmi_UnitResult " + std::to_string(flag) + " " + std::to_string(marker) + " " + std::to_string(value));
}

bool mmi_KeyLockHint(uint32_t kind) {
  PLACEHOLDER("mmi_KeyLockHint");
  Record("mmi_KeyLockHint " + std::to_string(kind));
  return static_cast<bool>(Answer("mmi_KeyLockHint", 0u));
}

bool mmi_ListCountsShown() {
  PLACEHOLDER("mmi_ListCountsShown");
  return static_cast<bool>(Answer("mmi_ListCountsShown", 0u));
}

void mmi_EntryCommand(uint32_t command, uint32_t entry) {
  PLACEHOLDER("mmi_EntryCommand");
  Record("mmi_EntryCommand " + std::to_string(command) + " " + std::to_string(entry));
}

bool mmi_GroupCheckNoList() {
  PLACEHOLDER("mmi_GroupCheckNoList");
  return static_cast<bool>(Answer("mmi_GroupCheckNoList", 0u));
}

bool mmi_GroupListOffered() {
  PLACEHOLDER("mmi_GroupListOffered");
  return static_cast<bool>(Answer("mmi_GroupListOffered", 1u));
}

bool mmi_GroupCallOption() {
  PLACEHOLDER("mmi_GroupCallOption");
  return static_cast<bool>(Answer("mmi_GroupCallOption", 0u));
}

void mmi_GroupCallRequest() {
  PLACEHOLDER("mmi_GroupCallRequest");
  Record("mmi_GroupCallRequest");
}

uint32_t mmi_StoredEntryValue() {
  PLACEHOLDER("mmi_StoredEntryValue");
  return Answer("mmi_StoredEntryValue", 0u);
}

void mmi_StatusSummary(MmiStatusSummary* out) {
  PLACEHOLDER("mmi_StatusSummary");
  *out = MmiStatusSummary{};
  out->exceptional = Answer("mmi_StatusSummary.exceptional", 0u) != 0;
  out->status = Answer("mmi_StatusSummary.status", 0u);
  out->counterSet = Answer("mmi_StatusSummary.counterSet", 0u) != 0;
  out->counter = Answer("mmi_StatusSummary.counter", 0u);
  out->mode = Answer("mmi_StatusSummary.mode", 0u);
  out->number = static_cast<uint16_t>(Answer("mmi_StatusSummary.number", 0u));
}

bool mmi_PendingRequestFlag() {
  PLACEHOLDER("mmi_PendingRequestFlag");
  return Answer("mmi_PendingRequestFlag", 0u) != 0;
}

const char* mmi_PendingRequestName() {
  PLACEHOLDER("mmi_PendingRequestName");
  return "";
}

void mmi_PendingRequestFollowUp(uint32_t item) {
  PLACEHOLDER("mmi_PendingRequestFollowUp");
  Record("mmi_PendingRequestFollowUp " + std::to_string(item));
}

void mmi_RequestFirstAnswer(uint32_t param) {
  PLACEHOLDER("mmi_RequestFirstAnswer");
  Record("mmi_RequestFirstAnswer " + std::to_string(param));
}

bool mmi_RequestAccept(uint32_t owner, uint32_t param) {
  PLACEHOLDER("mmi_RequestAccept");
  Record("mmi_RequestAccept " + std::to_string(owner) + " " + std::to_string(param));
  return Answer("mmi_RequestAccept", 1u) != 0;
}

void mmi_RequestEntryStep(bool next) {
  PLACEHOLDER("mmi_RequestEntryStep");
  Record(std::string("mmi_RequestEntryStep ") + (next ? "1" : "0"));
}

void mmi_ChannelListRefresh() {
  PLACEHOLDER("mmi_ChannelListRefresh");
  Record("mmi_ChannelListRefresh");
}
