#include "mmi/engine/message_services.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "core/text.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/radio_enable.h"
#include "mmi/engine/small_operations.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "ui/framework/format_text.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/message_compose.h"
#include "ui/entry/text_view.h"

namespace {

// Recording service commands (0x1D18) and the result kinds of 0x1D19.
constexpr uint32_t kReport = 0;
constexpr uint32_t kStop = 1;
constexpr uint32_t kOn = 2;
constexpr uint32_t kOff = 3;

constexpr uint32_t kPopupReport = 290;
constexpr uint32_t kPopupFailed = 533;
constexpr uint32_t kPopupBOn = 510;
constexpr uint32_t kPopupBOff = 511;
constexpr uint32_t kTextPopup1 = 513;
constexpr uint32_t kTextPopup2 = 514;
constexpr uint32_t kTextPopup3 = 515;
constexpr uint32_t kPopupHeadFlagOn = 796;
constexpr uint32_t kPopupHeadFlagOff = 797;
constexpr uint32_t kTextChannelMarker = 437;
constexpr uint32_t kTextChannelLabel = 386;
constexpr uint32_t kTextChannelNumber = 438;
constexpr uint32_t kFormatRoom = 28;  // text 385: 27 characters and the terminator

// 0x1D19 fields (offsets from the message start).
constexpr uint32_t kPopupKind = 12;
constexpr uint32_t kPopupResult = 16;
constexpr uint32_t kPopupTime = 20;  // hour, minute, second
constexpr uint32_t kPopupResultEnd = 20;
constexpr uint32_t kPopupTimeEnd = 23;

// Call frame 0x1C13 fields (call display): the party name with its present
// flag, the alias with its length.
constexpr uint32_t kNamePresent = 244;
constexpr uint32_t kName = 245;
constexpr uint32_t kNameRoom = 45;
constexpr uint32_t kAliasLength = 296;
constexpr uint32_t kAlias = 297;
constexpr uint32_t kAliasRoom = 15;
constexpr uint32_t kFrameEnd = kAlias + kAliasRoom;

// Presets: table 0xF8 of instance 2, its record count and the field of each record.
constexpr uint8_t kPresetInstance = 2;
constexpr uint32_t kPresetTableCount = 0x2F8FF;
constexpr uint32_t kPresetField = 0x2F801;
constexpr uint8_t kPresetSlotOfRecord[MMI_PRESET_SLOTS] = {2, 0, 1, 3};  // records 1..4

struct Caller {
  char text[MMI_CALLER_TEXT_BYTES];  // 14 characters and the terminator
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

struct State {
  uint8_t serviceA;
  uint8_t serviceB;
  Caller caller;
  uint32_t presets[MMI_PRESET_SLOTS][2] = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
  uint8_t presetsLoaded;
  uint8_t screenOption = 1;
};

State g;

void Popup(uint32_t id) { ui_ShowPopupText(id); }

// Copies at most `room` characters of src (up to its first 0) to the caller
// text after `at` characters, cut to 14 characters.
void CallerPut(uint32_t at, const uint8_t* src, uint32_t room) {
  uint32_t n = at;
  for (uint32_t i = 0; i < room && src[i] != 0 && n + 1 < MMI_CALLER_TEXT_BYTES; i++) {
    g.caller.text[n++] = static_cast<char>(src[i]);
  }
  g.caller.text[n] = 0;
}

void ServiceAResult(uint32_t result, const TaskMessage* m) {
  if (result == 0) {
    if (m->size < kPopupTimeEnd) {
      log_Error(MMI_LOG_MESSAGE_POPUP_SHORT, HAL_CALLER(), kReport, m->size);
      return;
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
    g.serviceA = 1;
    g.caller.hour = b[kPopupTime];
    g.caller.minute = b[kPopupTime + 1];
    g.caller.second = b[kPopupTime + 2];
    // The popup takes copies of its three lines when it is posted, so they
    // are built now (they were posted empty and the report showed no
    // caller and no time).
    char texts[3][MMI_POPUP_TEXT_BYTES];
    mmi_MessagePopupTexts(texts[0], texts[1], texts[2]);
    const char* const args[UI_POPUP_ARGS] = {texts[0], texts[1], texts[2]};
    ui_ShowPopupWithArgs(kPopupReport, 0, 0, args);
    return;
  }
  g.serviceA = 0;
  switch (result) {
    case 1:
      Popup(535);
      return;
    case 3:
      Popup(537);
      return;
    case 5:
      Popup(536);
      return;
    default:
      Popup(kPopupFailed);
      return;
  }
}

void ServiceBOnResult(uint32_t result) {
  g.serviceB = result == 0 ? 1 : 0;
  switch (result) {
    case 0:
      Popup(kPopupBOn);
      return;
    case 6:
      Popup(532);
      return;
    case 7:
      Popup(534);
      return;
    default:
      Popup(kPopupFailed);
      return;
  }
}

bool PresetsReady() {
  if (g.presetsLoaded == 0) (void)mmi_PresetsLoad();
  return g.presetsLoaded != 0;
}

}  // namespace

// ---- Recording services ---------------------------------------------------

void mmi_ServiceASet(uint32_t on) {
  if (on == 0) {
    mmi_RecordingStopRequest();
    return;
  }
  if (g.serviceA != 0) mmi_RecordingStopRequest();
  mmi_PostPersRequest1D18(kReport);
}

void mmi_ServiceAToggle() { mmi_ServiceASet(g.serviceA == 0 ? 1 : 0); }

void mmi_ServiceBSet(uint32_t on) {
  if (on != 0) {
    mmi_PostPersRequest1D18(kOn);
    return;
  }
  mmi_RecordingStopRequest();
  mmi_PostPersRequest1D18(kOff);
}

void mmi_ServiceBToggle() { mmi_ServiceBSet(g.serviceB == 0 ? 1 : 0); }

bool mmi_ServiceAOn() { return g.serviceA != 0; }
bool mmi_ServiceBOn() { return g.serviceB != 0; }
void mmi_ServiceAReset() { g.serviceA = 0; }

void mmi_OnMessagePopup(const TaskMessage* m) {
  if (m->size < kPopupResultEnd) {
    log_Error(MMI_LOG_MESSAGE_POPUP_SHORT, HAL_CALLER(), 0xFFFFFFFF, m->size);
    return;
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kind = sys_GetBe32(b + kPopupKind);
  const uint32_t result = sys_GetBe32(b + kPopupResult);
  switch (kind) {
    case kReport:
      ServiceAResult(result, m);
      return;
    case kStop:
      if (result != 0) return;
      g.serviceA = 0;
      sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_RECORDING_STOPPED, 0);
      return;
    case kOn:
      ServiceBOnResult(result);
      return;
    case kOff:
      if (result == 0) {
        g.serviceB = 0;
        Popup(kPopupBOff);
      } else {
        Popup(kPopupFailed);
      }
      return;
    default:
      return;
  }
}

const char* mmi_MessageCallerCapture(const TaskMessage* m) {
  if (g.serviceB == 0 || m->size < kFrameEnd) return g.caller.text;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  if (b[kNamePresent] != 0) {
    CallerPut(0, b + kName, kNameRoom);
  } else if (b[kAliasLength] != 0) {
    constexpr char kIdPrefix[] = "ID ";
    std::memcpy(g.caller.text, kIdPrefix, sizeof kIdPrefix - 1);
    const uint32_t length = b[kAliasLength] < kAliasRoom ? b[kAliasLength] : kAliasRoom;
    CallerPut(sizeof kIdPrefix - 1, b + kAlias, length);
  }
  return g.caller.text;
}

void mmi_MessagePopupTexts(char* out1, char* out2, char* out3) {
  ui_TextGet(kTextPopup1, out1, MMI_POPUP_TEXT_BYTES);
  ui_TextGet(kTextPopup2, out2, MMI_POPUP_TEXT_BYTES);
  sys_StrlCat(out2, g.caller.text, MMI_POPUP_TEXT_BYTES);
  ui_TextGet(kTextPopup3, out3, MMI_POPUP_TEXT_BYTES);
  char time[8];  // "%d:" of a byte and "%02d" of a byte: at most 7 characters
  std::snprintf(time, sizeof time, "%d:%02d", g.caller.hour, g.caller.minute);
  sys_StrlCat(out3, time, MMI_POPUP_TEXT_BYTES);
}

// ---- Presets --------------------------------------------------------------

bool mmi_PresetsLoad() {
  if (!db_IsInstanceOpen(kPresetInstance)) return false;
  const uint16_t records = db_GetRecordCount(nullptr, kPresetTableCount);
  for (uint16_t record = 1; record <= MMI_PRESET_SLOTS && record < records; record++) {
    const uint32_t preset = db_ReadField(nullptr, kPresetField, record, 0, 8, 0, 0);
    const uint32_t value = preset == 0 ? 1 : preset == 1 ? 0 : MMI_PRESET_NONE;
    uint32_t* slot = g.presets[kPresetSlotOfRecord[record - 1]];
    slot[0] = value;
    slot[1] = value;
  }
  g.presetsLoaded = 1;
  return true;
}

uint32_t mmi_PresetValue(uint32_t slot, uint32_t fallback) {
  if (slot >= MMI_PRESET_SLOTS) SYS_FATAL(slot, 0);
  return PresetsReady() ? g.presets[slot][0] : fallback;
}

uint32_t mmi_PresetSecond(uint32_t slot, uint32_t fallback) {
  if (slot >= MMI_PRESET_SLOTS) SYS_FATAL(slot, 1);
  return PresetsReady() ? g.presets[slot][1] : fallback;
}

// ---- Persistent bytes -----------------------------------------------------

void mmi_NvByteWrite(uint16_t id, uint8_t value) {
  if (!nv_BeginUpdate()) return;
  nv_Write(id, &value, 1);
  nv_EndUpdate(nullptr);
}

uint8_t mmi_NvByteRead(uint16_t id, uint8_t fallback) {
  uint8_t value = 0;
  return nv_Read(id, &value, 1) ? value : fallback;
}

// ---- Small helpers --------------------------------------------------------

void mmi_Request1D41A() { mmi_PostPersRequest1D41(1); }
void mmi_Request1D41B() { mmi_PostPersRequest1D41(2); }

void mmi_HeadFlagSetWithPopup(uint32_t kind, uint32_t skip, uint32_t head) {
  if (skip != 0) return;
  if (kind == 1) {
    mmi_HeadFlagSet(head, 1);
    Popup(kPopupHeadFlagOn);
  } else if (kind == 2) {
    mmi_HeadFlagSet(head, 0);
    Popup(kPopupHeadFlagOff);
  }
}

void ui_FormatIpv4(uint32_t address, char* out) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t byte = (address >> (24 - 8 * i)) & 0xFF;
    at += static_cast<uint32_t>(
        std::snprintf(out + at, UI_IPV4_TEXT_BYTES - at, "%d%c", static_cast<int>(byte), i < 3 ? '.' : ' '));
  }
}

