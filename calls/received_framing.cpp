#include "calls/received_framing.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/indications.h"
#include "calls/message_service.h"
#include "core/bitfield.h"
#include "core/charset.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/text.h"
#include "cp/network/selected_channel.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/identity_texts.h"
#include "trunking/isp_builders.h"
#include "ui/framework/format_text.h"

namespace {

// Message record offsets.
constexpr uint32_t kRecFrameKind = 12;
constexpr uint32_t kRecKind = 16;
constexpr uint32_t kRecChannel = 24;
constexpr uint32_t kRecNeedsAnswer = 32;
constexpr uint32_t kRecAddressType = 33;
constexpr uint32_t kRecSourceLength = 34;
constexpr uint32_t kRecTextLength = 37;
constexpr uint32_t kRecText = 38;
constexpr uint32_t kRecText2Length = 51;
constexpr uint32_t kRecText2 = 52;
constexpr uint32_t kRecSource = 68;
constexpr uint32_t kRecPresentation = 76;
constexpr uint32_t kTextRoom = 13;

// Frame head offsets.
constexpr uint32_t kSubClass = 8;
constexpr uint32_t kOptionFlags = 12;
constexpr uint32_t kFrameKind = 16;
constexpr uint32_t kPresentationCode = 24;
constexpr uint32_t kPresentationFlags = 28;
constexpr uint32_t kSlotWord = 32;
constexpr uint32_t kSlotResult = 36;
constexpr uint32_t kPriority = 38;
constexpr uint32_t kShowFlag = 41;
constexpr uint32_t kReceivedFlag = 42;
constexpr uint32_t kB2Identifier = CALL_FRAME_BLOCK2 + 0;
constexpr uint32_t kB2AddressType = CALL_FRAME_BLOCK2 + 48;
constexpr uint32_t kB2AddressText = CALL_FRAME_BLOCK2 + 52;
constexpr uint32_t kB2NetworkName = CALL_FRAME_BLOCK2 + 140;
constexpr uint32_t kB2ChannelId = CALL_FRAME_BLOCK2 + 176;
constexpr uint32_t kBlockName = 0;
constexpr uint32_t kBlockIdentifier = 52;
constexpr uint32_t kNameRoom = 46;  // the party name: a length byte and 45 characters

// Codeplug fields.
constexpr uint32_t kFieldChannelNetwork = 0x10518;
constexpr uint32_t kFieldShowFlag = 0x11567;
constexpr uint32_t kFieldOption64 = 0x1153C;
constexpr uint32_t kFieldNumberMode = 0x1153B;
constexpr uint32_t kFieldStatusList = 0x1153F;
constexpr uint32_t kFieldCodeName = 0x11D03;
constexpr uint32_t kFieldIdentifierFormat = 0x11D10;
constexpr uint32_t kFieldCallOptionKind = 0x13300;
constexpr uint32_t kFieldCallOptionPriority = 0x13301;
constexpr uint32_t kSubtypeStatus = 1;  // status networks: numbers arrive as tone symbol codes
constexpr uint32_t kFieldStatusKeyA = 0x11B00;
constexpr uint32_t kFieldStatusKeyB = 0x11B01;
constexpr uint32_t kFieldStatusNode = 0x11B02;
constexpr uint32_t kFieldNodeText = 0x14900;
constexpr uint32_t kStatusNameChars = 14;
constexpr uint32_t kIdentifierChars = 15;
constexpr uint32_t kCodeNameChars = 35;

constexpr uint8_t kServiceNode = 4;
constexpr uint8_t kServicePort = 2;

// The channel's network, CFG_NONE for an invalid channel.
uint16_t NetworkOf(uint16_t channel) {
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return CFG_NONE;
  return static_cast<uint16_t>(cfg_Read(kFieldChannelNetwork, channel, 16));
}

uint32_t NetworkField(uint16_t network, uint32_t id) {
  if (network == CFG_NONE || !cfg_HasRecord(id, network)) return 0;
  return cfg_Read(id, network, 32);
}

// The character set received texts of the network arrive in: the tone
// symbol codes of a status network's numbers (dial digits), else 7-bit text.
// No codeplug field names a network's encoding.
uint32_t TextEncoding(uint16_t network) {
  return network != CFG_NONE && cfg_GetNetworkSubtype(network) == kSubtypeStatus ? CHARSET_DIAL_DIGITS
                                                                                 : CHARSET_TEXT7;
}

// n received bytes as a display text (the current code page) of at most
// room - 1 characters: each byte converted from the network's set; a byte
// the set has no character for shows as 0x7F, and a dial digit terminator
// ends the text.
void EncodedText(uint16_t network, const uint8_t* text, uint32_t n, char* out, uint32_t room) {
  uint32_t written = 0;
  out[0] = '\0';
  if (n == 0) return;
  (void)sys_CharsetConvert(reinterpret_cast<uint8_t*>(out), &written, TextEncoding(network), CHARSET_CODE_PAGE, text,
                           n, room - 1);
  out[written < room ? written : room - 1] = '\0';
}

// A counted text of the record, its length clamped to the room, in the
// network's encoding.
void RecordText(uint16_t network, const uint8_t* r, uint32_t lengthAt, uint32_t textAt, char* out) {
  uint32_t n = r[lengthAt];
  if (n > kTextRoom) n = kTextRoom;
  EncodedText(network, r + textAt, n, out, kTextRoom + 1);
}

// The alias of a unit of the channel's network (its unit alias list, the
// network's own system): empty when it has none.
void UnitAlias(uint16_t channel, uint32_t unit, char* out, uint32_t room) {
  out[0] = '\0';
  if (!cfg_IsValidChannelIndex(channel, nullptr)) return;
  const Suid suid = {unit & 0xFFFFFF, 0, 0};
  uint8_t length = 0;
  if (!trk_FormatSuid(&suid, channel, room, out, &length, nullptr)) out[0] = '\0';
}

// The alias of a number text (decimal digits: a unit); empty for another text.
void NumberAlias(uint16_t channel, const char* number, char* out, uint32_t room) {
  out[0] = '\0';
  uint32_t unit = 0;
  const size_t n = std::strlen(number);
  if (n == 0 || n > 8 || sys_ParseDecimalN(static_cast<uint32_t>(n), number, &unit) == 0) return;
  UnitAlias(channel, unit, out, room);
}

// The source text: two characters at 35, continued at 38 (at most 15).
void SourceText(const uint8_t* r, char* out) {
  uint32_t n = r[kRecSourceLength];
  if (n > 2 + kTextRoom) n = 2 + kTextRoom;
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<char>(i < 2 ? r[35 + i] : r[kRecText + i - 2]);
  out[n] = '\0';
}

// The network code name (field 0x11D03 of the network's code entry).
void CodeName(uint16_t network, char* out, uint32_t room) {
  out[0] = '\0';
  if (network == CFG_NONE) return;
  const uint16_t entry = cfg_GetNetworkSubIndex(network);
  if (entry == CFG_NONE || !cfg_HasRecord(kFieldCodeName, entry)) return;
  const uint16_t n = db_ReadString(nullptr, kFieldCodeName, entry, static_cast<uint16_t>(room - 1), 0, out, 0);
  out[n] = '\0';
}

// The formatted source identifier: only for network sub-type 1.
void Identifier(uint16_t network, uint32_t source, uint32_t type, char* out) {
  out[0] = '\0';
  if (network == CFG_NONE || cfg_GetNetworkSubtype(network) != 1) return;
  const uint16_t entry = cfg_GetNetworkSubIndex(network);
  const uint32_t second =
      entry != CFG_NONE && cfg_HasRecord(kFieldIdentifierFormat, entry) && cfg_Read(kFieldIdentifierFormat, entry, 16) == 1;
  (void)ui_FormatIdentifier(second ? 1 : 0, entry, source, type, kIdentifierChars, out);
}

// The network's call-option record (the one the message service reads).
void CallOptions(uint16_t channel, uint32_t* kind, uint32_t* priority) {
  const uint16_t record = call_CallOptionRecord(channel);
  *kind = cfg_HasRecord(kFieldCallOptionKind, record) ? cfg_Read(kFieldCallOptionKind, record, 8) : 0;
  *priority = cfg_HasRecord(kFieldCallOptionPriority, record) ? cfg_Read(kFieldCallOptionPriority, record, 16) : 0;
}

void Raise(uint32_t kind, uint32_t code, uint32_t value, bool alertRule) {
  const IndicationRecord r{kind, code, value};
  if (alertRule) {
    call_PostIndication(&r, 0, 0);
  } else {
    call_PostIndicationNoAlert(&r, 0, 0);
  }
}

void PostedEnded(void* args) { call_RaiseMessageEnded(sys_ValueOf<uint8_t>(args)); }

// ---- Number report ----

struct NumberReport {
  uint8_t bytes[CALL_NUMBER_REPORT_BYTES];
};

void HexValue(uint32_t value, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint32_t i = 0; i < 4; ++i) out[i] = kHex[(value >> (12 - 4 * i)) & 0xF];
  out[4] = '\0';
}

