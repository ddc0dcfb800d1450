#include "device_api/resources/voice_messages.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/node_id.h"

namespace {

// A text of at most max characters: length byte at len, text at text.
void GetText(const uint8_t* in, uint32_t len, uint32_t text, uint32_t max, char* out) {
  const uint32_t n = in[len] < max ? in[len] : max;
  std::memcpy(out, in + text, n);
  out[n] = '\0';
}

void PutText(uint8_t* out, uint32_t len, uint32_t text, uint32_t max, const char* in) {
  const size_t n = strnlen(in, max);
  out[len] = static_cast<uint8_t>(n);
  std::memcpy(out + text, in, n);
}

void PartyDecode(const uint8_t* in, uint32_t id_max, bool dialled, VoiceParty* p) {
  *p = {};
  GetText(in, 0, API_VOICE_PARTY_ALIAS, API_VOICE_ALIAS_MAX, p->alias);
  p->identity = sys_GetBe32(in + API_VOICE_PARTY_IDENTITY);
  GetText(in, API_VOICE_PARTY_ID_TEXT_LENGTH, API_VOICE_PARTY_ID_TEXT, id_max, p->id_text);
  if (dialled) GetText(in, API_VOICE_PARTY_DIALLED_LENGTH, API_VOICE_PARTY_DIALLED, API_VOICE_DIALLED_MAX, p->dialled);
}

void PartyEncode(const VoiceParty* p, uint32_t id_max, bool dialled, uint8_t* out) {
  PutText(out, 0, API_VOICE_PARTY_ALIAS, API_VOICE_ALIAS_MAX, p->alias);
  sys_PutBe32(out + API_VOICE_PARTY_IDENTITY, p->identity);
  PutText(out, API_VOICE_PARTY_ID_TEXT_LENGTH, API_VOICE_PARTY_ID_TEXT, id_max, p->id_text);
  if (dialled) PutText(out, API_VOICE_PARTY_DIALLED_LENGTH, API_VOICE_PARTY_DIALLED, API_VOICE_DIALLED_MAX, p->dialled);
}

}  // namespace

void api_VoiceReportDecode(const uint8_t* in, VoiceReport* out) {
  *out = {};
  out->call_class = sys_GetBe32(in + API_VOICE_AT_CLASS);
  out->call_event = sys_GetBe32(in + API_VOICE_AT_EVENT);
  out->call_kind = sys_GetBe32(in + API_VOICE_AT_KIND);
  out->call_flags = sys_GetBe16(in + API_VOICE_AT_FLAGS);
  out->direction = sys_GetBe32(in + API_VOICE_AT_DIRECTION);
  out->call_id = in[API_VOICE_AT_CALL_ID];
  PartyDecode(in + API_VOICE_AT_SOURCE, API_VOICE_ID_TEXT_MAX, true, &out->source);
  PartyDecode(in + API_VOICE_AT_DESTINATION, API_VOICE_ID_TEXT_MAX, true, &out->destination);
  PartyDecode(in + API_VOICE_AT_LOCAL, API_VOICE_ID_TEXT_MAX, false, &out->local);
  out->channel = sys_GetBe16(in + API_VOICE_AT_CHANNEL);
  out->rx_select = sys_GetBe32(in + API_VOICE_AT_RX_SELECT);
  out->talk_flag = in[API_VOICE_AT_TALK_FLAG];
}

void api_VoiceReportEncode(const VoiceReport* in, uint8_t* out) {
  std::memset(out, 0, API_VOICE_REPORT_BYTES);
  sys_PutBe32(out + API_VOICE_AT_CLASS, in->call_class);
  sys_PutBe32(out + API_VOICE_AT_EVENT, in->call_event);
  sys_PutBe32(out + API_VOICE_AT_KIND, in->call_kind);
  sys_PutBe16(out + API_VOICE_AT_FLAGS, in->call_flags);
  sys_PutBe32(out + API_VOICE_AT_DIRECTION, in->direction);
  out[API_VOICE_AT_CALL_ID] = in->call_id;
  PartyEncode(&in->source, API_VOICE_ID_TEXT_MAX, true, out + API_VOICE_AT_SOURCE);
  PartyEncode(&in->destination, API_VOICE_ID_TEXT_MAX, true, out + API_VOICE_AT_DESTINATION);
  PartyEncode(&in->local, API_VOICE_ID_TEXT_MAX, false, out + API_VOICE_AT_LOCAL);
  sys_PutBe16(out + API_VOICE_AT_CHANNEL, in->channel);
  sys_PutBe32(out + API_VOICE_AT_RX_SELECT, in->rx_select);
  out[API_VOICE_AT_TALK_FLAG] = in->talk_flag;
}