uint8_t mmi_ScreenOptionGet() { return g.screenOption; }

void mmi_ScreenOptionSet(uint8_t value) {
  if (value == g.screenOption) return;
  g.screenOption = value;
  mmi_PostEvent8059();
}

void mmi_TextWithNumber(const char* format, uint32_t value, char* out, uint32_t size) {
  (void)ui_FormatText(out, size, format, {value});
}

void mmi_TextFormatById(char* out, uint32_t size, uint32_t value) {
  char format[kFormatRoom];
  ui_TextGet(MMI_FORMAT_TEXT_ID, format, sizeof format);
  mmi_TextWithNumber(format, value, out, size);
}

namespace {

// The head record's fields the channel label reads. The channel state,
// number and text come from 0x1C7F; its special flag (+105) marks the
// channel; the talkgroup that 0x1C7F's talkgroup form shows is the record's
// own name (its key the value); the head's name (0x1C18, 0x1D4B) is the
// default name of heads of kind 0 and 2.
const HeadState* ChannelRecord(uint32_t head) { return head <= 1 ? mmi_HeadStateOf(static_cast<uint8_t>(head)) : nullptr; }

bool ChannelNamed(uint32_t head) {
  const HeadState* s = ChannelRecord(head);
  return s != nullptr && s->channelText[0] != 0;
}

bool ChannelSelected(uint32_t head) {
  const HeadState* s = ChannelRecord(head);
  return s != nullptr && (s->channelText[0] != 0 || s->channelValue != 0);
}

bool RecordName(uint32_t head, char* text, uint32_t size, uint32_t* value) {
  const HeadState* s = ChannelRecord(head);
  if (s == nullptr || s->talkgroupShown == 0) return false;
  sys_StrlCpy(text, s->talkgroupText, size);
  *value = s->talkgroupKey;
  return true;
}

void DefaultName(uint32_t head, char* text, uint32_t size) {
  const HeadState* s = ChannelRecord(head);
  const uint32_t kind = mmi_HeadKind(static_cast<uint8_t>(head));
  if (s != nullptr && (kind == 0 || kind == 2)) sys_StrlCpy(text, s->headName, size);
}

}  // namespace

