#include "device_api/resources/voice_sessions.h"

#include <cstdio>
#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/ptr_array.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/network/selected_channel.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/voice_dialler.h"
#include "device_api/resources/voice_session_resources.h"
#include "device_api/resources/voice_talk.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_channel.h"

namespace {

constexpr uint16_t kChannelPseudo = 0xFFFE;  // the pseudo channel: no local sessions there
constexpr uint32_t kPhoneSystem = 0xFFFFFD;  // the telephone system's identity
constexpr uint32_t kAllIdentity = 0xFFFF;    // the all-call identity on scheme 3
constexpr uint32_t kSchemeP25 = 3;
constexpr uint32_t kSchemeNone = 11;  // what the channel lookups give a channel of no scheme
constexpr uint16_t kFlagMarked = 1u << 3;
constexpr uint16_t kFlagGroup = 1u << 5;
constexpr uint16_t kFlagAllCall = 1u << 7;
constexpr uint16_t kFlagReceived = 1u << 14;
constexpr uint32_t kRxFlagsBytes = 12;
constexpr uint8_t kCodeplugInstance = 1;

struct VoiceModule {
  VoiceSession current;
  VoiceTalker remote;
  VoiceTalker local_talker;
  PtrArray* archive;
  CoapResource* active;
  uint8_t counter;
  uint16_t channel;
  uint32_t call_session;
  uint8_t rx_active;
  uint8_t tx_active;
  uint8_t marked;
};
VoiceModule g_voice = {{{}, {nullptr, nullptr, nullptr, API_VOICE_NO_CALL, {}, 0, 0, 0}}, {}, {}, nullptr,
                       nullptr, 0, 0, 0, 0, 0, 0};

VoiceSessionState& Cur() { return g_voice.current.state; }
VoiceReport& CurReport() { return g_voice.current.report; }

bool HasCall() { return Cur().call_id != API_VOICE_NO_CALL; }

// The channel table is read only while the codeplug is open: the CP task's
// audio changes (and so receive activity) also come while it is closed, and
// a lookup then would stop the radio.
bool CodeplugOpen() { return db_IsInstanceOpen(kCodeplugInstance); }

// An analog channel: neither the pseudo channel nor of subtype 5 or 6.
bool AnalogChannel(uint16_t channel) {
  if (channel == kChannelPseudo || !CodeplugOpen()) return false;
  const uint32_t subtype = cfg_GetChannelSubtype(channel);
  return subtype != 5 && subtype != 6;
}

bool P25Scheme(uint16_t channel) { return api_VoiceServiceScheme(channel) == kSchemeP25; }

void PrintNumber(char* out, uint32_t size, uint32_t value) { snprintf(out, size, "%u", static_cast<unsigned>(value)); }

void DeleteResource(CoapResource** r) {
  if (*r != nullptr) coap_DeleteResource(*r);
  *r = nullptr;
}

void Changed(CoapResource* r, uint32_t which) {
  const CoapResult result = coap_ResourceChanged(r);
  if (result != COAP_OK) SYS_FATAL(API_VOICE_FATAL_CHANGED, (static_cast<uint32_t>(result) << 8) | which);
}

void ActiveChanged() {
  if (g_voice.active == nullptr) SYS_FATAL(API_VOICE_FATAL_CHANGED, 0xFF);
  Changed(g_voice.active, 0);
  api_KickEngine();
}

// Talker party from a report party (alias, identity, identity text).
void PartyToTalker(const VoiceParty& from, VoiceTalker* to) {
  api_VoiceCopyText(to->party.alias, sizeof to->party.alias, from.alias);
  to->party.identity = from.identity;
  api_VoiceCopyText(to->party.id_text, sizeof to->party.id_text, from.id_text);
}

// A report party from a talker party: the identity text bounded to a report's 15.
void TalkerToParty(const VoiceTalker& from, VoiceParty* to) {
  api_VoiceCopyText(to->alias, sizeof to->alias, from.party.alias);
  to->identity = from.party.identity;
  api_VoiceCopyText(to->id_text, API_VOICE_ID_TEXT_MAX + 1, from.party.id_text);
}

// The own identity into the local talker, and back into the report's party.
void OwnIdentityInto(VoiceParty* party) {
  api_TalkerOwnIdentity(&g_voice.local_talker);
  TalkerToParty(g_voice.local_talker, party);
}

void FillRemoteTalker(VoiceReport* r) {
  VoiceTalker& t = g_voice.remote;
  t.marked = (r->call_flags & kFlagMarked) != 0 ? 1 : 0;
  t.channel = g_voice.channel;
  if (api_IsIndividualCall(r)) {
    PartyToTalker(r->direction != 0 ? r->source : r->destination, &t);
    t.present = 1;
  } else if (r->direction != 0 && AnalogChannel(g_voice.channel)) {
    PartyToTalker(r->source, &t);
    t.present = 1;
  }
}

void FillLocalTalker(VoiceReport* r) {
  VoiceTalker& t = g_voice.local_talker;
  t = {};
  t.channel = g_voice.channel;
  t.marked = g_voice.marked;
  t.present = 1;
  if (r->direction == 0) {
    if (r->source.id_text[0] == '\0') {
      OwnIdentityInto(&r->source);
    } else {
      PartyToTalker(r->source, &t);
    }
  } else if (api_IsIndividualCall(r)) {
    if (r->destination.id_text[0] == '\0') {
      OwnIdentityInto(&r->destination);
    } else {
      PartyToTalker(r->destination, &t);
    }
  } else if (r->local.id_text[0] != '\0') {
    PartyToTalker(r->local, &t);
  } else {
    api_TalkerOwnIdentity(&t);
  }
}

void FillTalkers() {
  FillRemoteTalker(&CurReport());
  FillLocalTalker(&CurReport());
}

CoapResource* Create(const char* path, uint16_t methods, ApiHandler handler, ApiNotifier notifier,
                     uint32_t refresh, CoapResource* field, uint32_t which) {
  if (field != nullptr) SYS_FATAL(API_VOICE_FATAL_RESOURCE, which);
  CoapResource* r = coap_CreateResource(path, "", {API_CONTENT_FORMAT_OCTETS, methods, 0}, handler, notifier, refresh);
  if (r == nullptr) SYS_FATAL(API_VOICE_FATAL_RESOURCE, which);
  return r;
}

void DropSession(VoiceSession* s) {
  DeleteResource(&s->state.session);
  DeleteResource(&s->state.membership);
  DeleteResource(&s->state.talker);
  sys_Free(s);
}

void Archive() {
  if (g_voice.archive == nullptr) SYS_FATAL(API_VOICE_FATAL_ARCHIVE, 1);
  if (sys_PtrArrayCount(g_voice.archive) >= API_VOICE_ARCHIVE_MAX) {
    DropSession(static_cast<VoiceSession*>(sys_PtrArrayPopFront(g_voice.archive)));
  }
  auto* copy = static_cast<VoiceSession*>(sys_Malloc(sizeof(VoiceSession)));
  *copy = g_voice.current;
  sys_PtrArrayAppend(g_voice.archive, copy);
  Cur().session = nullptr;
  Cur().membership = nullptr;
  Cur().talker = nullptr;
}

// Transmit or receive activity changed to on.
void OnActivity(uint8_t on, bool transmit) {
  if (!HasCall()) {
    api_SessionStartLocal(on != 0, transmit);
  } else if (Cur().local == 0) {
    api_TalkerNotify();
  } else if (on == 0) {
    api_TalkerNotify();
    api_SessionEnd(true, 0);
  } else if (!transmit) {
    api_TalkerNotify();
  }
}

// ---- Deferred calls of the message hook ----

void OnCallReportCall(void* args) { api_SessionOnCallReport(static_cast<const uint8_t*>(args)); }
void OnCallEndedCall(void* args) { api_SessionEnd(false, static_cast<const uint8_t*>(args)[12]); }
void OnIndicationCall(void* args) { api_SessionOnIndication(static_cast<const uint8_t*>(args)); }
void OnTalkerCall(void* args) { api_SessionOnTalker(static_cast<const uint8_t*>(args)); }
void OnTxCall(void* args) {
  const uint32_t v = sys_GetBe32(static_cast<const uint8_t*>(args) + 16);
  if (v == 1) {
    api_SessionTxActivity(1);
  } else if (v == 0 || v == 2 || v == 5) {
    api_SessionTxActivity(0);
  }
}
void OnChannelCall(void* args) {
  g_voice.channel = sys_GetBe16(static_cast<const uint8_t*>(args) + PERS_CHANNEL_STATUS_AT_CHANNEL);
}
void OnMarkCall(void* args) {
  const uint32_t v = sys_GetBe32(static_cast<const uint8_t*>(args) + 12);
  if (v < 2) {
    g_voice.marked = 1;
  } else if (v == 2) {
    g_voice.marked = 0;
  }
}
void OnCallSessionCall(void* args) { g_voice.call_session = sys_GetBe32(static_cast<const uint8_t*>(args) + 12); }
void OnRxFlagsCall(void* args) {
  const auto* b = static_cast<const uint8_t*>(args);
  api_SessionRxActivity(sys_GetBe32(b), sys_GetBe32(b + 4), sys_GetBe32(b + 8));
}

constexpr ApiMessageHook kVoiceHooks[] = {
    {API_MSG_VOICE_CALL_REPORT, API_VOICE_REPORT_AT + API_VOICE_REPORT_BYTES + 4, OnCallReportCall},
    {API_MSG_VOICE_CALL_ENDED, 16, OnCallEndedCall},
    {API_MSG_VOICE_INDICATION, 32, OnIndicationCall},
    {API_MSG_VOICE_TALKER, API_VOICE_TALKER_BYTES, OnTalkerCall},
    {API_MSG_VOICE_TX_ACTIVITY, 24, OnTxCall},
    {API_MSG_VOICE_CHANNEL_STATUS, PERS_CHANNEL_STATUS_BYTES, OnChannelCall},
    {API_MSG_VOICE_MARK, 28, OnMarkCall},
    {API_MSG_VOICE_CALL_SESSION, 20, OnCallSessionCall},
};
static_assert(API_VOICE_REPORT_AT + API_VOICE_REPORT_BYTES + 4 == 636);

struct FindKey {
  const CoapResource* resource;
};
int SessionHolds(void* element, void* user) {
  const auto* s = static_cast<const VoiceSession*>(element);
  const CoapResource* r = static_cast<const FindKey*>(user)->resource;
  return s->state.session == r ? 1 : 0;
}

}  // namespace