// The status name of a number in the status-name list of the network (up to
// 14 characters); false when no record matches.
bool StatusName(uint16_t network, uint8_t number, char* out) {
  if (network == CFG_NONE) return false;
  const uint32_t list = NetworkField(network, kFieldStatusList);
  const uint16_t count = db_GetRecordCount(nullptr, kFieldStatusKeyA);
  for (uint16_t i = 0; i < count; ++i) {
    if (cfg_Read(kFieldStatusKeyA, i, 16) != list || cfg_Read(kFieldStatusKeyB, i, 16) != number) continue;
    const uint16_t node = static_cast<uint16_t>(cfg_Read(kFieldStatusNode, i, 16));
    if (!cfg_HasRecord(kFieldNodeText, node)) return false;
    const uint16_t n = db_ReadString(nullptr, kFieldNodeText, node, kStatusNameChars, 0, out, 0);
    out[n] = '\0';
    return true;
  }
  return false;
}

void ReportActivated(void* user, uint32_t) {
  const uint8_t* r = static_cast<const NumberReport*>(user)->bytes;
  (void)call_RequestActivityClose(CALL_CLOSE_REASON_NUMBER_REPORT);
  const uint16_t channel = static_cast<uint16_t>(sys_GetBe32(r));
  const uint16_t network = NetworkOf(channel);
  const uint32_t kind = sys_GetBe32(r + 4);
  const uint32_t value = sys_GetBe32(r + 8);
  const uint32_t mode = sys_GetBe32(r + 32);
  char number[kTextRoom + 1];
  EncodedText(network, r + 14, r[13] < kTextRoom ? r[13] : kTextRoom, number, sizeof number);
  CallPartyRecord a{}, c{};
  char text[kIdentifierChars + 1];
  if (kind == 4) {
    if (!StatusName(network, r[12], text)) HexValue(value, text);
    call_PartySetText(&a, CALL_PARTY_TEXT_A, text);
    HexValue(value, text);
    call_PartySetText(&c, CALL_PARTY_TEXT_B, text);
  } else {
    char alias[kNameRoom];
    NumberAlias(channel, number, alias, sizeof alias);
    call_PartySetText(&a, CALL_PARTY_TEXT_A, alias);
  }
  call_PartySetText(&a, CALL_PARTY_TEXT_B, number);
  Identifier(network, value, r[27], text);
  call_PartySetText(&c, CALL_PARTY_TEXT_A, text);
  CallReceivedRecords m{};
  m.a = 1;
  m.record_a = &a;
  m.record_c = &c;
  m.value384 = value;
  m.flag388 = mode == 1 ? 1 : 0;
  m.node = kServiceNode;
  m.port = kServicePort;
  m.type392 = kind == 4 ? 6 : 1;
  m.value396 = static_cast<uint16_t>(value);
  call_SendReceivedRecords(m);
}