uint8_t mmi_HeadChannelText(uint32_t head, char* text, uint32_t size, char* label, bool withNumber) {
  if (mmi_HeadChannelState(head) != 2 || mmi_HeadCount() == 0) return 0;
  const uint32_t marker = head <= 1 ? mmi_HeadChannelSpecialFlag(static_cast<uint8_t>(head)) : 0;
  if (marker != 0) {
    ui_TextGet(kTextChannelMarker, text, size);
    return static_cast<uint8_t>(marker);
  }
  if (mmi_RadioEnabledOnKind2()) {
    if (label != nullptr) ui_TextGet(kTextChannelLabel, label, size);
    mmi_HeadChannelName(head, text, size);
    uint32_t value = 0;
    if (size != 0 && RecordName(head, text, size, &value)) return static_cast<uint8_t>(value);
    if (size != 0 && text[0] == 0) DefaultName(head, text, size);
    return 1;
  }
  if (!ChannelSelected(head)) {
    ui_TextGet(kTextChannelLabel, text, size);
    return 1;
  }
  // A channel without a name shows its number.
  const bool named = ChannelNamed(head);
  if (label != nullptr && !named) ui_TextGet(kTextChannelNumber, label, size);
  if (!withNumber) return 0;
  if (named) {
    mmi_HeadChannelName(head, text, size);
  } else {
    mmi_TextFormatById(text, size, mmi_HeadChannelNumber(head));
  }
  return 1;
}