// ---- Registration and hook -------------------------------------------------------------

void api_RegisterVoice() {
  api_ModuleNotice("api_RegisterVoice");
  api_RegisterTalk();
  if (g_voice.active != nullptr) SYS_FATAL(API_VOICE_FATAL_RESOURCE, 0);
  g_voice.active = Create(API_VOICE_ACTIVE_PATH, COAP_ALLOW_GET, api_HandleActiveSessionsGet, api_ActiveGetNotify,
                          API_VOICE_REFRESH_S, nullptr, 0);
  g_voice.channel = cp_SelectedChannelGet();
  cp_HwFlagsListenerAddPost(api_HwFlagsListener);
  if (g_voice.archive != nullptr) SYS_FATAL(API_VOICE_FATAL_ARCHIVE, 0);
  g_voice.archive = sys_PtrArrayCreate(API_VOICE_ARCHIVE_MAX);
  if (g_voice.archive == nullptr) SYS_FATAL(API_VOICE_FATAL_ARCHIVE, 0);
  api_RegisterDialler();
}

void api_VoiceOnPersMessage(TaskMessage* m) {
  api_ModuleNotice("api_VoiceOnPersMessage");
  api_TalkOnPersMessage(m);
  api_PostHookedCopy(m, kVoiceHooks);
  api_DiallerOnPersMessage(m);
}

