#include "location/transports/pp25_sentences.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "calls/call_requests.h"
#include "calls/data_bearer.h"
#include "calls/session_slots.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/power_down.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/data_service.h"
#include "location/gps/gps_fix.h"
#include "location/loc_data_link.h"
#include "location/report/loc_report.h"
#include "location/transports/transport_select.h"
#include "pers/services/location_relay.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"
#include "storage/codeplug_db.h"
#include "trunking/selected_group.h"
#include "trunking/trk_channel_context.h"

struct Pp25Job {
  Pp25Job* next;
  Pp25DoneFn done;
  uint32_t flag;  // 1: the job carries its producer's fix
  uint32_t word;  // the value its completion gets (flag 0)
  Pp25Message msg;
  GpsFix fix;
};

namespace {

constexpr uint8_t kInstance = 1;
constexpr char kEmptyGga[] = "$GPGGA,,,,,,0,,,,,,,,*66";
constexpr char kEmptyRmc[] = "$GPRMC,,V,,,,,,,,,*31";
constexpr char kLetters[7] = {0, 'V', 'p', 'L', 'l', 'P', 'A'};
constexpr uint32_t kUdpOwner = 3;
constexpr uint32_t kCommandChars = 13;
constexpr uint32_t kSourceNameMax = 14;  // the name of a source record, from its byte 5

struct Config {
  uint8_t digit = 0;  // the configured value (2 and 0x32 alike mean 2)
  uint8_t gga = 1, rmc = 1, longForm = 0;
  uint32_t destination = 0xFFFFFF;
  uint32_t ownId = 0;
  uint8_t acceptD = 0;
  uint8_t udp = 0;
  char name[10] = {};
};

struct State {
  Config c;
  uint8_t started = 0;
  uint8_t active = 0;
  uint8_t udp = 0;
  uint8_t sentNotice = 0;
  uint32_t requesterId = 0;
  uint8_t requesterSequence = 0;
  uint32_t replyAddress = 0;
  uint16_t replyPort = 0;
  uint8_t commandAccept = 0;
  uint8_t sequence = 1;
  NmeaProprietaryFn ack = nullptr;
  Pp25Job* head = nullptr;
  Pp25Job* tail = nullptr;
  const ShortDataTxOps* sender = nullptr;  // the data packet sender's session slots, used once
  uint32_t accepted = 0, commands = 0;
  char text[NMEA_TEXT_MAX + 1] = {};
};
State g;
void SentNoticeOwn(const char*, uint32_t, bool) {}
NmeaSentNoticeFn g_sent_notice = SentNoticeOwn;

uint32_t Field(uint32_t id, uint16_t record, uint32_t width) {
  return db_ReadField(nullptr, id, record, 0, width, 0, 0);
}

uint8_t FormatDigit() {
  const uint8_t v = g.c.digit;
  return static_cast<uint8_t>(v >= '0' && v <= '9' ? v - '0' : v & 0x0F);
}

uint8_t Xor(const char* from, const char* to) {
  uint8_t x = 0;
  for (const char* p = from; p < to; ++p) x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(*p));
  return x;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends printf output within room; false when it did not fit.
bool Put(char* out, uint32_t room, uint32_t* n, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
bool Put(char* out, uint32_t room, uint32_t* n, const char* fmt, ...) {
  if (*n >= room) return false;
  va_list ap;
  va_start(ap, fmt);
  const int w = std::vsnprintf(out + *n, room + 1 - *n, fmt, ap);
  va_end(ap);
  if (w < 0 || *n + static_cast<uint32_t>(w) > room) return false;
  *n += static_cast<uint32_t>(w);
  return true;
}

// ---- The queue ----

void Complete(Pp25Job* job, bool sent) {
  const uint8_t r[1] = {static_cast<uint8_t>(sent ? 1 : 0)};
  if (job->done != nullptr) job->done(r, job->flag == 1 ? sys_LocalPortId() : job->word);
}

void StartHead() {
  Pp25Job* job = nmea_JobQueueHead();
  if (job == nullptr) return;
  nmea_ReportBuild(&job->msg);
}

// ---- Sending ----

void SendResult(uint32_t code) { nmea_ReportDone(code); }

void Sap48Confirm(ByteStream* stream, uint32_t status) {
  sys_StreamFree(stream);
  if (g.active != 0) nmea_ReportDone(status == 0 ? 0 : 1);
}

void TextReceived(const uint8_t* bytes, uint32_t length, uint32_t sender) {
  char text[NMEA_TEXT_MAX + 1];
  const uint32_t n = length < NMEA_TEXT_MAX ? length : NMEA_TEXT_MAX;
  std::memcpy(text, bytes, n);
  text[n] = '\0';
  nmea_parse(text, sender);
}

void Sap48Receive(ByteStream* stream, uint32_t source, uint32_t, uint32_t) {
  if (stream == nullptr) return;
  uint8_t bytes[NMEA_TEXT_MAX];
  const uint16_t n = sys_StreamPeek(stream, bytes, sizeof bytes, 0);
  TextReceived(bytes, n, source);
  pd_DatagramRelease(stream, 0);
}

void UdpReceive(const LocUdpDatagram* d) {
  if (d == nullptr || d->stream == nullptr) return;
  uint8_t head[4] = {};
  if (sys_StreamPeek(d->stream, head, 4, 0) == 4 && std::memcmp(head, "$PP,", 4) == 0) {
    nmea_CommandReceive(d);
    return;
  }
  uint8_t bytes[NMEA_TEXT_MAX];
  const uint16_t n = sys_StreamPeek(d->stream, bytes, sizeof bytes, 0);
  TextReceived(bytes, n, 0);
}

// The sent notice (0x2C41 through the PERS service): the own id, the mode
// and two bytes 1 (sent); the state word non-zero, so nothing is stored.
void Notice(const Pp25Message* m, const char* text) {
  if (m->type != NMEA_TYPE_V && m->type != NMEA_TYPE_P && m->type != NMEA_TYPE_A) return;
  SessionSummary summary{};
  uint32_t mode = 0;
  if (call_GetSessionSummary(&summary) != 0) mode = m->type == NMEA_TYPE_P ? 5 : m->type == NMEA_TYPE_A ? 4 : 3;
  uint8_t source[PERS_NMEA_SOURCE_BYTES] = {};
  sys_PutBe32(source, g.c.ownId);
  sys_PutBe32(source + 4, mode);
  source[8] = 1;
  source[9] = 1;
  sys_PutBe32(source + 36, 1);
  pers_NmeaSentenceForward(source, text, 1);
}

// Shortens the checksum of every "$PP25" sentence of format digit "0":
// the XOR without the last character before "*".
void ShortenChecksums(char* text) {
  for (char* p = std::strstr(text, "$PP25"); p != nullptr; p = std::strstr(p + 1, "$PP25")) {
    char* star = std::strchr(p, '*');
    if (star == nullptr || star - p < 2) continue;
    const char* comma = std::strchr(p + 6, ',');
    if (comma == nullptr || comma > star || comma[1] != '0' || (comma[2] != ',' && comma + 2 != star)) continue;
    if (star[1] == '\0' || star[2] == '\0') continue;
    char hh[3];
    std::snprintf(hh, sizeof hh, "%02X", Xor(p + 1, star - 1));
    star[1] = hh[0];
    star[2] = hh[1];
  }
}

void Pp25Send(Pp25Message* m, char* text, uint32_t length) {
  if (g.started == 0) {
    nmea_ReportDone(1);
    return;
  }
  uint32_t keyRef = 0;
  if (!loc_DataKeyLookup(&keyRef)) {
    g.sentNotice = 1;
    nmea_ReportDone(1);
    return;
  }
  if (g.udp == 0 && FormatDigit() == 0) ShortenChecksums(text);
  g_sent_notice(text, length, g.udp != 0);
  if (g.udp != 0) {
    ByteStream* s = sys_StreamNewReader(text, length, STREAM_SEGMENT_READ_ONLY);
    uint32_t address = 0;
    uint16_t port = 0;
    if ((m->type == NMEA_TYPE_P_QUERY || m->type == NMEA_TYPE_P) && g.replyPort != 0) {
      address = g.replyAddress;
      port = g.replyPort;
      g.replyAddress = 0;
      g.replyPort = 0;
    }
    loc_UdpClientSend(s, address, port);
    sys_StreamFree(s);
  } else {
    ByteStream* s = sys_StreamNewZeroed(length != 0 ? length : 1);
    sys_StreamWrite(s, text, length);
    const uint32_t priority = m->type == NMEA_TYPE_V && m->destination == 0 ? 5 : 0;
    const uint32_t to = m->destination != 0 ? m->destination : g.c.destination;
    if (m->type == NMEA_TYPE_V || m->kind == 1) {
      pd_ServiceSend(NMEA_PP25_SAP, NMEA_PP25_MFID, s, priority, to, keyRef);
    } else {
      loc_PostLinkRequest(NMEA_PP25_SAP, NMEA_PP25_MFID, s, priority, to, keyRef, 0);
    }
  }
  Notice(m, text);
}

// ---- The transport's hooks ----

void SinkDone(const uint8_t* result, uint32_t) {
  if (g.active != 0) loc_ReportResult(result[0] != 0 ? 0 : 2);
}

void SinkSend(const LocReportTriggers* triggers, const GpsFix* fix) {
  const bool busy = !pd_ActivityWinnerBelow8() || call_SessionsBusy() ||
                    (pers_IsTrunkedScope() && g.udp != 0 && loc_UdpClientState() != LOC_UDPC_READY);
  if (busy) {
    if (g.active != 0) loc_ReportResult(3);
    return;
  }
  Pp25Job* job = nmea_JobNew(NMEA_TYPE_A, 0, SinkDone, fix != nullptr ? 1 : 0, 0, fix);
  job->word = (triggers->triggers & 0x1) != 0 ? 3 : 0;
  nmea_JobQueueAppend(job);
}
constexpr LocReportSink kSink = {SinkSend, nullptr, nullptr};

void SenderDone(const uint8_t*, uint32_t) {}

// The short data path's transmit function while the transport runs: a V
// report goes instead of the frame; the outcome reaches the path's slots.
void DataSender(const ShortDataTxOps* ops, const ShortDataTxDescriptor*, uint32_t, uint32_t, uint32_t direct) {
  g.sender = ops;
  nmea_JobQueueAppend(nmea_JobNew(NMEA_TYPE_V, 0, SenderDone, 0, direct != 0 ? 3 : 0, nullptr));
}

void RequestHook(const uint8_t* request, LocationRequestDoneFn done) {
  if (done == nullptr) log_Error(NMEA_LOG_NO_SENDER, HAL_HERE(), NMEA_TYPE_P_QUERY, 0);
  static LocationRequestDoneFn s_done;
  s_done = done;
  const uint32_t value = request != nullptr ? sys_GetBe32(request) : 0;
  nmea_JobQueueAppend(nmea_JobNew(NMEA_TYPE_P_QUERY, 0, [](const uint8_t* r, uint32_t) {
    if (s_done != nullptr) s_done(r);
  }, 0, value, nullptr));
}

void ReportNowHook(uint32_t value, uint8_t port, LocationQueryDoneFn done) {
  static LocationQueryDoneFn s_done;
  static uint8_t s_port;
  s_done = done;
  s_port = port;
  Pp25Job* job = nmea_JobNew(NMEA_TYPE_P, 0, [](const uint8_t* r, uint32_t) {
    if (s_done != nullptr) s_done(r, s_port);
  }, 0, value, nullptr);
  nmea_JobQueueAppend(job);  // started at once only when the queue was idle
}

void Install() {
  pers_SetLocationQueryHook(ReportNowHook);
  pers_SetLocationRequestHook(RequestHook);
  msg_ShortDataTransmitterSet(DataSender);
}

void Uninstall() {
  pers_SetLocationQueryHook(nullptr);
  pers_SetLocationRequestHook(nullptr);
  msg_ShortDataTransmitterSet(nullptr);
  loc_ReportSinkClear();
}

void Drain() {
  while (g.head != nullptr) {
    Pp25Job* job = g.head;
    g.head = job->next;
    Complete(job, false);
    sys_Free(job);
  }
  g.tail = nullptr;
}

}  // namespace

// ---- Start and stop ----

void nmea_Pp25Start() {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(0, 0);
  const uint16_t network = trk_GetCurrentNetworkIndex();
  g.c.digit = static_cast<uint8_t>(Field(NMEA_FIELD_FORMAT, 0, 8));
  g.c.gga = Field(NMEA_FIELD_GGA, 0, 1) != 0 ? 1 : 0;
  g.c.rmc = Field(NMEA_FIELD_RMC, 0, 1) != 0 ? 1 : 0;
  g.c.longForm = Field(NMEA_FIELD_LONG, 0, 1) != 0 ? 1 : 0;
  g.c.destination = Field(NMEA_FIELD_DESTINATION, 0, 32);
  g.c.ownId = Field(0x1C801, network, 32);
  g.c.acceptD = (Field(NMEA_FIELD_ACCEPT_D, 0, 1) | Field(0x11544, network, 1)) != 0 ? 1 : 0;
  g.c.udp = Field(NMEA_FIELD_UDP, 0, 1) != 0 ? 1 : 0;
  std::memset(g.c.name, 0, sizeof g.c.name);
  if (Field(NMEA_FIELD_NAME_ON, network, 1) == 1)
    (void)db_ReadString(nullptr, NMEA_FIELD_NAME, network, sizeof g.c.name - 1, 0, g.c.name, 0);
  g.started = 1;
}

void nmea_Pp25SapStart() {
  g.udp = 0;
  if (pd_ServiceRegister(NMEA_PP25_SAP, NMEA_PP25_MFID, TASK_PERS, Sap48Confirm, Sap48Receive) == 0)
    log_Error(NMEA_LOG_REGISTER, HAL_HERE(), NMEA_PP25_SAP, 0);
  Install();
  if (Field(LOC_FIELD_PROTOCOL, trk_GetCurrentNetworkIndex(), 8) == 2 && path_IsShuttingDown() == 0)
    (void)loc_ReportSinkSet(&kSink);
  g.active = 1;
}

void nmea_Pp25UdpStart() {
  g.udp = 1;
  g.commandAccept = g.c.acceptD;
  (void)loc_UdpClientOpen(kUdpOwner, nullptr, SendResult, UdpReceive);
  Install();
  (void)loc_ReportSinkSet(&kSink);
  g.active = 1;
}

void nmea_Pp25SapStop() {
  Drain();
  Uninstall();
  pd_ServiceUnregister(NMEA_PP25_SAP, NMEA_PP25_MFID);
  g.active = 0;
}

void nmea_Pp25UdpStop() {
  loc_UdpClientClose();
  Drain();
  Uninstall();
  g.udp = 0;
  g.replyAddress = 0;
  g.replyPort = 0;
  g.commandAccept = 0;
  g.active = 0;
}

// ---- Jobs ----

Pp25Job* nmea_JobNew(uint32_t type, uint32_t kind, Pp25DoneFn done, uint32_t flag, uint32_t word, const GpsFix* fix) {
  auto* job = static_cast<Pp25Job*>(sys_Calloc(1, sizeof(Pp25Job)));
  job->done = done;
  job->flag = flag;
  job->word = word;
  job->msg.type = type;
  job->msg.kind = kind;
  job->msg.id = NMEA_OWN_ID;
  job->msg.fixFlag = flag == 1 && fix != nullptr ? 1 : 0;
  if (fix != nullptr) job->fix = *fix;
  return job;
}

void nmea_JobQueueAppend(Pp25Job* job) {
  const bool idle = g.head == nullptr;
  job->next = nullptr;
  if (g.tail != nullptr) {
    g.tail->next = job;
  } else {
    g.head = job;
  }
  g.tail = job;
  if (idle) StartHead();
}

Pp25Job* nmea_JobQueueHead() { return g.head; }
bool nmea_JobQueueHasMore() { return g.head != nullptr && g.head->next != nullptr; }

void nmea_JobRemoveHead() {
  Pp25Job* job = g.head;
  if (job == nullptr) return;
  g.head = job->next;
  if (g.head == nullptr) g.tail = nullptr;
  sys_Free(job);
}

void nmea_ReportRequest(uint32_t id, Pp25DoneFn done) {
  Pp25Job* job = nmea_JobNew(NMEA_TYPE_A, 1, done, 0, 0, nullptr);
  job->msg.id = id;
  nmea_JobQueueAppend(job);
}

void nmea_ReportBuild(Pp25Message* m) {
  const Pp25Job* job = g.head;
  GpsFix latest{};
  const GpsFix* fix = &latest;
  if (job != nullptr && &job->msg == m && m->fixFlag != 0) {
    fix = &job->fix;
  } else {
    (void)gps_GetLatestFix(&latest);
  }
  m->sequence = g.sequence;
  m->extra = g.c.name[0] != '\0' ? g.c.name : nullptr;
  m->output = g.text;
  const uint32_t n = nmea_ReportText(m, fix, g.text, NMEA_TEXT_MAX);
  if (n == 0 || std::strstr(g.text, "$PP25") == nullptr) SYS_FATAL(n, m->type);
  Pp25Send(m, g.text, n);
}

void nmea_ReportDone(uint32_t result) {
  Pp25Job* job = nmea_JobQueueHead();
  if (job == nullptr) return;
  Complete(job, result == 0);
  // A job queued behind the head (also by its completion) is started below;
  // one the sender's call-backs queue on the then idle queue starts itself.
  const bool more = nmea_JobQueueHasMore();
  nmea_JobRemoveHead();
  const ShortDataTxOps* ops = g.sender;
  g.sender = nullptr;
  if (ops != nullptr) {
    if (result == 0) {
      if (ops->slot[2] != nullptr) ops->slot[2](0);
      if (ops->slot[1] != nullptr) ops->slot[1](0);
    } else if (ops->slot[1] != nullptr) {
      ops->slot[1](SD_TX_FAILED | (result == 5 ? LOC_SENDER_NO_KEY : 0));
    }
  }
  // Every job waiting behind the head is built when it comes to the head, a
  // report carrying its own fix copy (flag 1) too: appending builds a job
  // only on an idle queue, so such a report queued behind a busy head was
  // never built and, once at the head, held every later job back.
  if (more && nmea_JobQueueHead() != nullptr) StartHead();
}

// ---- Sentences ----

uint32_t nmea_Pp25Build(const Pp25Message* m, char* out, uint32_t room) {
  uint32_t n = 0;
  const uint32_t id = m->id == 0 || m->id == NMEA_OWN_ID ? g.c.ownId : m->id;
  bool ok = Put(out, room, &n, "$PP25,%X", static_cast<unsigned>(id));
  const bool longFields = g.c.longForm != 0 || (m->kind >= 1 && m->kind <= 3) ||
                          (m->type >= NMEA_TYPE_P_QUERY && m->type <= NMEA_TYPE_L_TEXT);
  if (ok && longFields) {
    const char* d = m->kind == 1 || m->kind == 3 ? "D" : m->kind == 2 ? "d" : "";
    const char letter[2] = {m->type <= 6 ? kLetters[m->type] : '\0', '\0'};
    ok = Put(out, room, &n, ",%X,%s,%s,%s,%02X", FormatDigit(), d, letter, m->extra != nullptr ? m->extra : "",
             m->sequence);
    if (ok && m->type != NMEA_TYPE_L_TEXT) {
      if (pers_IsTrunkedScope()) {
        int32_t cal = iotxrx_GetCalWord() / 10;
        if (cal < -128) cal = -128;
        if (cal > 127) cal = 127;
        ok = Put(out, room, &n, ",%02X", static_cast<unsigned>(cal) & 0xFF);
      } else {
        ok = Put(out, room, &n, ",");
      }
      SessionSummary summary{};
      if (ok && call_GetSessionSummary(&summary) != 0) {
        if (summary.addrState == 0)
          ok = Put(out, room, &n, ",%X", static_cast<unsigned>(Field(0x10704, summary.address, 16)));
        if (ok && FormatDigit() == 2) ok = Put(out, room, &n, ",%X", static_cast<unsigned>(trk_GetSelectedGroupId()));
      }
    }
  }
  if (ok) {
    const uint8_t x = Xor(out + 1, out + n);
    ok = Put(out, room, &n, "*%02X\r\n", x);
  }
  if (!ok) {
    if (room > 0) out[0] = '\0';
    return 0;
  }
  return n;
}

void nmea_Pp25ChecksumFix(char* text) {
  char* star = std::strrchr(text, '*');
  if (star == nullptr || star[1] == '\0' || star[2] == '\0') {
    log_Error(NMEA_LOG_NO_STAR, HAL_HERE(), static_cast<uint32_t>(std::strlen(text)), 0);
    return;
  }
  const char* dollar = std::strrchr(text, '$');
  if (dollar == nullptr || dollar > star) return;
  char hh[3];
  std::snprintf(hh, sizeof hh, "%02X", Xor(dollar + 1, star));
  star[1] = hh[0];
  star[2] = hh[1];
}

bool nmea_SentenceChecksumOk(const char* s, uint32_t length) {
  if (length < 4 || s[0] != '$') return false;
  const char* star = static_cast<const char*>(std::memchr(s, '*', length));
  if (star == nullptr || static_cast<uint32_t>(star - s) + 3 > length) return false;
  const int hi = HexDigit(star[1]), lo = HexDigit(star[2]);
  if (hi < 0 || lo < 0) return false;
  return Xor(s + 1, star) == static_cast<uint8_t>(hi << 4 | lo);
}

uint32_t nmea_ReportText(const Pp25Message* m, const GpsFix* fix, char* out, uint32_t room) {
  uint32_t n = 0;
  out[0] = '\0';
  if (m->type != NMEA_TYPE_P_QUERY && m->type != NMEA_TYPE_L && m->kind != 2) {
    const bool none = fix == nullptr || fix->status == GPS_FIX_NONE;
    if (g.c.gga != 0) {
      const char* gga = !none && fix->hasGga != 0 && fix->ggaText[0] == '$' ? fix->ggaText : kEmptyGga;
      if (!Put(out, room, &n, "%.*s\r\n", static_cast<int>(strnlen(gga, sizeof fix->ggaText)), gga)) return 0;
    }
    if (g.c.rmc != 0) {
      const char* rmc = !none && fix->hasRmc != 0 && fix->rmcText[0] == '$' ? fix->rmcText : kEmptyRmc;
      if (!Put(out, room, &n, "%.*s\r\n", static_cast<int>(strnlen(rmc, sizeof fix->rmcText)), rmc)) return 0;
    }
  }
  const uint32_t p = nmea_Pp25Build(m, out + n, room - n);
  return p == 0 ? 0 : n + p;
}

void nmea_MultiEntrySend(const char* const* names, uint32_t count) {
  if (count > NMEA_MULTI_ENTRIES) count = NMEA_MULTI_ENTRIES;
  char text[NMEA_TEXT_MAX + 1] = {};
  uint32_t n = 0;
  Pp25Message m{};
  m.type = NMEA_TYPE_L_TEXT;
  m.id = NMEA_OWN_ID;
  auto flush = [&](bool continued) {
    if (n == 0) return;
    if (continued) {
      // The last sentence's sequence field ends in "1" now.
      char* star = std::strrchr(text, '*');
      if (star != nullptr && star - text >= 1) {
        star[-1] = '1';
        nmea_Pp25ChecksumFix(text);
      }
    }
    Pp25Message send = m;
    Pp25Send(&send, text, n);
    n = 0;
    text[0] = '\0';
  };
  for (uint32_t i = 0; i < count; ++i) {
    m.sequence = static_cast<uint8_t>(g.sequence & 0xF0);
    m.extra = names[i];
    char one[NMEA_TEXT_MAX + 1];
    const uint32_t k = nmea_Pp25Build(&m, one, NMEA_TEXT_MAX);
    if (k == 0) continue;
    if (n + k > NMEA_TEXT_MAX) flush(true);
    std::memcpy(text + n, one, k + 1);
    n += k;
  }
  flush(false);
}

// ---- Receiving ----

void nmea_parse(const char* text, uint32_t sender) {
  if (text == nullptr) return;
  const uint32_t length = static_cast<uint32_t>(strnlen(text, NMEA_TEXT_MAX + 1));
  if (sender != 0 && sender == (g.c.ownId & 0xFFFFFF)) return;
  const char* pp = std::strstr(text, "$PP25");
  if (pp == nullptr) return;
  // Every GGA and RMC sentence present must pass its own check.
  for (const char* tag : {"$GPGGA", "$GLGGA", "$GPRMC", "$GLRMC"}) {
    for (const char* p = std::strstr(text, tag); p != nullptr; p = std::strstr(p + 1, tag))
      if (!nmea_SentenceChecksumOk(p, length - static_cast<uint32_t>(p - text))) return;
  }
  const uint32_t rest = length - static_cast<uint32_t>(pp - text);
  const char* star = static_cast<const char*>(std::memchr(pp, '*', rest));
  if (star == nullptr || static_cast<uint32_t>(star - pp) + 3 > rest) return;
  // The fields between "$PP25," and "*".
  const char* f[8] = {};
  uint32_t len[8] = {};
  uint32_t count = 0;
  for (const char* p = pp + 5; p < star && count < 8; ++p) {
    if (*p != ',') continue;
    f[count] = p + 1;
    const char* e = static_cast<const char*>(std::memchr(p + 1, ',', static_cast<size_t>(star - p - 1)));
    len[count] = static_cast<uint32_t>((e != nullptr ? e : star) - (p + 1));
    ++count;
  }
  if (count == 0) return;
  auto hex = [&](uint32_t i, uint32_t* out) {
    if (i >= count || len[i] == 0 || len[i] > 8) return false;
    uint32_t v = 0;
    for (uint32_t k = 0; k < len[i]; ++k) {
      const int d = HexDigit(f[i][k]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
  };
  uint32_t id = 0;
  if (!hex(0, &id)) return;
  uint32_t digit = 1;
  if (count > 1) {
    if (len[1] != 1 || f[1][0] < '0' || f[1][0] > '2') return;
    digit = static_cast<uint32_t>(f[1][0] - '0');
  }
  const uint32_t kind = count > 2 && len[2] == 1 ? (f[2][0] == 'D' ? 1u : f[2][0] == 'd' ? 2u : 0u) : 0u;
  const char letter = count > 3 && len[3] == 1 ? f[3][0] : 0;
  char name[NMEA_NAME_MAX + 1] = {};
  uint32_t nameLength = 0;
  if (count > 4) {
    nameLength = len[4] < NMEA_NAME_MAX ? len[4] : NMEA_NAME_MAX;
    std::memcpy(name, f[4], nameLength);
  }
  uint32_t sequence = 0;
  if (count > 5 && len[5] != 0 && !hex(5, &sequence)) return;
  // The checksum: format digit 0 without the last character before "*".
  const int hi = HexDigit(star[1]), lo = HexDigit(star[2]);
  if (hi < 0 || lo < 0) return;
  const uint8_t want = static_cast<uint8_t>(hi << 4 | lo);
  const uint8_t full = Xor(pp + 1, star);
  const uint8_t shortened = Xor(pp + 1, star - 1);
  if (digit == 0 ? (want != shortened && want != full) : want != full) return;
  ++g.accepted;

  char copy[NMEA_TEXT_MAX + 1];
  std::memcpy(copy, text, length > NMEA_TEXT_MAX ? NMEA_TEXT_MAX : length);
  copy[length > NMEA_TEXT_MAX ? NMEA_TEXT_MAX : length] = '\0';
  if (digit == 0) {
    char* s = copy + (pp - text) + (star - pp);
    char hh[3];
    std::snprintf(hh, sizeof hh, "%02X", full);
    s[1] = hh[0];
    s[2] = hh[1];
  }

  auto deliver = [&](uint32_t state, bool useName) {
    uint8_t source[PERS_NMEA_SOURCE_BYTES] = {};
    sys_PutBe32(source, id);
    char shown[kSourceNameMax + 1] = {};
    uint32_t shownLength = 0;
    if (useName) {
      std::memcpy(shown, name, nameLength);
      shownLength = nameLength;
    } else {
      shownLength = static_cast<uint32_t>(std::snprintf(shown, sizeof shown, "%u", static_cast<unsigned>(id)));
    }
    source[4] = static_cast<uint8_t>(shownLength);
    std::memcpy(source + 5, shown, shownLength);
    sys_PutBe32(source + 36, state);
    pers_NmeaSentenceForward(source, copy, 1);
  };

  if (letter == 'l') {
    deliver(2, g.c.name[0] != '\0');
    return;
  }
  const bool names = g.c.name[0] != '\0';
  if (kind == 1 && g.c.acceptD != 0) {
    g.requesterId = id;
    g.requesterSequence = static_cast<uint8_t>(sequence);
    deliver(0, names);
    return;
  }
  if (kind == 2) {
    g.requesterId = id;
    g.requesterSequence = static_cast<uint8_t>(sequence);
    if (g.ack != nullptr && id == (g.c.ownId & 0xFFFFFFFF) && sequence == g.sequence) {
      NmeaProprietary p{};
      std::memcpy(p.text, name, nameLength < sizeof p.text ? nameLength : sizeof p.text - 1);
      p.value = sequence;
      g.ack(&p);
    }
    g.sequence = static_cast<uint8_t>(g.sequence >= 255 ? 1 : g.sequence + 1);
    return;
  }
  switch (letter) {
    case 'V': deliver(3, names); return;
    case 'p': {
      Pp25Job* job = nmea_JobNew(NMEA_TYPE_P, 0, nullptr, 0, 0, nullptr);
      job->msg.destination = id;
      nmea_JobQueueAppend(job);
      return;
    }
    case 'L': pers_LocationRequestPost(5, sys_LocalPortId()); return;
    case 'P': deliver(1, names); return;
    default: deliver(4, names); return;
  }
}

void nmea_CommandReceive(const LocUdpDatagram* d) {
  g.replyAddress = 0;
  g.replyPort = 0;
  if (d == nullptr || d->stream == nullptr || g.commandAccept == 0) return;
  const uint16_t available = sys_StreamAvailable(d->stream);
  if (available <= 3) return;
  char c[kCommandChars + 1] = {};
  const uint16_t n = sys_StreamPeek(d->stream, c, available < kCommandChars ? available : kCommandChars, 0);
  if (n < 4 || std::memcmp(c, "$PP,", 4) != 0) return;
  uint32_t end = n;
  while (end > 4 && (c[end - 1] == ' ' || c[end - 1] == '\r' || c[end - 1] == '\n' || c[end - 1] == '\t')) --end;
  if (end >= 7 && c[end - 3] == '*') end -= 3;
  const uint32_t length = end - 4;
  if (length < 1 || length > 2) return;
  const char* command = c + 4;
  if (length == 2) {
    if (command[1] != 'Q') return;
    g.replyAddress = d->address;
    g.replyPort = d->port;
  }
  ++g.commands;
  switch (command[0]) {
    case 'L': pers_LocationRequestPost(1, 8); return;
    case 'X': pers_LocationCommandPost(3, 1, 0); return;
    default:
      g.replyAddress = 0;
      g.replyPort = 0;
      return;
  }
}

// The PERS service's "d" acknowledgement call-back.
void nmea_SetProprietaryListener(NmeaProprietaryFn fn) { g.ack = fn; }

// The one-shot sentence client of the emergency alarm cycle: a type 6,
// kind 1 report whose success byte reaches fn as the first byte (one client
// at a time: a second call before the first answer takes its place).
void nmea_StartOneShotClient(uint32_t argument, NmeaFirstByteFn fn, uint32_t) {
  static NmeaFirstByteFn s_fn;
  s_fn = fn;
  nmea_ReportRequest(argument, [](const uint8_t* r, uint32_t) {
    if (s_fn != nullptr) s_fn(r[0]);
  });
}

// The continuous query client: a request job as the request hook queues;
// fn hears the outcome only when enable is set.
void nmea_StartQueryClient(uint32_t argument, NmeaFirstByteFn fn, uint32_t enable) {
  static NmeaFirstByteFn s_fn;
  s_fn = enable != 0 ? fn : nullptr;
  nmea_JobQueueAppend(nmea_JobNew(NMEA_TYPE_P_QUERY, 0, [](const uint8_t* r, uint32_t) {
    if (s_fn != nullptr) s_fn(r[0]);
  }, 0, argument, nullptr));
}

// ---- Tests ----

Pp25View nmea_Pp25View() {
  uint32_t queued = 0;
  for (const Pp25Job* j = g.head; j != nullptr; j = j->next) ++queued;
  return {g.started, g.active,   g.udp,       g.sentNotice,    g.sequence,
          g.c.ownId, g.c.destination, FormatDigit(), g.c.gga, g.c.rmc,
          g.c.longForm, g.c.acceptD, g.commandAccept, g.requesterId, g.requesterSequence,
          g.replyAddress, g.replyPort, queued, g.accepted, g.commands};
}

NmeaSentNoticeFn nmea_Pp25SentNoticeTestSet(NmeaSentNoticeFn fn) {
  return sys_HookSet(g_sent_notice, fn, SentNoticeOwn);
}

void nmea_Pp25TestSet(uint8_t formatDigit, uint8_t gga, uint8_t rmc, uint8_t longForm, uint32_t ownId, uint8_t accept,
                      const char* name) {
  std::memset(g.c.name, 0, sizeof g.c.name);
  if (name != nullptr) std::strncpy(g.c.name, name, sizeof g.c.name - 1);
  g.c.acceptD = accept;
  g.commandAccept = accept;
  g.c.digit = formatDigit;
  g.c.gga = gga;
  g.c.rmc = rmc;
  g.c.longForm = longForm;
  g.c.ownId = ownId;
  g.started = 1;
}

// The jobs lived in the earlier machine's heap: forgotten, not freed.
void nmea_Pp25TestReset() { g = State{}; }

void nmea_Pp25TestAck(const NmeaProprietary* sentence) {
  if (g.ack != nullptr) g.ack(sentence);
}