void mmi_MessageServicesInit() { g = State{}; }

// ---- Stored message view reports ----

namespace {

constexpr uint32_t kViewReportBytes = 388;

// A length-prefixed text of the report into out: at most room bytes of the
// field and size - 1 characters, terminated.
void ReportText(const uint8_t* p, uint32_t length, uint32_t room, char* out, uint32_t size) {
  uint32_t n = length < room ? length : room;
  if (n > size - 1) n = size - 1;
  std::memcpy(out, p, n);
  out[n] = '\0';
}

// The unit id a sender text ends with ("000123", "ID: 123"), 0 when none.
uint32_t TrailingNumber(const char* text) {
  size_t end = std::strlen(text);
  size_t start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') start--;
  uint64_t v = 0;
  for (size_t i = start; i < end && v <= 0xFFFFFFFFu; i++) v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

void mmi_OnNotify1D5C(const TaskMessage* m) {
  if (m == nullptr) return;
  if (m->size < kViewReportBytes) {
    log_Error(MMI_LOG_MESSAGE_VIEW_SHORT, HAL_HERE(), m->size, kViewReportBytes);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const uint32_t kind = sys_GetBe32(p + 12);
  const uint16_t id = sys_GetBe16(p + 16);
  // Every kind opens the message view: a new message (kind 0) is the
  // received text's notice (its indication, the view over whatever screen
  // is open, the open list screens refreshed); the others are the list's
  // own views of a stored entry.
  MessageDisplayRecord r{};
  ReportText(p + 30, sys_GetBe16(p + 28), 161, r.text, sizeof r.text);
  ReportText(p + 193, p[192], 45, r.sender.name, sizeof r.sender.name);
  r.sender.id = TrailingNumber(r.sender.name);
  const bool group = sys_GetBe32(p + 24) == 2;
  if (group || kind == 3) ReportText(p + 281, p[280], 45, r.target.name, sizeof r.target.name);
  // A received text, from a unit or to a group, is a short message
  // (display kind 1: its options offer the reply to the sender); an entry
  // of list A is kind 2.
  r.kind = kind == 3 ? 2 : 1;
  r.subKind = group ? 2 : 3;
  if (p[380] != 0) {
    r.stamp.hour = p[368];
    r.stamp.minute = p[369];
    r.stamp.second = p[370];
    r.stamp.day = p[372];
    r.stamp.month = p[373];
    r.stamp.year = static_cast<uint16_t>(2000 + sys_GetBe16(p + 374));
    r.stamp.present = 1;
  }
  r.id = id;
  ui_MessageNotify(&r);
}
