#include "mmi/heads/head_state.h"

#include <array>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/text.h"
#include "location/services/small_services.h"
#include "location/units/received_positions.h"
#include "pers/core/pers_routing.h"
#include "pers/mode2/mode2.h"
#include "pers/pers_post.h"
#include "pers/services/programmable_actions.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/home_services.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/buttons.h"
#include "mmi/heads/call_alerts.h"
#include "mmi/heads/supervision.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/event_records.h"
#include "mmi/low/function_lights.h"
#include "mmi/texts/ui_texts.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "ui/status_bar/status_bar.h"
#include "ui/dialogs/screen_helpers.h"
#include "ui/home/home_content.h"

namespace {

constexpr uint8_t kSettingsInstance = 2;
constexpr uint32_t kButtonNameMax = 80;
constexpr uint32_t kCalleeAliasMax = 20;
constexpr uint32_t kCallerAliasMax = 14;
constexpr uint32_t kChannelTextMax = 20;
constexpr uint32_t kPersLimitMax = 160;
constexpr uint32_t kActiveLineMask = 0x628;  // slot states 3, 5, 9 and 10
constexpr uint32_t kFeatureFlagBits = 0x1E;
constexpr uint16_t kNoEntry = 0xFFFF;
constexpr uint8_t kChannelInstance = 1;
constexpr uint32_t kFieldEntryZone = 0x10700;
constexpr uint32_t kAltModeMax = 3;

// A notification as the dispatcher reads it.
struct Note {
  const TaskMessage* m;
  const uint8_t* p;
  uint32_t size;
  uint8_t slot;
  HeadState* s;
  uint32_t kind;  // the head's kind
};

uint32_t W(const Note& n, uint32_t at) { return sys_GetBe32(n.p + at); }
uint16_t H(const Note& n, uint32_t at) { return sys_GetBe16(n.p + at); }
uint8_t B(const Note& n, uint32_t at) { return n.p[at]; }
bool KindZeroOrTwo(uint32_t kind) { return kind == 0 || kind == 2; }

// The length-prefixed text at `at` (its length in the byte before), cut to
// `limit` characters, to the field of `size` bytes and to the message.
// Returns the length the message claimed.
uint32_t Text(const Note& n, uint32_t at, char* out, uint32_t size, uint32_t limit) {
  const uint32_t claimed = at >= 1 && at - 1 < n.size ? n.p[at - 1] : 0;
  uint32_t length = claimed;
  if (length > limit) length = limit;
  if (length > size - 1) length = size - 1;
  if (at >= n.size) {
    length = 0;
  } else if (length > n.size - at) {
    length = n.size - at;
  }
  std::memcpy(out, n.p + at, length);
  out[length] = '\0';
  out[strnlen(out, length)] = '\0';
  return claimed;
}

// A text with a limit whose excess is logged.
void TextLogged(const Note& n, uint32_t at, char* out, uint32_t size, uint32_t limit) {
  const uint32_t claimed = Text(n, at, out, size, limit);
  if (claimed > limit) log_Error(MMI_LOG_TEXT_LONG, HAL_HERE(), n.m->id, claimed);
}

void TextId(uint32_t id, char* out, uint32_t size) { ui_TextGet(id, out, size); }

// ---- Module state

struct Module {
  MmiLineListener listener = nullptr;
  uint32_t applied = 0;  // notifications applied to a record
  uint8_t hintsRead = 0;
  uint8_t hintsOn = 0;
};
Module g_mod;

bool HintsEnabled() {
  if (g_mod.hintsRead == 0) {
    g_mod.hintsRead = 1;
    g_mod.hintsOn = db_IsInstanceOpen(kSettingsInstance) &&
                    db_ReadField(nullptr, MMI_FIELD_HINTS, 0, 0, 1, 0, 0) != 0;
  }
  return g_mod.hintsOn != 0;
}

bool SlotActive(const HeadState& s, uint32_t slot) {
  return slot < MMI_LEVEL_SLOTS && s.slotState[slot] < 32 && ((kActiveLineMask >> s.slotState[slot]) & 1) != 0;
}

void LineNotify(HeadState& s, uint32_t slot) {
  HeadLineSlot& l = s.lineSlots[slot];
  g_mod.listener(l.flag, l.text, l.value, SlotActive(s, slot), l.copy, MMI_LINE_COPY_SIZE);
}

// A slot index of a level or line update: above 3 is logged.
bool SlotIndex(const Note& n, uint32_t slot) {
  if (slot < MMI_LEVEL_SLOTS) return true;
  log_Error(MMI_LOG_HEAD_STATE_SLOT, HAL_HERE(), n.m->id, slot);
  return false;
}

// Whether the head shows a call whose party is `value`.
bool CallPartyMatches(const HeadState& s, uint32_t value) { return s.call.callActive != 0 && s.call.callParty == value; }

// ---- Status events (0x1C5C)

uint8_t* StatusByte(HeadState& s, uint32_t category) {
  switch (category) {
    case 0: return &s.status0;
    case 1: return &s.status1;
    case 4: return &s.status4;
    case 11: return &s.status11;
    case 12: return &s.status12;
    case 16: return &s.status16;
    case 23: return &s.status23;
    default: return nullptr;
  }
}

void BadCode(uint32_t category, uint32_t code) { log_Error(MMI_LOG_STATUS_CODE, HAL_HERE(), category, code); }

// Code 0 sets, 1 clears; other codes are logged. Category 1 refuses heads
// of a kind above 2.
void SetOrClear(const Note& n, uint32_t category, uint32_t code) {
  if (code > 1) {
    BadCode(category, code);
    return;
  }
  if (category == 1 && n.kind > 2) {
    log_Error(MMI_LOG_HEAD_KIND_FIELD, HAL_HERE(), n.m->id, n.kind);
    return;
  }
  *StatusByte(*n.s, category) = code == 0 ? 1 : 0;
}

constexpr uint32_t kLinkQuality[] = {4, 1, 3, 2};

void StatusEvent(const Note& n) {
  HeadState& s = *n.s;
  const uint32_t category = W(n, 12);
  const uint32_t code = W(n, 16);
  switch (category) {
    case 4:
      if (code == 4) return;
      SetOrClear(n, category, code);
      return;
    case 0:
    case 1:
    case 11:
    case 12:
    case 16:
    case 23:
      SetOrClear(n, category, code);
      return;
    case 2:
      if (code == 6 || code == 7) return;
      if (code > 1) {
        BadCode(category, code);
      } else {
        s.status2 = code == 0 ? 1 : 0;
      }
      return;
    case 9:
    case 10:
      if (code == 0) {
        s.status9 = 1;
      } else if (code == 1) {
        if (B(n, 20) != 3) s.status9 = 0;
      } else {
        BadCode(category, code);
      }
      return;
    case 8:
      if (code > 3) {
        BadCode(category, code);
        return;
      }
      s.linkQuality = kLinkQuality[code];
      ui_StatusIconUpdate(MMI_HEAD_STATUS_ICON_SLOT);
      return;
    case 13:
      s.infoByte1 = static_cast<uint8_t>(code);
      return;
    case 21:
      if (code > 1) {
        BadCode(category, code);
        return;
      }
      if (s.status21Seen == 0) {
        s.status21Seen = 1;
        ui_StatusBarRelayout();
      }
      s.status21 = code == 0 ? 1 : 0;
      return;
    default:
      return;
  }
}

// ---- The rows

void On1C0B(const Note& n) {
  HeadState& s = *n.s;
  const uint32_t value = W(n, 20);
  switch (W(n, 12)) {
    case 2:
      s.mode1C6A = value == 1 ? 2 : 0;
      break;
    case 3:
      s.mode1C6A = value == 1 ? 1 : 0;
      break;
    case 4:
      s.option4 = value == 1 ? 1 : 0;
      break;
    case 7:
      if (value == 1) s.option7 = 1;
      if (value == 2) s.option7 = 0;
      break;
    default:
      break;
  }
}

void On1C14(const Note& n) {
  if (mmi_HeadChannelSpecialFlag(n.slot) != 0) return;
  n.s->rememberedValue = 0;
  n.s->rememberedFlag = 0;
}

void On1C18(const Note& n) {
  HeadState& s = *n.s;
  mmi_SettingKind30Store(B(n, 117));
  s.personality[0] = W(n, 12);
  s.personality[1] = W(n, 16);
  s.personality[2] = W(n, 20);
  s.personality[3] = W(n, 76);
  s.persByte = B(n, 116);
  const uint8_t flags = B(n, 120);
  s.persFlag2 = (flags >> 2) & 1;
  s.persFlag0 = flags & 1;
  s.persFlag3 = (flags >> 3) & 1;
  s.persWord1 = W(n, 128);
  s.persWord2 = W(n, 124);
  std::memcpy(s.persCode, n.p + 133, sizeof s.persCode);
  Text(n, 29, s.persText, sizeof s.persText, sizeof s.persText - 1);
  const uint16_t limit = H(n, 24);
  s.persLimit = static_cast<uint8_t>(limit > kPersLimitMax ? kPersLimitMax : limit);
  s.persByte2 = B(n, 170);
  s.persShort = H(n, 174);
  s.persByte3 = B(n, 176);
  Text(n, 138, s.headName, sizeof s.headName, sizeof s.headName - 1);
  if (n.kind == 1 && pers_MessageHas(n.m, 184)) s.scratchFirst = W(n, 180);
}

void On1C46(const Note& n) {
  HeadState& s = *n.s;
  Text(n, 35, s.unitText0, sizeof s.unitText0, sizeof s.unitText0 - 1);
  Text(n, 23, s.unitText1, sizeof s.unitText1, sizeof s.unitText1 - 1);
  s.unitByte = B(n, 140);
  Text(n, 68, s.unitText2, sizeof s.unitText2, sizeof s.unitText2 - 1);
  Text(n, 101, s.unitText3, sizeof s.unitText3, sizeof s.unitText3 - 1);
  Text(n, 117, s.unitText4, sizeof s.unitText4, sizeof s.unitText4 - 1);
  s.unitShort = H(n, 142);
  if (HeadSlotInfo* info = s.slotInfo) {
    info->byte12 = B(n, 12);
    info->byte13 = B(n, 13);
    info->byte14 = B(n, 14);
    info->byte15 = B(n, 15);
    info->byte141 = B(n, 141);
    info->word16 = W(n, 16);
  }
}

void On1C5C(const Note& n) { StatusEvent(n); }

void On1C65(const Note& n) {
  const uint32_t type = W(n, 12);
  if (type == 12 || type == 14) n.s->callType12 = 1;
  if (type == 15) n.s->callType12 = 0;
  if (type == 14) n.s->callType14 = 1;
  if (type == 12 || type == 15) n.s->callType14 = 0;
  ui_StatusIconUpdate(17);
}

void On1C6A(const Note& n) { n.s->mode1C6A = W(n, 20); }
void On1C70(const Note& n) { n.s->mode1C70 = W(n, 24); }

void On1C72(const Note& n) {
  HeadState& s = *n.s;
  const uint32_t on = W(n, 16);
  if (on == 1) {
    s.eventActive = 1;
    s.eventCode = B(n, 12);
    s.eventFlags = B(n, 20);
  } else if (on == 0) {
    s.eventActive = 0;
    s.eventCode = 0;
    s.eventFlags = 0;
  }
}

// The programmable actions' label answer: the label NUL-terminated from +14
// (bytes 12..13 are the action id, not a length), the button as a byte at +96
// (the byte the label request carried at +20).
void On1C7A(const Note& n) {
  const uint32_t index = B(n, PERS_ACTION_LABEL_AT_BUTTON);
  if (index >= MMI_BUTTONS_PER_HEAD) {
    log_Error(MMI_LOG_BUTTON_INDEX, HAL_HERE(), index, 0);
    return;
  }
  char name[kButtonNameMax + 1];
  const char* text = reinterpret_cast<const char*>(n.p + PERS_ACTION_LABEL_AT_TEXT);
  const size_t length = strnlen(text, kButtonNameMax);
  std::memcpy(name, text, length);
  name[length] = '\0';
  mmi_ButtonNameSet(n.slot, index, name);
}

void On1C7F(const Note& n) {
  HeadState& s = *n.s;
  mmi_FlagByteSet(B(n, 108));
  s.scratchFirst = 0;
  s.scratchWord = 0;
  s.scratchText[0] = '\0';
  s.scratchText2[0] = '\0';
  const uint32_t value = W(n, 64);
  if (B(n, 106) != 0) {
    Text(n, 17, s.talkgroupText, sizeof s.talkgroupText, sizeof s.talkgroupText - 1);
    s.talkgroupValue = value;
    s.talkgroupKey = B(n, 14);
    s.talkgroupShown = 1;
    return;
  }
  if (n.kind != 2 && s.call.callActive == 0) s.operatingBusy = 0;
  if (CallPartyMatches(s, value)) {
    Text(n, 17, s.call.callerAlias, sizeof s.call.callerAlias, sizeof s.call.callerAlias - 1);
    s.call.callerValue = value;
  }
  if (B(n, 16) > kChannelTextMax) log_Error(MMI_LOG_TEXT_LONG, HAL_HERE(), n.m->id, B(n, 16));
  s.channelFlag = B(n, 104);
  s.channelFlag2 = B(n, 105);
  Text(n, 17, s.channelText, sizeof s.channelText, sizeof s.channelText - 1);
  s.channelValue = value;
  s.channelEntry = H(n, 12);
}

void On1C80(const Note& n) {
  if (W(n, PERS_CALL_RESULT_AT_KIND) == 2 && W(n, PERS_CALL_RESULT_AT_FLAG) == 1 &&
      B(n, PERS_CALL_RESULT_AT_VALUE) == n.s->talkgroupKey)
    n.s->talkgroupShown = 0;
}

void On1C81(const Note& n) {
  HeadState& s = *n.s;
  if (W(n, 12) != 0) {
    Text(n, 17, s.talkgroupText2, sizeof s.talkgroupText2, sizeof s.talkgroupText2 - 1);
    s.talkgroupShort = H(n, 64);
    return;
  }
  char text[sizeof s.aliasText];
  Text(n, 17, text, sizeof text, sizeof text - 1);
  mmi_HeadSetAlias(n.slot, H(n, 66), text);
  if (CallPartyMatches(s, H(n, 64))) {
    Text(n, 17, s.call.callerName, sizeof s.call.callerName, sizeof s.call.callerName - 1);
    s.call.callShort = H(n, 64);
  }
}

void On1C82(const Note& n) {
  HeadState& s = *n.s;
  if (B(n, 126) == 0) return;
  const uint32_t slot = W(n, 12);
  if (SlotIndex(n, slot)) s.slotState[slot] = 3;
  s.operatingState = W(n, 24);
  s.operatingBusy = s.operatingState == 3 ? 1 : 0;
  s.slotShort = H(n, 76);
  s.settingShort = H(n, 20);
  s.slotByte = B(n, 22);
  Text(n, 29, s.slotText, sizeof s.slotText, sizeof s.slotText - 1);
  s.zoneShort = H(n, 116);
  s.slotWord = W(n, 120);
  s.slotByte4 = B(n, 124);
  s.settingByte = B(n, 125);
}

void On1C83(const Note& n) {
  HeadState& s = *n.s;
  const uint32_t slot = W(n, PERS_CHANNEL_INFO_AT_A);
  if (!SlotIndex(n, slot)) return;
  HeadLevelSlot& l = s.levelSlots[slot];
  l.level = static_cast<int16_t>(H(n, PERS_CHANNEL_INFO_AT_D));
  Text(n, PERS_CHANNEL_INFO_AT_TEXT + 1, l.name, sizeof l.name, sizeof l.name - 1);
  l.quality = H(n, PERS_CHANNEL_INFO_AT_E);
  l.qualityMode = B(n, PERS_CHANNEL_INFO_AT_F);
  if (B(n, PERS_CHANNEL_INFO_AT_C) == 0) return;
  l.slotKind = W(n, PERS_CHANNEL_INFO_AT_B);
  s.currentSlot = slot;
  s.slotFlag = B(n, PERS_CHANNEL_INFO_AT_H) & 1;
  s.slotFlagB = (B(n, PERS_CHANNEL_INFO_AT_H) & 2) == 0 ? 1 : 0;
  s.settingWord = W(n, PERS_CHANNEL_INFO_AT_PROVIDER);
  s.slotByte3 = B(n, PERS_CHANNEL_INFO_AT_LOG);
}

void On1C84(const Note& n) {
  HeadState& s = *n.s;
  s.radioShort = H(n, PERS_CHANNEL_STATUS_AT_CHANNEL);
  s.radioMode = W(n, PERS_CHANNEL_STATUS_AT_MODE);
  s.featureMask = W(n, PERS_CHANNEL_STATUS_AT_STATUS);
  s.radioWord = W(n, PERS_CHANNEL_STATUS_AT_C);
  s.callKindByte = B(n, PERS_CHANNEL_STATUS_AT_SIMPLEX);
  ControlHead* h = mmi_HeadRecord(n.slot);
  if (s.radioMode != 2) {
    h->kind = 0;
  } else if (mmi_StartKind() == 2) {
    h->kind = 2;
  }
  if (h->kind != 2 && s.call.callActive == 0) s.operatingBusy = 0;
}

void On1C86(const Note& n) {
  HeadState& s = *n.s;
  const uint32_t slot = W(n, 12);
  if (!SlotIndex(n, slot)) return;
  const uint32_t state = W(n, 20);
  switch (state) {
    case 1:
    case 2:
      s.lineIdle[slot] = state == 1 ? 0 : 1;
      break;
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
      s.slotState[slot] = state;
      if (g_mod.listener != nullptr) LineNotify(s, slot);
      break;
    case 7:
    case 8:
      s.lineFlag[slot] = state == 7 ? 1 : 0;
      break;
    default:
      break;
  }
}

void On1C94(const Note& n) {
  const uint32_t v = W(n, 16);
  if (v == 2) n.s->status94 = 1;
  if (v <= 1) n.s->status94 = 0;
}

void On1C9D(const Note& n) {
  n.s->dioPin = W(n, 12);
  n.s->dioLevel = B(n, 16);
}

void On1C9E(const Note& n) {
  const uint32_t kind = W(n, 12);
  if (kind == 13) n.s->option13 = B(n, 16);
  if (kind == 16) n.s->option16 = B(n, 16);
}

void On1CA8(const Note& n) { n.s->call.callFlagA = B(n, 12); }

void On1CAA(const Note& n) {
  HeadCall& c = n.s->call;
  const uint32_t a = W(n, 16);
  const uint32_t b = W(n, 20);
  if (a > 1) {
    log_Error(MMI_LOG_CALL_END_KIND, HAL_HERE(), a, 0);
    return;
  }
  if ((a == 0 && b == 0) || (a == 1 && b == 1 && W(n, 24) != 12)) {
    c.callActive = 0;
    c.callFlagB = 0;
    c.callByte = 0;
    c.callKind = 0;
    c.callDisplayState = 3;
  }
}

void On1CAB(const Note& n) {
  HeadState& s = *n.s;
  HeadCall& c = s.call;
  c.callActive = 1;
  c.callKind = H(n, 12);
  c.callWord0 = W(n, 20);
  c.callWord1 = W(n, 24);
  c.callParty = B(n, 28);
  c.callPartyKind = W(n, 16);
  c.callDisplayState = 3;
  c.callFlagB = B(n, 388);
  c.callShort = H(n, 348);
  c.callFlagA = B(n, 296);
  c.callByte = B(n, 389);
  c.callShort3 = H(n, 392);
  c.callShort2 = 0;
  c.calleeValue = 0;
  Text(n, 301, c.callerName, sizeof c.callerName, sizeof c.callerName - 1);
  c.calleeAlias[0] = '\0';
  c.groupText[0] = '\0';
  char text[sizeof s.aliasText];
  Text(n, 301, text, sizeof text, sizeof text - 1);
  mmi_HeadSetAlias(n.slot, H(n, 350), text);
  static constexpr uint32_t kAliasAt[] = {85, 85, 173, 261};
  static constexpr uint32_t kValueAt[] = {80, 80, 168, 256};
  if (c.callPartyKind <= 3) {
    TextLogged(n, kAliasAt[c.callPartyKind], c.callerAlias, sizeof c.callerAlias, kCallerAliasMax);
    c.callerValue = W(n, kValueAt[c.callPartyKind]);
  }
}

void On1CAE(const Note& n) {
  HeadCall& c = n.s->call;
  switch (W(n, 12)) {
    case 0:
    case 3:
      c.callDisplayState = 3;
      c.calleeAlias[0] = '\0';
      c.calleeValue = 0;
      c.callShort2 = 0;
      c.groupText[0] = '\0';
      break;
    case 1:
      TextLogged(n, 69, c.calleeAlias, sizeof c.calleeAlias, kCalleeAliasMax);
      c.calleeValue = W(n, 64);
      c.callShort2 = H(n, 152);
      c.callDisplayState = W(n, 192);
      Text(n, 157, c.groupText, sizeof c.groupText, sizeof c.groupText - 1);
      break;
    case 2:
      TextLogged(n, 69, c.callerAlias, sizeof c.callerAlias, kCalleeAliasMax);
      c.callerValue = W(n, 64);
      c.callDisplayState = W(n, 192);
      break;
    case 5:
      c.callShort3 = H(n, 200);
      break;
    default:
      break;
  }
}

void On1CBA(const Note& n) {
  HeadState& s = *n.s;
  s.infoByte0 = B(n, 12);
  s.infoWord3 = W(n, 16);
  s.infoWord4 = W(n, 20);
  s.infoByte3 = B(n, 24);
  s.infoWord5 = W(n, 28);
  s.infoByte1 = B(n, 32);
  s.infoByte4 = B(n, 33);
}

void On1CBB(const Note& n) {
  HeadState& s = *n.s;
  s.infoWord1 = W(n, 32);
  s.infoWord2 = W(n, 36);
  s.infoWord0 = W(n, 40);
  s.infoShort = H(n, 44);
}

// The service mask is the u32 the PERS task builds; its bits 1, 4 and 5 sit
// in the word's last byte.
void On1CCE(const Note& n) {
  const uint32_t bits = W(n, PERS_SERVICE_MASK_AT_MASK);
  if ((bits & 0x02) != 0) n.s->flagBit1 = 1;
  n.s->infoByte2 = (bits >> 4) & 1;
  n.s->flagBit5 = (bits >> 5) & 1;
}

void On1CD2(const Note& n) {
  if (W(n, 12) != 3) return;
  if (n.kind > 2) {
    log_Error(MMI_LOG_HEAD_KIND_FIELD, HAL_HERE(), n.m->id, n.kind);
    return;
  }
  n.s->lockState = B(n, 16);
}

void On1CFA(const Note& n) {
  const uint32_t v = W(n, LOC_VIEW_STATE_AT_MODE);
  if (v == 0) n.s->presence = 1;
  if (v >= 1 && v <= 3) n.s->presence = 0;
}

void On1D07(const Note& n) {
  n.s->headByte0 = B(n, 12);
  n.s->headByte1 = B(n, 13);
}

void On1D47(const Note& n) {
  HeadState& s = *n.s;
  s.timeOffsetKind = B(n, 12);
  s.timeOffsetPresent = B(n, 13);
  if (s.timeOffsetPresent != 0) {
    Text(n, 15, s.timeZoneName, sizeof s.timeZoneName, sizeof s.timeZoneName - 1);
    s.timeOffsetMinutes = H(n, 30);
  } else {
    s.timeZoneName[0] = '\0';
    s.timeOffsetMinutes = 0;
  }
}

void On1D4B(const Note& n) {
  HeadState& s = *n.s;
  s.nameByte0 = B(n, 13);
  s.nameByte1 = B(n, 14);
  Text(n, 16, s.headName, sizeof s.headName, sizeof s.headName - 1);
}

void On1D5F(const Note& n) {
  HeadState& s = *n.s;
  const uint32_t type = W(n, 12);
  if (type == 3) s.lineValue = W(n, 24);
  if (type == 6 || type == 7) {
    s.lineType6 = type == 6 ? 1 : 0;
    s.lineValue = W(n, 24);
    return;
  }
  const uint32_t slot = W(n, 20);
  if (!SlotIndex(n, slot)) return;
  HeadLineSlot& l = s.lineSlots[slot];
  l.value = W(n, 80);
  Text(n, 28, l.text, sizeof l.text, sizeof l.text - 1);
  sys_StrlCpy(l.copy, l.text, sizeof l.copy);
  l.flag = type != 2 ? 1 : 0;
  if (g_mod.listener != nullptr) LineNotify(s, slot);
}

struct Row {
  uint16_t id;
  uint16_t need;  // the bytes the row reads
  void (*apply)(const Note&);
};

constexpr Row kRows[] = {
    {0x1C0B, 24, On1C0B},  {0x1C14, 12, On1C14},  {0x1C18, 177, On1C18}, {0x1C46, 144, On1C46},
    {0x1C5C, 24, On1C5C},  {0x1C65, 16, On1C65},  {0x1C6A, 24, On1C6A},  {0x1C70, 28, On1C70},
    {0x1C72, 21, On1C72},  {0x1C7A, PERS_ACTION_LABEL_BYTES, On1C7A}, {0x1C7F, 109, On1C7F}, {0x1C80, 28, On1C80},
    {0x1C81, 68, On1C81},  {0x1C82, 127, On1C82}, {0x1C83, 45, On1C83},  {0x1C84, 30, On1C84},
    {0x1C86, 24, On1C86},  {0x1C94, 20, On1C94},  {0x1C9D, 17, On1C9D},  {0x1C9E, 17, On1C9E},
    {0x1CA8, 13, On1CA8},  {0x1CAA, 28, On1CAA},  {0x1CAB, 394, On1CAB}, {0x1CAE, 202, On1CAE},
    {0x1CBA, 34, On1CBA},  {0x1CBB, 46, On1CBB},  {0x1CCE, PERS_SERVICE_MASK_BYTES, On1CCE},  {0x1CD2, 17, On1CD2},
    {0x1CFA, 16, On1CFA},  {0x1D07, 14, On1D07},  {0x1D47, 32, On1D47},
    {0x1D4B, 16, On1D4B},  {0x1D5F, 84, On1D5F},
};

constexpr bool RowsSorted() {
  for (size_t i = 1; i < sizeof kRows / sizeof kRows[0]; i++)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
static_assert(RowsSorted(), "one row per id, ascending");

const Row* FindRow(uint16_t id) {
  for (const Row& r : kRows)
    if (r.id == id) return &r;
  return nullptr;
}

// The record of a slot with its head's kind; null when none.
HeadState* Record(uint8_t slot, uint32_t* kind = nullptr) {
  if (slot >= MMI_HEAD_SLOTS || !mmi_HeadPresent(slot)) return nullptr;
  const ControlHead* h = mmi_HeadRecord(slot);
  if (h == nullptr) return nullptr;
  if (kind != nullptr) *kind = h->kind;
  return h->state;
}

// The record of a kind-0 or kind-2 head; null otherwise.
HeadState* CallRecord(uint8_t slot) {
  uint32_t kind = 0;
  HeadState* s = Record(slot, &kind);
  return s != nullptr && KindZeroOrTwo(kind) ? s : nullptr;
}

template <typename Fn>
bool AnyHead(Fn fn) {
  for (uint8_t i = 0; i < mmi_HeadCount() && i < MMI_HEAD_SLOTS; i++) {
    if (const HeadState* s = Record(i)) {
      if (fn(*s)) return true;
    }
  }
  return false;
}

void CopyOut(char* out, uint32_t size, const char* text) {
  if (size != 0) sys_StrlCpy(out, text, size);
}

// ---- Head switch re-apply

// The indication each re-apply step raises again: the one its status
// category's set code raises (0x1C5C), the lock indication for lockState.
// The once-only hint (31) and setting kind 46 name no indication of their
// own, so their steps raise nothing.
struct ReapplyRow {
  uint32_t which;
  uint32_t indication;
};
constexpr ReapplyRow kReapply[] = {{0, 124}, {1, 49}, {2, 51}, {4, 119}, {9, 86}, {11, 43}, {12, 37}, {30, 7}};
static_assert(sizeof kReapply / sizeof kReapply[0] == 8, "re-apply steps with an indication");

// One step: its indication on, with the inverted flag as the argument.
void ReapplyStep(uint32_t which, uint32_t off, uint8_t) {
  for (const ReapplyRow& r : kReapply) {
    if (r.which == which) mmi_IndicationEvent(1, r.indication, off);
  }
}

}  // namespace

// ---- Creation --------------------------------------------------------------------

HeadState* mmi_HeadStateCreate() {
  auto* s = static_cast<HeadState*>(sys_Malloc(sizeof(HeadState)));
  std::memset(static_cast<void*>(s), 0, sizeof(HeadState));
  s->displayPhase = 2;
  s->slotFlagB = 1;
  s->call.callDisplayState = 3;
  TextId(MMI_CALLER_ALIAS_DEFAULT_TEXT, s->call.callerAlias, sizeof s->call.callerAlias);
  TextId(MMI_CALLEE_ALIAS_DEFAULT_TEXT, s->call.calleeAlias, sizeof s->call.calleeAlias);
  s->optionIndex = 255;
  s->operatingState = 1;
  s->settingMode = 2;
  s->channelEntry = kNoEntry;
  for (int16_t& level : s->signalRing) level = MMI_SIGNAL_FLOOR;
  s->signalShown = MMI_SIGNAL_FLOOR;
  s->selection = mmi_SelectionBlockNew();
  return s;
}

void mmi_HeadStateInit() { g_mod = Module{}; }

HeadState* mmi_HeadStateOf(uint8_t slot) { return Record(slot); }
HeadState* mmi_HeadStateCurrent() { return Record(mmi_CurrentHeadIndex()); }

SelectionBlock* mmi_HeadSelectionBlock() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr ? s->selection : nullptr;
}