void api_VoiceTalkerDecode(const uint8_t* in, VoiceTalker* out) {
  *out = {};
  out->present = sys_GetBe32(in + API_VOICE_TALKER_PRESENT);
  PartyDecode(in + API_VOICE_TALKER_PARTY, API_VOICE_TALKER_TEXT_MAX, false, &out->party);
  out->marked = in[API_VOICE_TALKER_MARKED];
  out->channel = sys_GetBe16(in + API_VOICE_TALKER_CHANNEL);
}

void api_VoiceTalkerEncode(const VoiceTalker* in, uint8_t* out) {
  std::memset(out, 0, API_VOICE_TALKER_BYTES);
  sys_PutBe32(out + API_VOICE_TALKER_PRESENT, in->present);
  PartyEncode(&in->party, API_VOICE_TALKER_TEXT_MAX, false, out + API_VOICE_TALKER_PARTY);
  out[API_VOICE_TALKER_MARKED] = in->marked;
  sys_PutBe16(out + API_VOICE_TALKER_CHANNEL, in->channel);
}

void api_VoiceCopyText(char* out, uint32_t size, const char* in) {
  const size_t n = strnlen(in, size - 1);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

void api_VoiceHead(uint8_t* out, uint16_t size, uint16_t id) {
  std::memset(out, 0, size);
  const TaskMessage head = {size, id, MSG_KIND_PLAIN};
  std::memcpy(out, &head, sizeof head);
  out[8] = out[10] = sys_LocalNodeId();
  out[9] = out[11] = API_VOICE_PORT;
}

void api_VoiceDialEncode(const VoiceDial* in, uint8_t* out) {
  api_VoiceHead(out, API_VOICE_DIAL_BYTES, API_MSG_VOICE_DIAL);
  sys_PutBe16(out + 12, in->channel);
  sys_PutBe32(out + 16, in->scheme);
  out[20] = in->sequence;
  const size_t n = strnlen(in->text, API_VOICE_DIAL_MAX);
  out[21] = static_cast<uint8_t>(n);
  std::memcpy(out + API_VOICE_DIAL_TEXT_AT, in->text, n);
}

void api_VoiceDialDecode(const uint8_t* in, VoiceDial* out) {
  *out = {};
  out->channel = sys_GetBe16(in + 12);
  out->scheme = sys_GetBe32(in + 16);
  out->sequence = in[20];
  GetText(in, 21, API_VOICE_DIAL_TEXT_AT, API_VOICE_DIAL_MAX, out->text);
}

void api_VoiceDialResultDecode(const uint8_t* in, VoiceDialResult* out) {
  *out = {in[8], in[9], in[12], sys_GetBe32(in + 16)};
}

void api_VoiceDialResultEncode(const VoiceDialResult* in, uint8_t* out) {
  api_VoiceHead(out, API_VOICE_DIAL_RESULT_BYTES, API_MSG_VOICE_DIAL_RESULT);
  out[8] = in->node;
  out[9] = in->port;
  out[12] = in->sequence;
  sys_PutBe32(out + 16, in->result);
}

void api_VoiceCallControlEncode(uint32_t action, uint8_t call_id, uint8_t* out) {
  api_VoiceHead(out, API_VOICE_CALL_CONTROL_BYTES, API_MSG_VOICE_CALL_CONTROL);
  msg_CallActionPut(out, action, 0, call_id);
}