void api_CopyVoicePath(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  api_VoiceCopyText(buffer, size, API_VOICE_PATH);
}

void api_HwFlagsListener(uint32_t kind, const uint16_t* word_a, const uint16_t* word_b) {
  auto* b = static_cast<uint8_t*>(sys_PostCall(TASK_PERS, OnRxFlagsCall, kRxFlagsBytes));
  sys_PutBe32(b, kind);
  sys_PutBe32(b + 4, word_a != nullptr ? *word_a : 0);
  sys_PutBe32(b + 8, word_b != nullptr ? *word_b : 0);
  sys_PostCommit(TASK_PERS);
}

// ---- Messages --------------------------------------------------------------------------

void api_SessionOnCallReport(const uint8_t* message) {
  VoiceReport report;
  api_VoiceReportDecode(message + API_VOICE_REPORT_AT, &report);
  if (Cur().local != 0) {
    api_SessionFill(0, report.call_id, &report);
    FillTalkers();
    api_SessionNotify();
    api_TalkerNotify();
    return;
  }
  static constexpr uint32_t kStartEvents[] = {1, 3, 4, 5, 6, 10, 11, 12, 13, 18};
  static constexpr uint32_t kOwnClasses[] = {1, 2, 3, 5, 6, 7, 8};
  bool event = false;
  for (uint32_t e : kStartEvents) event = event || report.call_event == e;
  bool own_class = false;
  for (uint32_t c : kOwnClasses) own_class = own_class || report.call_class == c;
  if (event && (report.direction != 0 || !own_class)) api_SessionStart(0, report.call_id, &report);
}