// ---- Dispatch ----------------------------------------------------------------------

void mmi_HeadStateDispatch(const TaskMessage* m) {
  const Row* row = FindRow(m->id);
  if (row == nullptr || m->size < 12) return;
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  uint8_t slot = 0;
  if (!mmi_HeadIndexForNode(p[10], &slot)) return;
  uint32_t kind = 0;
  HeadState* s = Record(slot, &kind);
  if (s == nullptr) return;
  if (m->size < row->need) {
    log_Error(MMI_LOG_HEAD_STATE_SHORT, HAL_HERE(), m->id, m->size);
    return;
  }
  row->apply(Note{m, p, m->size, slot, s, kind});
  g_mod.applied++;
}

uint32_t mmi_HeadStateApplied() { return g_mod.applied; }

// ---- Getters ------------------------------------------------------------------------

uint32_t mmi_HeadRadioMode(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->radioMode : 0;
}

bool mmi_HeadRadioModeIs2(uint8_t slot) { return mmi_HeadRadioMode(slot) == 2; }

bool mmi_HeadFeature(uint8_t slot, uint32_t mask) {
  const HeadState* s = Record(slot);
  if (s == nullptr || (s->featureMask & mask) == 0) return false;
  return (mask & kFeatureFlagBits) == 0 || s->flagBit1 != 0;
}

