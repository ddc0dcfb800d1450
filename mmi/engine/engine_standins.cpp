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


// Accessory key link: the accessory's light.

// Engine and head queries the feedback helpers ask.





// ---- Call display and radio enable: what they use of modules not built yet

namespace {

void Record(const std::string& call) { sys_StandinRecord(g, call); }

}  // namespace





// ---- Display link and message services: the engine's frame and head record



// ---- Accessory link and small modules: what they use of the engine core




// ---- Start-up modes and the power state






























// ---- Head state











// ---- Normal operation: the application's steps










// ---- The home screen's application steps



// ---- Call display and status steps of the application logic (not built
// yet): the call icon, animation and end feedback, the secure-call
// indication, the accept step and the refresh light, and the frame-sent
// call-back. Each records its call.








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