const CallActivityOps kReportOps = {
    ReportActivated, nullptr, nullptr, nullptr, nullptr, [](void*) -> uint32_t { return 1; }, nullptr, nullptr,
};

void PushReport(void* args) {
  auto* report = static_cast<NumberReport*>(sys_Malloc(sizeof(NumberReport)));
  *report = sys_ValueOf<NumberReport>(args);
  (void)call_PushActivity(CFG_NONE, CALL_TYPE_NUMBER_REPORT, kServiceNode, kServicePort, report, &kReportOps);
}

// ---- Data reply ----

struct DataReply {
  uint8_t reply[CALL_REPLY_BYTES];
  uint8_t node;
  uint8_t port;
};

void SendDataReport(void* args) {
  const DataReply d = sys_ValueOf<DataReply>(args);
  CallPartyRecord record{};
  char text[kIdentifierChars + 1];
  (void)ui_FormatIdentifier(0, CFG_NONE, sys_GetBe32(d.reply + 4), d.reply[8], kIdentifierChars, text);
  call_PartySetText(&record, CALL_PARTY_TEXT_A, text);
  call_PartySetType(&record, d.reply[8]);
  // The reply came on the channel in use: its network's encoding.
  const uint32_t n = d.reply[9] < CALL_REPLY_BYTES - 10 ? d.reply[9] : CALL_REPLY_BYTES - 10;
  EncodedText(NetworkOf(cp_SelectedChannelGet()), d.reply + 10, n, text, sizeof text);
  call_PartySetText(&record, CALL_PARTY_TEXT_B, text);
  call_SendMessage1C1D(1, d.node, d.port);
  call_SendMessage1C1C(d.node, d.port, &record);
}

}  // namespace