bool mmi_HeadFeature4000(uint8_t slot) { return mmi_HeadFeature(slot, 0x4000); }
bool mmi_HeadFeature2000(uint8_t slot) { return mmi_HeadFeature(slot, 0x2000); }
bool mmi_HeadFeature10000(uint8_t slot) { return mmi_HeadFeature(slot, 0x10000); }
bool mmi_HeadFeature20000(uint8_t slot) { return mmi_HeadFeature(slot, 0x20000); }
bool mmi_HeadFeatureCurrent() { return mmi_HeadFeature(mmi_CurrentHeadIndex(), 0x100); }
bool mmi_ChannelHasCapability(uint32_t mask) { return mmi_HeadFeature(mmi_CurrentHeadIndex(), mask); }
uint32_t mmi_HeadRadioMode() { return mmi_HeadRadioMode(mmi_CurrentHeadIndex()); }
bool mmi_HeadFeature(uint32_t mask) { return mmi_HeadFeature(mmi_CurrentHeadIndex(), mask); }
bool mmi_HeadEventActive() { return mmi_HeadEventActive(mmi_CurrentHeadIndex()); }
bool mmi_HeadCurrentSlotIs5() { return mmi_HeadCurrentSlotKind(mmi_CurrentHeadIndex()) == 5; }
bool mmi_HeadStatus1D07() {
  const HeadState* s = Record(mmi_CurrentHeadIndex());
  return s != nullptr && s->headByte0 != 0;
}
uint32_t mmi_HeadTimeOffsetKind() {
  const HeadState* s = Record(mmi_CurrentHeadIndex());
  return s != nullptr ? s->timeOffsetKind : 0;
}