uint32_t api_IndicationStatus(uint32_t kind, uint32_t code, uint32_t direction) {
  uint32_t status = 0;
  switch (kind) {
    case 0:
    case 3: status = API_SESSION_TRYING; break;
    case 2: status = API_SESSION_CONNECTED; break;
    case 4: status = API_SESSION_PROGRESS; break;
    case 5: status = API_SESSION_RINGING; break;
    case 6: status = API_SESSION_BUSY; break;
    default:
      switch (code) {
        case 1: case 2: case 9: case 15: status = API_SESSION_QUEUED; break;
        case 3: status = API_SESSION_FORWARDED; break;
        case 4: case 5: case 25: status = API_SESSION_TERMINATED; break;
        case 6: case 16: status = API_SESSION_CONNECTED; break;
        case 19: case 22: status = API_SESSION_SERVICE_UNAVAILABLE; break;
        case 20: status = API_SESSION_BUSY_EVERYWHERE; break;
        case 21: status = API_SESSION_BUSY; break;
        case 23: case 30: status = API_SESSION_NOT_ALLOWED; break;
        case 24: status = API_SESSION_NOT_FOUND; break;
        case 28: status = API_SESSION_UNAVAILABLE; break;
        default: status = kind == 7 ? static_cast<uint32_t>(API_SESSION_FAILED) : 0u; break;
      }
      break;
  }
  if (direction == 1 && (status == API_SESSION_TRYING || status == API_SESSION_PROGRESS)) {
    status = API_SESSION_RINGING;
  }
  return status;
}

void api_SessionOnIndication(const uint8_t* message) {
  // A message before the service is up is the call services' and is ignored
  // rather than stopping the radio.
  if (!api_IsServerUp() || !HasCall() || Cur().call_id != message[28]) return;
  const uint32_t status = api_IndicationStatus(sys_GetBe32(message + 12), sys_GetBe32(message + 16),
                                               CurReport().direction);
  if (status == 0) return;
  Cur().status = status;
  if (status == API_SESSION_CONNECTED) api_TalkOnConnected();
  api_SessionNotify();
}

void api_SessionOnTalker(const uint8_t* message) {
  if (!api_IsServerUp() || !HasCall()) return;
  VoiceTalker talker;
  api_VoiceTalkerDecode(message, &talker);
  VoiceReport& r = CurReport();
  if (Cur().local != 0 && r.source.id_text[0] == '\0') {
    TalkerToParty(talker, &r.source);
    api_SessionNotify();
  }
  if (api_IsIndividualCall(&r) && r.call_kind == 7) return;
  if (P25Scheme(r.channel)) {
    PrintNumber(talker.party.id_text, sizeof talker.party.id_text, talker.party.identity);
    if (talker.party.identity == kPhoneSystem) api_VoiceCopyText(talker.party.alias, sizeof talker.party.alias, "phone/system");
  }
  g_voice.remote = talker;
  api_TalkerNotify();
}

void api_SessionTxActivity(uint8_t on) {
  if ((on != 0 && g_voice.call_session == 3) || g_voice.tx_active == on) return;
  g_voice.tx_active = on;
  OnActivity(on, true);
}

void api_SessionRxActivity(uint32_t kind, uint32_t word_a, uint32_t word_b) {
  uint8_t active = 0;
  if (kind == 1) {
    active = ((CurReport().rx_select != 0 ? word_a >> 1 : word_a) & 1u) != 0 ? 1 : 0;
  } else if (kind == 0 && (word_b & 0x80u) != 0) {
    return;
  }
  if (g_voice.rx_active == active) return;
  g_voice.rx_active = active;
  OnActivity(active, false);
}

// ---- Sessions --------------------------------------------------------------------------

