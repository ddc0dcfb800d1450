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

bool mmi_RequestFlag() {
  PLACEHOLDER("mmi_RequestFlag");
  return g.request_flag;
}


















// ---- Head record, feature switch, notices, lights -------------------------



uint8_t mmi_HeadsFeatureBlocked() {
  PLACEHOLDER("mmi_HeadsFeatureBlocked");
  return static_cast<uint8_t>(Answer("mmi_HeadsFeatureBlocked", 0));
}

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



// ---- Accessory link and small modules: what they use of the engine core


void mmi_EngineRestart() {
  PLACEHOLDER("mmi_EngineRestart");
  Record("mmi_EngineRestart");
}

bool mmi_RestrictionFlag() {
  PLACEHOLDER("mmi_RestrictionFlag");
  return static_cast<bool>(Answer("mmi_RestrictionFlag", 0u));
}

// ---- Start-up modes and the power state






























// ---- Head state


void mmi_ReapplyEventShow(uint8_t code, uint8_t node) {
  PLACEHOLDER("mmi_ReapplyEventShow");
  sys_StandinRecord(g, std::string("mmi_ReapplyEventShow") + Args({static_cast<uint32_t>(code), static_cast<uint32_t>(node)}));
}

void mmi_ReapplyEventClear(uint8_t node) {
  PLACEHOLDER("mmi_ReapplyEventClear");
  sys_StandinRecord(g, std::string("mmi_ReapplyEventClear") + Args({static_cast<uint32_t>(node)}));
}




void mmi_ReapplyFinal(uint8_t node) {
  PLACEHOLDER("mmi_ReapplyFinal");
  sys_StandinRecord(g, std::string("mmi_ReapplyFinal") + Args({static_cast<uint32_t>(node)}));
}


void mmi_AliasHook(uint8_t slot, const char* text) {
  PLACEHOLDER("mmi_AliasHook");
  sys_StandinRecord(g, std::string("mmi_AliasHook") + Args({slot}) + " " + text);
}

void mmi_CallStatusPopup(uint32_t value) {
  PLACEHOLDER("mmi_CallStatusPopup");
  sys_StandinRecord(g, std::string("mmi_CallStatusPopup") + Args({static_cast<uint32_t>(value)}));
}

// ---- Normal operation: the application's steps


bool mmi_HomeAllowsKey(uint32_t code) {
  PLACEHOLDER("mmi_HomeAllowsKey");
  Record("mmi_HomeAllowsKey" + Args({code}));
  return Answer("mmi_HomeAllowsKey", 0) != 0;
}


void mmi_KeySlotArm(uint32_t slot) {
  PLACEHOLDER("mmi_KeySlotArm");
  Record("mmi_KeySlotArm" + Args({slot}));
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

bool mmi_CallDisplayMode7() {
  PLACEHOLDER("mmi_CallDisplayMode7");
  return Answer("mmi_CallDisplayMode7", 0) != 0;
}


void mmi_AnswerHandle(const TaskMessage* m) {
  PLACEHOLDER("mmi_AnswerHandle");
  Record(std::string("mmi_AnswerHandle") + " " + sys_StandinMessageId(m));
}

// ---- Call display and status steps of the application logic (not built
// yet): the call icon, animation and end feedback, the secure-call
// indication, the accept step and the refresh light, and the frame-sent
// call-back. Each records its call.

void mmi_CallPopupA() {
  PLACEHOLDER("mmi_CallPopupA");
  Record("mmi_CallPopupA");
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

void mmi_FrameSent(uint32_t width, uint32_t height) {
  PLACEHOLDER("mmi_FrameSent");
  Record("mmi_FrameSent" + Args({width, height}));
}

// ---- Remote-controlled operation's steps of the application logic (not
// built yet; mode 13 is never entered on this radio). Each records its call.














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

void mmi_UnitAnswer(uint32_t flag) {
  PLACEHOLDER("mmi_UnitAnswer");
  Record("mmi_UnitAnswer " + std::to_string(flag));
}

void mmi_UnitResult(uint32_t flag, uint32_t marker, uint32_t value) {
  PLACEHOLDER("mmi_UnitResult");
  Record("mmi_UnitResult " + std::to_string(flag) + " " + std::to_string(marker) + " " + std::to_string(value));
}

void mmi_EntryCommand(uint32_t command, uint32_t entry) {
  PLACEHOLDER("mmi_EntryCommand");
  Record("mmi_EntryCommand " + std::to_string(command) + " " + std::to_string(entry));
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