uint32_t mmi_HeadLinkQuality(uint8_t slot) {
  if (!AnyHead([](const HeadState&) { return true; })) return MMI_LINK_QUALITY_NONE;
  const HeadState* s = Record(slot);
  return s != nullptr ? s->linkQuality : 0;
}

bool mmi_HeadLinkUsable(uint8_t slot) {
  const uint32_t q = mmi_HeadLinkQuality(slot);
  return q != 0 && q != 1 && q != MMI_LINK_QUALITY_NONE;
}

bool mmi_HeadLightFlag(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->externalFlag1 != 0;
}

bool mmi_HeadEventActive(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->eventActive != 0;
}

uint8_t mmi_HeadEventFlags(uint8_t slot) {
  const HeadState* s = Record(slot);
  if (s == nullptr || s->eventActive == 0) return 1;
  return s->eventFlags & 1;
}

bool mmi_AnyHeadEventActive() {
  return AnyHead([](const HeadState& s) { return s.eventActive != 0 && s.option4 == 0; });
}

uint8_t mmi_AnyHeadEventCode() {
  uint8_t code = 0;
  (void)AnyHead([&code](const HeadState& s) {
    if (s.eventActive == 0 || s.eventCode == 0 || s.option4 != 0) return false;
    code = s.eventCode;
    return true;
  });
  return code;
}