void api_SessionStart(uint8_t local, uint32_t call_id, const VoiceReport* report) {
  if (!api_IsServerUp() || call_id == Cur().call_id || g_voice.active == nullptr) return;
  if (Cur().session != nullptr) {
    Archive();
  } else {
    DeleteResource(&Cur().membership);
    DeleteResource(&Cur().talker);
  }
  g_voice.remote = {};
  api_SessionFill(local, call_id, report);
  FillTalkers();
  snprintf(Cur().path, sizeof Cur().path, "voice/v0/sessions/%02x", g_voice.counter);
  ++g_voice.counter;
  char sub[API_VOICE_PATH_SIZE + 16];
  Cur().session = Create(Cur().path, COAP_ALLOW_GET, api_HandleSessionGet, api_SessionGetNotify, API_VOICE_REFRESH_S,
                         Cur().session, 1);
  snprintf(sub, sizeof sub, "%s/membership", Cur().path);
  Cur().membership = Create(sub, COAP_ALLOW_PUT | COAP_ALLOW_DELETE, HandleMembershipReq, nullptr, 0,
                            Cur().membership, 2);
  snprintf(sub, sizeof sub, "%s/talker", Cur().path);
  Cur().talker = Create(sub, COAP_ALLOW_GET, api_HandleTalkerGet, api_TalkerGetNotify, API_VOICE_REFRESH_S,
                        Cur().talker, 3);
  ActiveChanged();
}

void api_SessionFill(uint8_t local, uint32_t call_id, const VoiceReport* report) {
  VoiceSessionState& s = Cur();
  VoiceReport& r = CurReport();
  s.call_id = call_id;
  s.local = local;
  r = *report;
  r.channel = g_voice.channel;

  VoiceParty& d = r.destination;
  if (api_IsOwnPhoneCall(&r) && d.id_text[0] == '\0' && d.dialled[0] != '\0') {
    api_VoiceCopyText(d.id_text, API_VOICE_ID_TEXT_MAX + 1, d.dialled);
  }
  if (d.id_text[0] == '\0' && d.identity != 0) PrintNumber(d.id_text, API_VOICE_ID_TEXT_MAX + 1, d.identity);
  if (d.alias[0] == '\0') {
    if (api_IsAllCall(&r)) {
      api_VoiceCopyText(d.alias, sizeof d.alias, "all");
    } else if (d.id_text[0] != '\0') {
      api_VoiceCopyText(d.alias, sizeof d.alias, d.id_text);
    }
  }

  VoiceParty& src = r.source;
  if (src.id_text[0] == '\0' && src.identity != 0) PrintNumber(src.id_text, API_VOICE_ID_TEXT_MAX + 1, src.identity);
  if (P25Scheme(r.channel) && src.identity == kPhoneSystem) {
    api_VoiceCopyText(src.alias, sizeof src.alias, "phone/system");
  } else if (api_IsIncomingPhoneCall(&r)) {
    api_VoiceCopyText(src.alias, sizeof src.alias, r.call_kind == 1 ? "pabx" : r.call_kind == 2 ? "pstn" : "phone");
  } else if (src.alias[0] == '\0' && src.id_text[0] != '\0') {
    api_VoiceCopyText(src.alias, sizeof src.alias, src.id_text);
  }

  if (local != 0) {
    s.membership_state = API_MEMBERSHIP_IN;
    s.status = API_SESSION_CONNECTED;
  } else if (r.direction == 1) {
    const bool individual = api_IsIndividualCall(&r);
    s.membership_state = individual ? API_MEMBERSHIP_NONE : API_MEMBERSHIP_IN;
    s.status = individual ? API_SESSION_RINGING : API_SESSION_CONNECTED;
  } else {
    s.membership_state = API_MEMBERSHIP_NONE;
    s.status = r.direction == 0 ? API_SESSION_TRYING : API_SESSION_RINGING;
  }
}

void api_SessionEnd(bool keep_talk, uint32_t call_id) {
  if (!api_IsServerUp() || !HasCall() || Cur().call_id != call_id) return;
  g_voice.rx_active = 0;
  g_voice.tx_active = 0;
  if (!keep_talk) api_TalkOnSessionEnded();
  if (Cur().status <= API_SESSION_CONNECTED) Cur().status = API_SESSION_TERMINATED;
  Cur().local = 0;
  Cur().call_id = API_VOICE_NO_CALL;
  api_SessionNotify();
  ActiveChanged();
}