uint16_t call_ReceivedPresentationFlags(uint32_t frameKind) {
  uint16_t f = 0;
  switch (frameKind) {
    case 2:
    case 9:
      f |= 0x11;
      break;
    case 3:
      f = static_cast<uint16_t>((f & ~0x0E) | 8);
      break;
    case 4:
    case 6:
    case 12:
      f |= 0x30;
      break;
    case 5:
      f = static_cast<uint16_t>((f & ~0x0E) | 2);
      break;
    case 7:
      f = static_cast<uint16_t>(((f | 0x11) & ~0x600) | 0x200);
      break;
    case 18:
      f = static_cast<uint16_t>((f & ~0x2E) | 0x28);
      break;
    default:
      break;
  }
  return f;
}

void call_FrameReceivedMessage(const uint8_t record[CALL_MESSAGE_RECORD_BYTES]) {
  const uint8_t* r = record;
  CallMessageFrame frame{};
  uint8_t claim = 0;
  if (!call_ClaimIndication(0, &claim)) log_Error(CALL_LOG_FRAME_CLAIM, HAL_HERE(), 0, 0);
  const uint32_t frameKind = sys_GetBe32(r + kRecFrameKind);
  const uint32_t recordKind = sys_GetBe32(r + kRecKind);
  const uint16_t channel = sys_GetBe16(r + kRecChannel);
  const uint16_t network = NetworkOf(channel);
  const uint32_t source = sys_GetBe32(r + kRecSource);
  const uint8_t presentation = r[kRecPresentation];
  call_FramePut32(&frame, kSubClass, 3);
  call_FramePut32(&frame, kFrameKind, frameKind);
  call_FramePut8(&frame, kSlotResult, claim);
  call_FramePut8(&frame, kReceivedFlag, presentation);
  call_FramePut16(&frame, kB2ChannelId, cfg_ChannelIndexToId(channel));
  call_FramePut16(&frame, kPresentationFlags, call_ReceivedPresentationFlags(frameKind));
  // Block 2: the source as received and formatted.
  char text[kCodeNameChars + 1];
  call_FramePut32(&frame, kB2AddressType, r[kRecAddressType]);
  SourceText(r, text);
  call_FrameSetText(&frame, kB2AddressText, 36, text);
  Identifier(network, source, r[kRecAddressType], text);
  call_FrameSetText(&frame, kB2Identifier, 16, text);
  // Block 0: the received text and the source's alias.
  RecordText(network, r, kRecTextLength, kRecText, text);
  call_FrameSetText(&frame, CALL_FRAME_BLOCK0 + kBlockIdentifier, 16, text);
  char alias[kNameRoom];
  UnitAlias(channel, source, alias, sizeof alias);
  call_FrameSetText(&frame, CALL_FRAME_BLOCK0 + kBlockName, kNameRoom, alias);
  // Option flags and priority.
  uint32_t options = 0;
  uint32_t priority = 0;
  bool shown = true;
  if (frameKind == 3 || frameKind == 18) {
    const uint8_t show = NetworkField(network, kFieldShowFlag) != 0 ? 1 : 0;
    call_FramePut8(&frame, kShowFlag, show);
    if (show != 0) {
      options = 32;
      priority = 1;
    }
  } else {
    uint32_t kind = 0;
    CallOptions(channel, &kind, &priority);
    options = kind == 1 ? 16 : kind == 2 ? 32 : 8;
    if (r[kRecNeedsAnswer] != 0 && presentation == 0) {
      priority = 0;
      shown = false;
    }
  }
  if (NetworkField(network, kFieldOption64) != 0) options += 64;
  const uint32_t code = recordKind == 4 && source >= 0xFFFEE0 && source <= 0xFFFEEF ? 7 : 0;
  call_FramePut32(&frame, kPresentationCode, code);
  if (recordKind != 4) {
    options += 128;
    // Block 1: the destination's number and its alias.
    RecordText(network, r, kRecText2Length, kRecText2, text);
    call_FrameSetText(&frame, CALL_FRAME_BLOCK1 + kBlockIdentifier, 16, text);
    NumberAlias(channel, text, alias, sizeof alias);
    call_FrameSetText(&frame, CALL_FRAME_BLOCK1 + kBlockName, kNameRoom, alias);
    CodeName(network, text, sizeof text);
    call_FrameSetText(&frame, kB2NetworkName, 36, text);
  }
  call_FramePut32(&frame, kOptionFlags, options);
  call_FramePut16(&frame, kPriority, static_cast<uint16_t>(priority));
  call_FramePut32(&frame, kSlotWord, 1);
  static constexpr uint32_t kServiceTypes[] = {0, 1, 2, 3, 5};
  call_FramePut32(&frame, CALL_FRAME_SERVICE_TYPE, recordKind <= 4 ? kServiceTypes[recordKind] : 0);
  call_SendCallFrame(&frame);
  if (shown) {
    Raise(5, 0, 0, true);
  } else {
    sys_SendEvent(TASK_PERS, CALL_MSG_MESSAGE_CONFIRM, 0);
  }
}