uint8_t mmi_HeadOption4(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->option4 : 0;
}

uint8_t mmi_HeadStatusByte(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->lockState : 0;
}

bool mmi_HeadMeasureFlag(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->currentSlot == 0;
}

bool mmi_HeadSlot2Alert(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->status11 != 0;
}

bool mmi_HeadSlot8Capable(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->status12 != 0;
}

uint32_t mmi_HeadSlot8Level(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->infoWord0 : 0;
}

uint16_t mmi_HeadSlot8Id(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->infoShort : 0;
}

uint32_t mmi_HeadSlot8SubMode(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->radioWord : 0;
}

uint32_t mmi_HeadNumber208(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->personality[3] : 0;
}

bool mmi_HeadNamePresent(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->headName[0] != '\0';
}

void mmi_HeadNameCopy(uint8_t slot, char* out, uint32_t size) {
  const HeadState* s = Record(slot);
  CopyOut(out, size, s != nullptr ? s->headName : "");
}

bool mmi_HeadNameNumber(uint8_t slot, uint32_t* out) {
  const HeadState* s = Record(slot);
  *out = 0;
  if (s == nullptr || s->slotText[0] == '\0') return false;
  uint32_t n = 0;
  for (uint32_t i = 0; i < sizeof s->slotText && s->slotText[i] >= '0' && s->slotText[i] <= '9'; i++) {
    if (n > (UINT32_MAX - 9) / 10) break;  // a longer number keeps its first digits
    n = n * 10 + static_cast<uint32_t>(s->slotText[i] - '0');
  }
  *out = n;
  return true;
}