void api_SessionStartLocal(bool active, bool transmit) {
  if (!active || !AnalogChannel(g_voice.channel)) return;
  VoiceReport r = {};
  r.call_flags = transmit ? (g_voice.marked != 0 ? kFlagAllCall | kFlagMarked : kFlagAllCall)
                          : static_cast<uint16_t>(kFlagAllCall | kFlagReceived);
  r.direction = transmit ? 0 : 1;
  api_VoiceCopyText(r.destination.alias, sizeof r.destination.alias, "all");
  api_VoiceCopyText(r.destination.id_text, API_VOICE_ID_TEXT_MAX + 1, "all");
  r.channel = g_voice.channel;
  api_SessionStart(1, 0, &r);
}

void api_SessionNotify() {
  if (Cur().session == nullptr) return;
  Changed(Cur().session, 1);
  api_KickEngine();
}

void api_TalkerNotify() {
  if (Cur().talker == nullptr) return;
  Changed(Cur().talker, 3);
  api_KickEngine();
}

// ---- Classification and identity -----------------------------------------------------

bool api_IsAllCall(const VoiceReport* r) {
  if (P25Scheme(r->channel)) return r->destination.identity == kAllIdentity;
  return (r->call_flags & kFlagAllCall) != 0;
}

bool api_IsIndividualCall(const VoiceReport* r) { return !api_IsAllCall(r) && (r->call_flags & kFlagGroup) == 0; }

namespace {
bool PhoneKind(const VoiceReport* r) { return r->call_kind == 1 || r->call_kind == 2 || r->call_kind == 7; }
}  // namespace

bool api_IsOwnPhoneCall(const VoiceReport* r) { return PhoneKind(r) && r->direction == 0; }
bool api_IsIncomingPhoneCall(const VoiceReport* r) { return PhoneKind(r) && r->direction == 1; }

uint32_t api_VoiceServiceScheme(uint16_t channel) {
  return CodeplugOpen() && channel != kChannelPseudo ? cfg_GetChannelServiceScheme(channel) : kSchemeNone;
}

void api_TalkerOwnIdentity(VoiceTalker* talker) {
  const uint16_t channel = g_voice.channel;
  if (!CodeplugOpen() || channel == kChannelPseudo || cfg_GetChannelSubtype(channel) != 4) return;
  const uint16_t id = cfg_GetChannelSubtype4Key(channel);
  if (id != 0) snprintf(talker->party.id_text, sizeof talker->party.id_text, "%04x", static_cast<unsigned>(id));
  cfg_GetChannelSubtype4Text(channel, sizeof talker->party.alias, talker->party.alias);
}

// ---- Lookups ---------------------------------------------------------------------------

bool api_SessionFind(const CoapMessage* request, VoiceSession* out) {
  if (Cur().session == nullptr || Cur().talker == nullptr) return false;
  if (request == nullptr) {
    *out = g_voice.current;
    return true;
  }
  if (request->options == nullptr) return false;
  const CoapResource* r = coap_FindResource(nullptr, request->options);
  if (r == nullptr) return false;
  if (r == Cur().session || r == Cur().talker) {
    *out = g_voice.current;
    return true;
  }
  if (g_voice.archive == nullptr) return false;
  FindKey key = {r};
  const auto* s = static_cast<const VoiceSession*>(sys_PtrArrayFindIf(g_voice.archive, SessionHolds, &key));
  if (s == nullptr) return false;
  *out = *s;
  return true;
}

const VoiceSession* api_CurrentSession() { return &g_voice.current; }
const VoiceTalker* api_RemoteTalker() { return &g_voice.remote; }
const VoiceTalker* api_LocalTalker() { return &g_voice.local_talker; }
uint8_t api_VoiceMarked() { return g_voice.marked; }
uint8_t api_VoiceRxActive() { return g_voice.rx_active; }
void api_SessionSetMembership(uint32_t membership) { Cur().membership_state = membership; }
uint8_t api_VoiceTxActive() { return g_voice.tx_active; }
CoapResource* api_ActiveSessionResource() { return g_voice.active; }

// ---- Test support ----------------------------------------------------------------------

uint32_t api_VoiceArchiveCount() { return g_voice.archive == nullptr ? 0 : sys_PtrArrayCount(g_voice.archive); }

void api_VoiceTestReset() {
  g_voice = {};
  Cur().call_id = API_VOICE_NO_CALL;
}
