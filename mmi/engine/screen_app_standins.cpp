#include "mmi/engine/screen_app_standins.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/standin_calls.h"
#include "mmi/engine/engine_standins.h"
#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

namespace {

void Note(const std::string& call) { sys_StandinRecord(*mmi_EngineFake(), call); }

// Appended rather than " " + to_string(v): GCC 12 at -O3 reports a false
// overlap (-Wrestrict) in the inserting form.
std::string Num(uint32_t v) {
  std::string out = " ";
  out += std::to_string(v);
  return out;
}

}  // namespace

uint32_t mmi_OutputCurrentIndex() {
  PLACEHOLDER("mmi_OutputCurrentIndex");
  return mmi_EngineFakeAnswer("mmi_OutputCurrentIndex", 0);
}

bool mmi_NoticeHeadCondition() {
  PLACEHOLDER("mmi_NoticeHeadCondition");
  return mmi_EngineFakeAnswer("mmi_NoticeHeadCondition", 0) != 0;
}

bool mmi_HeadSwitchAllowed() {
  PLACEHOLDER("mmi_HeadSwitchAllowed");
  return mmi_EngineFakeAnswer("mmi_HeadSwitchAllowed", 0) != 0;
}

void mmi_HeadSwitchForUnit(uint32_t unitId) {
  PLACEHOLDER("mmi_HeadSwitchForUnit");
  Note("mmi_HeadSwitchForUnit" + Num(unitId));
}

void mmi_CallRequestCancel() {
  PLACEHOLDER("mmi_CallRequestCancel");
  Note("mmi_CallRequestCancel");
}

uint32_t mmi_CallStateClass() {
  PLACEHOLDER("mmi_CallStateClass");
  return mmi_EngineFakeAnswer("mmi_CallStateClass", 1);
}

bool mmi_CallSetupFree() {
  PLACEHOLDER("mmi_CallSetupFree");
  return mmi_EngineFakeAnswer("mmi_CallSetupFree", 1) != 0;
}

void mmi_EntryPrepareEnd() {
  PLACEHOLDER("mmi_EntryPrepareEnd");
  Note("mmi_EntryPrepareEnd");
}

void mmi_PowerKeyActionTake(uint32_t action) {
  PLACEHOLDER("mmi_PowerKeyActionTake");
  Note("mmi_PowerKeyActionTake" + Num(action));
}

void mmi_PowerKeyActionRelease(uint32_t action) {
  PLACEHOLDER("mmi_PowerKeyActionRelease");
  Note("mmi_PowerKeyActionRelease" + Num(action));
}

bool mmi_NumberBlocked(const char*) {
  PLACEHOLDER("mmi_NumberBlocked");
  return mmi_EngineFakeAnswer("mmi_NumberBlocked", 0) != 0;
}

void mmi_BlockedAction(uint32_t action) {
  PLACEHOLDER("mmi_BlockedAction");
  Note("mmi_BlockedAction" + Num(action));
}


uint32_t mmi_EntryCallRequest(uint32_t item, const char* text) {
  PLACEHOLDER("mmi_EntryCallRequest");
  Note("mmi_EntryCallRequest" + Num(item) + " " + text);
  return mmi_EngineFakeAnswer("mmi_EntryCallRequest", 0);
}

void mmi_CodeEntrySubmit(const char* text) {
  PLACEHOLDER("mmi_CodeEntrySubmit");
  Note(std::string("mmi_CodeEntrySubmit ") + text);
}

void mmi_CodeEntryCancel() {
  PLACEHOLDER("mmi_CodeEntryCancel");
  Note("mmi_CodeEntryCancel");
}

void mmi_RequestByNumber(uint32_t kind, uint32_t number, uint32_t flag) {
  PLACEHOLDER("mmi_RequestByNumber");
  Note("mmi_RequestByNumber" + Num(kind) + Num(number) + Num(flag));
}

void mmi_SendDigit(uint16_t channel, uint32_t on, char digit) {
  PLACEHOLDER("mmi_SendDigit");
  Note("mmi_SendDigit" + Num(channel) + Num(on) + " " + std::string(1, digit));
}

bool mmi_CallRecordPrepare() {
  PLACEHOLDER("mmi_CallRecordPrepare");
  return mmi_EngineFakeAnswer("mmi_CallRecordPrepare", 1) != 0;
}

bool mmi_CallRecordValid() {
  PLACEHOLDER("mmi_CallRecordValid");
  return mmi_EngineFakeAnswer("mmi_CallRecordValid", 1) != 0;
}

MmiIdCallRecord mmi_CallRecord() {
  PLACEHOLDER("mmi_CallRecord");
  MmiIdCallRecord r{};
  auto& names = mmi_EngineFake()->head_names;
  std::snprintf(r.tmpl, sizeof r.tmpl, "%s", names["call_template"].c_str());
  r.templateFlag = r.tmpl[0] != '\0' ? 1 : 0;
  const std::string& markers = names["call_markers"];
  r.markerG = markers.size() > 0 ? markers[0] : '\0';
  r.markerR = markers.size() > 1 ? markers[1] : '\0';
  r.wildcard = static_cast<uint8_t>(mmi_EngineFakeAnswer("mmi_CallRecordWildcard", 0));
  r.fill = static_cast<char>(mmi_EngineFakeAnswer("mmi_CallRecordFill", 0));
  r.limit = static_cast<uint8_t>(mmi_EngineFakeAnswer("mmi_CallRecordLimit", 8));
  r.type = mmi_EngineFakeAnswer("mmi_CallRecordType", 0);
  return r;
}

void mmi_EntryCallEnd() {
  PLACEHOLDER("mmi_EntryCallEnd");
  Note("mmi_EntryCallEnd");
}

bool mmi_MessageAlertCondition() {
  PLACEHOLDER("mmi_MessageAlertCondition");
  return mmi_EngineFakeAnswer("mmi_MessageAlertCondition", 1) != 0;
}

uint32_t mmi_MessageMaxLength() {
  PLACEHOLDER("mmi_MessageMaxLength");
  return mmi_EngineFakeAnswer("mmi_MessageMaxLength", 160);
}

uint32_t mmi_MessageDestKind() {
  PLACEHOLDER("mmi_MessageDestKind");
  return mmi_EngineFakeAnswer("mmi_MessageDestKind", 3);
}

bool mmi_MessageSendCondition() {
  PLACEHOLDER("mmi_MessageSendCondition");
  return mmi_EngineFakeAnswer("mmi_MessageSendCondition", 1) != 0;
}

void mmi_CallRequestUnit(uint32_t unit) {
  PLACEHOLDER("mmi_CallRequestUnit");
  Note("mmi_CallRequestUnit" + Num(unit));
}

void mmi_StatusScreenOpen() {
  PLACEHOLDER("mmi_StatusScreenOpen");
  Note("mmi_StatusScreenOpen");
}