bool mmi_HeadAliasText(uint8_t slot, char* out, uint32_t size) {
  const HeadState* s = Record(slot);
  CopyOut(out, size, s != nullptr ? s->aliasText : "");
  return s != nullptr && s->aliasText[0] != '\0';
}

bool mmi_HeadSlot11Hidden(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->slotWord != 0;
}

bool mmi_HeadLineActive(uint8_t slot) {
  const HeadState* s = Record(slot);
  if (s == nullptr) return false;
  for (uint32_t line = 0; line < MMI_LEVEL_SLOTS; ++line) {
    if (SlotActive(*s, line)) return true;
  }
  return false;
}

uint32_t mmi_HeadSlot11Mode(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->operatingState : 0;
}

uint8_t mmi_HeadSlot11Flag(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->settingByte : 0;
}

uint16_t mmi_HeadSlotShort(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->slotShort : 0;
}

void mmi_HeadSetSlotShort(uint8_t slot, uint16_t value) {
  if (HeadState* s = Record(slot)) s->slotShort = value;
}

void mmi_HeadSetLinkQuality(uint8_t slot, uint32_t value) {
  if (HeadState* s = Record(slot)) s->linkQuality = value;
}

bool mmi_HeadMode1C70Is2(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->mode1C70 == 2;  // no head: not in mode 2
}

bool mmi_HeadSlot16FlagA(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->status21Seen != 0;
}

bool mmi_HeadSlot16FlagB(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->status21 != 0;
}

bool mmi_HeadSlot17Active(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->callType12 != 0;
}

bool mmi_HeadSlot17Select(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->callType14 != 0;
}

bool mmi_HeadSlot14LinkUp(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->callKindByte != 0;
}

bool mmi_HeadTimeOffsetPresent(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->timeOffsetKind != 0 && (s->timeOffsetPresent & 1) != 0;
}

uint16_t mmi_HeadTimeOffset(uint8_t slot) {
  const HeadState* s = Record(slot);
  return mmi_HeadTimeOffsetPresent(slot) ? s->timeOffsetMinutes : 0;
}

bool mmi_CurrentTimeOffsetKind() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr && s->timeOffsetKind != 0;
}

bool mmi_CurrentTimeOffsetKindAbove1() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr && s->timeOffsetKind > 1;
}

uint8_t mmi_SettingKind40Get(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->status2 : 0;
}

bool mmi_HeadOptionPresent() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr && s->optionIndex != 255;
}

bool mmi_HeadOptionIsBasic(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && (s->optionIndex == 0 || s->optionIndex == 1 || s->optionIndex == 44);
}

uint32_t mmi_HeadCurrentSlotKind(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->currentSlot < MMI_LEVEL_SLOTS ? s->levelSlots[s->currentSlot].slotKind : 0;
}

uint32_t mmi_HeadSlotStateClass(uint8_t slot) {
  const HeadState* s = Record(slot);
  if (s == nullptr || s->currentSlot >= MMI_LEVEL_SLOTS) return 1;
  switch (s->slotState[s->currentSlot]) {
    case 3: return 0;
    case 5: return 2;
    default: return 1;
  }
}

bool mmi_HeadAnimHeld(uint8_t) { return false; }

bool mmi_SettingKind23Get() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr && s->slotByte2 != 0 && s->persFlag2 != 0;
}

uint32_t mmi_SettingKind43Get(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr ? s->settingMode : 0;
}

bool mmi_HeadPendingFlag(uint8_t slot) {
  const HeadState* s = Record(slot);
  if (s == nullptr || !db_IsInstanceOpen(kSettingsInstance)) return false;
  const uint32_t option = db_ReadField(nullptr, MMI_FIELD_PENDING_OPTION, 0, 0, 8, 0, 0) & ~2u;
  return option == 1 && s->pendingFlag != 0;
}

bool mmi_HeadCallActive(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr && s->call.callActive != 0;
}

bool mmi_HeadCallShown(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr && s->call.callActive != 0 && s->call.callByte != 0;
}

bool mmi_HeadCallTexts(uint8_t slot, char* text, uint32_t size, uint32_t* value) {
  const HeadState* s = CallRecord(slot);
  if (s == nullptr || s->call.callActive == 0) return false;
  const HeadCall& c = s->call;
  const bool caller = c.callPartyKind == 1 || c.callDisplayState == 3;
  CopyOut(text, size, caller ? c.callerAlias : c.calleeAlias);
  if (value != nullptr) *value = caller ? c.callerValue : c.calleeValue;
  return true;
}

uint32_t mmi_HeadCallDisplayState(uint8_t slot) {
  uint32_t kind = 0;
  const HeadState* s = Record(slot, &kind);
  if (s == nullptr) return 0;
  if (kind == 1) return 3;
  return KindZeroOrTwo(kind) ? s->call.callDisplayState : 0;
}

uint8_t mmi_HeadCallFlagA(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr ? s->call.callFlagA : 0;
}

bool mmi_HeadCallName(uint8_t slot, char* out, uint32_t size) {
  const HeadState* s = CallRecord(slot);
  if (s == nullptr) return false;
  CopyOut(out, size, s->call.callDisplayState == 3 ? s->call.callerName : s->call.groupText);
  return true;
}

uint32_t mmi_HeadCallKind(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr ? s->call.callWord0 : 0;
}

uint32_t mmi_SettingKind11Arg(uint32_t head) {
  const HeadState* s = head < MMI_HEAD_SLOTS ? CallRecord(static_cast<uint8_t>(head)) : nullptr;
  return s != nullptr ? s->call.callKind : 0;
}

uint32_t mmi_HeadCallClass(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr ? s->call.callWord1 : 0;
}

bool mmi_HeadTalkgroup(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr && s->talkgroupShown != 0;
}

uint16_t mmi_HeadSlot9Code(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr && s->talkgroupShown != 0 ? s->talkgroupShort : 0;
}

uint16_t mmi_HeadSlot9CodeA(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr ? s->call.callShort2 : 0;
}

uint16_t mmi_HeadSlot9CodeB(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr ? s->call.callShort : 0;
}

uint16_t mmi_HeadSlot8AltId(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr ? s->call.callShort3 : 0;
}

uint32_t mmi_HeadSlot8Mode(uint8_t slot) {
  const HeadState* s = CallRecord(slot);
  return s != nullptr ? s->call.callDisplayState : 0;
}

bool mmi_Slot9SourceSelect() {
  const uint8_t head = mmi_CurrentHeadIndex();
  return mmi_HeadCallActive(head) && mmi_HeadSlot8Mode(head) != 3;
}

bool mmi_HeadSlot9CodeFallback(uint8_t slot, uint16_t* out) {
  const HeadState* s = CallRecord(slot);
  if (s == nullptr || s->aliasTextId == 0) return false;
  *out = s->aliasTextId;
  return true;
}