void call_RaiseMessageKind6() { Raise(6, 0, 0, true); }
void call_RaiseMessageShown() { Raise(1, 6, 0, true); }
void call_RaiseMessageShownDirect() { Raise(1, 35, 0, true); }
void call_RaiseMessageEnded(uint8_t alertRule) { Raise(1, 5, 0, alertRule != 0); }
void call_PostMessageEnded(uint8_t alertRule) { sys_PostValue(TASK_PERS, PostedEnded, alertRule); }

void call_ReportReceivedNumber(const uint8_t payload[CALL_RECEIVED_PAYLOAD_BYTES]) {
  const uint8_t* p = payload;
  const uint32_t flavour = sys_GetBe32(p + 8);
  const uint32_t subKind = sys_GetBe32(p + 16);
  const uint16_t channel = sys_GetBe16(p + 4);
  uint32_t kind = 0;
  uint32_t mode = 0;
  const uint8_t* number = p + 40;
  uint8_t length = p[38];
  if (flavour == 3) {
    if (subKind == 4 || subKind == 5) {
      mode = 1;
    } else if (subKind == 2) {
      mode = 0;
    } else {
      return;
    }
    kind = 4;
  } else if (flavour == 4) {
    kind = 6;
    mode = subKind == 4 || subKind == 5 ? 4 : 3;
  } else if (flavour == 0) {
    const uint32_t setting = NetworkField(NetworkOf(channel), kFieldNumberMode);
    if (setting == 1) {
      mode = 3;
    } else if (setting == 2) {
      mode = 0;
    } else {
      return;
    }
    kind = 1;
    number = p + 63;
    length = p[39];
  } else {
    return;
  }
  NumberReport report{};
  uint8_t* r = report.bytes;
  sys_PutBe32(r, channel);
  sys_PutBe32(r + 4, kind);
  sys_PutBe32(r + 8, sys_GetBe32(p + 56));
  r[12] = p[28];
  r[13] = length < kTextRoom ? length : kTextRoom;
  std::memcpy(r + 14, number, r[13]);
  r[27] = p[36];
  r[28] = p[37];
  sys_PutBe32(r + 32, mode);
  sys_PutBe16(r + 36, sys_GetBe16(p + 60));
  sys_PostValue(TASK_PERS, PushReport, report);
}

void call_ReportReceivedData(const uint8_t reply[CALL_REPLY_BYTES], uint8_t node, uint8_t port) {
  DataReply d{};
  std::memcpy(d.reply, reply, CALL_REPLY_BYTES);
  d.node = node;
  d.port = port;
  sys_PostValue(TASK_PERS, SendDataReport, d);
}