bool mmi_HeadSlot11Shown(uint8_t slot) {
  const HeadState* s = Record(slot);
  return s != nullptr && s->setupByte != 0;
}

uint8_t mmi_HeadIconFilter() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr ? s->optionIndex : 255;
}

bool mmi_HeadKind1CallActive(uint8_t slot) { return mmi_HeadKind(slot) == 1 && mmi_CallActive(); }

void mmi_HeadSignalReport(uint8_t slot, int16_t* level, char* name, uint32_t size, uint16_t* quality,
                          uint8_t* qualityMode) {
  HeadState* s = Record(slot);
  if (s == nullptr || s->currentSlot >= MMI_LEVEL_SLOTS) {
    if (level != nullptr) *level = MMI_SIGNAL_FLOOR;
    if (size != 0) name[0] = '\0';
    return;
  }
  const HeadLevelSlot& l = s->levelSlots[s->currentSlot];
  const int16_t now = l.level;
  bool show = true;
  if (s->call.callActive != 0) {
    for (const int16_t stored : s->signalRing) show = show && now >= stored - 10;
  }
  s->signalRing[s->signalIndex] = now;
  s->signalIndex = static_cast<uint8_t>((s->signalIndex + 1) % MMI_SIGNAL_RING);
  if (show) s->signalShown = now;
  if (level != nullptr) *level = s->signalShown;
  if (size != 0) {
    if (l.name[0] != '\0') {
      sys_StrlCpy(name, l.name, size);
    } else {
      TextId(MMI_SIGNAL_NAME_DEFAULT_TEXT, name, size);
    }
  }
  if (quality != nullptr) *quality = l.quality;
  if (qualityMode != nullptr) *qualityMode = l.qualityMode;
}

// ---- Setters ------------------------------------------------------------------------

void mmi_HeadSetDisplayPhase(uint8_t slot, uint32_t phase) {
  if (HeadState* s = Record(slot)) s->displayPhase = phase;
}

void mmi_AllHeadsPhase2() {
  for (uint8_t i = 0; i < mmi_HeadCount() && i < MMI_HEAD_SLOTS; i++) mmi_HeadSetDisplayPhase(i, 2);
}

bool mmi_AllHeadsPhase4() {
  return !AnyHead([](const HeadState& s) { return s.displayPhase != 4; });
}

void mmi_HeadSetAlias(uint8_t slot, uint16_t textId, const char* text) {
  uint32_t kind = 0;
  HeadState* s = Record(slot, &kind);
  if (s == nullptr || !KindZeroOrTwo(kind)) return;
  s->previousAliasTextId = s->aliasTextId;
  s->aliasTextId = textId;
  sys_StrlCpy(s->aliasText, text, sizeof s->aliasText);
}

void mmi_HeadSettingModeSet(uint8_t slot, uint32_t value) {
  if (value > 2) log_Error(MMI_LOG_SETTING_MODE, HAL_HERE(), value, 0);
  if (HeadState* s = Record(slot)) s->settingMode = value;
}

void mmi_HeadRememberedSet(uint8_t slot, uint32_t value, uint8_t flag) {
  if (HeadState* s = Record(slot)) {
    s->rememberedValue = value;
    s->rememberedFlag = flag;
  }
}

void mmi_HeadPendingSet(uint8_t slot, uint32_t value, uint8_t flag) {
  if (HeadState* s = Record(slot)) {
    s->pendingValue = value;
    s->pendingFlag = flag;
  }
}

void mmi_HeadOptionSet(uint8_t slot, uint8_t index, const char* text, uint32_t value) {
  if (HeadState* s = Record(slot)) {
    s->optionIndex = index;
    sys_StrlCpy(s->optionText, text, sizeof s->optionText);
    s->optionValue = value;
  }
}

void mmi_HeadScratchReset(uint8_t slot) {
  if (HeadState* s = Record(slot)) {
    s->scratchFirst = 0;
    s->scratchWord = 0;
    s->scratchText[0] = '\0';
    s->scratchText2[0] = '\0';
  }
}

void mmi_LineListenerSet(MmiLineListener listener) {
  g_mod.listener = listener;
  if (listener == nullptr) return;
  if (HeadState* s = mmi_HeadStateCurrent()) {
    for (uint32_t i = 0; i < MMI_LEVEL_SLOTS; i++) LineNotify(*s, i);
  }
}

// ---- Once-only hints ------------------------------------------------------------------

bool mmi_HintPending(uint32_t hint) {
  if (!HintsEnabled() || hint >= MMI_ONCE_FLAGS) return true;
  const HeadState* s = mmi_HeadStateCurrent();
  return s == nullptr || s->onceFlags[hint] == 0;
}

void mmi_HintsTestSet(bool on) {
  g_mod.hintsRead = 1;
  g_mod.hintsOn = on ? 1 : 0;
}

void mmi_HintShown(uint32_t hint) {
  if (!HintsEnabled() || hint >= MMI_ONCE_FLAGS) return;
  if (HeadState* s = mmi_HeadStateCurrent()) s->onceFlags[hint] = 1;
}

// ---- Head switch -----------------------------------------------------------------------

void mmi_HeadReapply(const HeadState* state, uint32_t flag, uint32_t, uint8_t node) {
  if (state == nullptr) return;
  const HeadState& s = *state;
  const uint32_t off = flag != 0 ? 0 : 1;
  if (s.slotFlag != 0) mmi_SecureIndicationOn(off);
  // The event needs no re-raising: the status bar draws it from the record's
  // eventActive and eventCode.
  if (s.status11 != 0) ReapplyStep(11, off, node);
  if (s.status12 != 0) ReapplyStep(12, off, node);
  ui_StatusIconUpdate(1);
  if (mmi_SettingKind46Get()) ReapplyStep(46, off, node);
  if (s.presence != 0 || mmi_PowerStateIdle()) mmi_IndicatorOn(12, node);
  if (s.status2 != 0) ReapplyStep(2, off, node);
  mmi_HoldSet(s.option7 != 0, 1);
  if (s.status1 != 0) ReapplyStep(1, off, node);
  if (s.status4 != 0) ReapplyStep(4, off, node);
  if (s.lockState != 0) ReapplyStep(30, off, node);
  if (s.currentSlot < MMI_LEVEL_SLOTS && s.lineIdle[s.currentSlot] != 0 && mmi_HintPending(0)) {
    ReapplyStep(31, off, node);
    mmi_HintShown(0);
  }
  if (s.status0 != 0) ReapplyStep(0, off, node);
  if (s.mode1C6A == 1 || s.mode1C6A == 2) mmi_LightModeChange(s.mode1C6A);
  if (s.status9 != 0) ReapplyStep(9, off, node);
  ui_StatusSlot5Show(0);
  mmi_PostPersRequest1CBF();
  mmi_IndicationEvent(s.option13, 113, 1);
  mmi_IndicationEvent(s.option16, 116, 1);
  if (s.dioPin != 0) mmi_DioRedrive(s.dioPin, s.dioLevel);
  ui_HomeNoticeFlagSet(0);
}

void mmi_HeadSwitchReapply(uint8_t slot) {
  uint32_t kind = 0;
  const HeadState* s = Record(slot, &kind);
  if (s == nullptr) return;
  const uint8_t node = mmi_HeadNodeId(slot);
  const uint32_t lineIdle = s->currentSlot < MMI_LEVEL_SLOTS ? s->lineIdle[s->currentSlot] : 0;
  switch (kind) {
    case 0:
      mmi_HeadReapply(s, 1, 0, node);
      mmi_TimedAlertStop();
      ui_HomeTextsSet(s->status1, s->status4, s->lockState, lineIdle, s->call.callDisplayState == 1 ? 1 : 0,
                      s->call.callDisplayState == 2 ? 1 : 0, s->call.callFlagB, s->channelFlag2);
      mmi_CallDisplayShow(1, node);
      ui_HomeCallTextDirect(s->talkgroupShown, s->talkgroupKey, s->talkgroupText, s->talkgroupText2);
      ui_StatusIconUpdate(7);
      break;
    case 1:
    case 2:
      mmi_HeadReapply(s, 1, 0, node);
      if (kind == 1) mmi_TimedAlertStop();
      ui_HomeTextsSet(s->status1, s->status4, s->lockState, lineIdle, 0, 0, 0, 0);
      if (kind == 1) ui_StatusIconUpdate(1);
      break;
    default:
      break;
  }
}

// ---- The engine's names -------------------------------------------------------------

bool mmi_HeadFlagB() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr && s->slotFlagB != 0;
}

uint8_t mmi_HeadFirstStateByte() { return mmi_HeadEventActive(mmi_CurrentHeadIndex()) ? 1 : 0; }
uint32_t mmi_HeadModeWord() { return mmi_HeadRadioMode(mmi_CurrentHeadIndex()); }

uint32_t mmi_HeadDisplayModeWord() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr ? s->displayPhase : 0;
}

bool mmi_HeadLinked() {
  const uint32_t mode = mmi_HeadModeWord();
  return mode >= 1 && mode <= 3;
}

bool mmi_HeadClockOption() { return mmi_CurrentTimeOffsetKind(); }
bool mmi_HeadClockFlag() { return mmi_HeadTimeOffsetPresent(mmi_CurrentHeadIndex()); }

uint8_t mmi_HeadOption11() {
  uint8_t value = 0;
  (void)AnyHead([&value](const HeadState& s) {
    if (s.status11 == 0 || s.option4 != 0) return false;
    value = s.status11;
    return true;
  });
  return value;
}

void mmi_HeadFlagSet(uint32_t head, uint32_t on) {
  if (HeadState* s = Record(static_cast<uint8_t>(head))) s->externalFlag2 = on != 0 ? 1 : 0;
}

uint8_t mmi_HeadOption12() {
  const HeadState* s = mmi_HeadStateCurrent();
  return s != nullptr ? s->externalFlag2 : 0;
}

void mmi_HeadSetValueA(uint32_t head, uint32_t value) {
  if (HeadState* s = Record(static_cast<uint8_t>(head))) s->wordA = value;
}

void mmi_HeadSetValueB(uint32_t head, uint32_t value) {
  if (HeadState* s = Record(static_cast<uint8_t>(head))) s->wordB = value;
}

void mmi_HeadSetValueC(uint32_t head, uint32_t value) {
  if (HeadState* s = Record(static_cast<uint8_t>(head))) s->wordC = value;
}

uint32_t mmi_HeadEnableState() { return mmi_SettingKind43Get(mmi_CurrentHeadIndex()); }

void mmi_HeadEnableStateSet(uint32_t value) {
  if (value > 2) log_Error(MMI_LOG_ENABLE_STATE, HAL_HERE(), value, 0);
  if (HeadState* s = mmi_HeadStateCurrent()) s->settingMode = value;
}

uint16_t mmi_HeadChannelNumber(uint32_t head) {
  const HeadState* s = Record(static_cast<uint8_t>(head));
  return s != nullptr ? static_cast<uint16_t>(s->channelValue) : 0;
}

void mmi_HeadChannelName(uint32_t head, char* text, uint32_t size) {
  const HeadState* s = Record(static_cast<uint8_t>(head));
  CopyOut(text, size, s != nullptr ? s->channelText : "");
}

uint32_t mmi_HeadChannelState(uint32_t head) {
  const HeadState* s = Record(static_cast<uint8_t>(head));
  return s != nullptr ? s->channelFlag : 0;
}

bool mmi_HeadChannelIndex(uint32_t head, uint8_t* index) {
  const HeadState* s = head < MMI_HEAD_SLOTS ? Record(static_cast<uint8_t>(head)) : nullptr;
  if (s == nullptr || (s->channelFlag != 0 && s->channelFlag != 2) || s->channelEntry == kNoEntry) return false;
  // The entry comes from a notification: checked against the table before
  // its zone is read.
  if (!db_IsInstanceOpen(kChannelInstance) || !cfg_HasRecord(kFieldEntryZone, s->channelEntry)) return false;
  const uint16_t zone = cfg_GetEntryZoneId(s->channelEntry);
  if (zone == 0 || zone > 0x100) return false;
  *index = static_cast<uint8_t>(zone - 1);
  return true;
}

uint8_t mmi_HeadAltSelected() {
  uint32_t kind = 0;
  const HeadState* s = Record(mmi_CurrentHeadIndex(), &kind);
  return s != nullptr && KindZeroOrTwo(kind) ? s->altSelected : 0;
}

uint8_t mmi_HeadAltSelectionMode() {
  const uint8_t selected = mmi_HeadAltSelected();
  const HeadState* s = mmi_HeadStateCurrent();
  if (selected == 0 || s == nullptr || s->altHold != 0) return 0;
  if (s->altMode > kAltModeMax) SYS_FATAL(s->altMode, kAltModeMax);
  return s->altMode != 0 ? selected : 0;
}

uint16_t mmi_HeadAltChannelNumber(uint32_t head) {
  const HeadState* s = head < MMI_HEAD_SLOTS ? Record(static_cast<uint8_t>(head)) : nullptr;
  return s != nullptr ? s->altChannel : 0;
}

uint8_t mmi_HeadFeatureAllowed(uint32_t head) {
  const HeadState* s = head < MMI_HEAD_SLOTS ? Record(static_cast<uint8_t>(head)) : nullptr;
  return s != nullptr ? s->featureAllowed : 0;
}

bool mmi_OnceFlag0() { return mmi_HintPending(0); }
bool mmi_OnceFlag1() { return mmi_HintPending(1); }
bool mmi_OnceFlag2() { return mmi_HintPending(2); }
bool mmi_OnceFlag3() { return mmi_HintPending(3); }
void mmi_OnceFlag0Mark() { mmi_HintShown(0); }
void mmi_OnceFlag1Mark() { mmi_HintShown(1); }
void mmi_OnceFlag2Mark() { mmi_HintShown(2); }
void mmi_OnceFlag3Mark() { mmi_HintShown(3); }
bool mmi_OnceFlag4() { return mmi_HintPending(4); }
bool mmi_OnceFlag5() { return mmi_HintPending(5); }
void mmi_OnceFlag4Mark() { mmi_HintShown(4); }
void mmi_OnceFlag5Mark() { mmi_HintShown(5); }
