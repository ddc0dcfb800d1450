#include "device_api/coap/coap_engine.h"

#include <cstring>
#include <initializer_list>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/random.h"
#include "core/time_base.h"
#include "device_api/coap/coap_config.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/coap/coap_engine_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

CoapInterface g_interfaces[COAP_INTERFACE_SLOTS];
CoapInteraction* g_interactions;  // in creation order; the work step takes the head
uint16_t g_limit_per_endpoint = 1;
uint16_t g_limit_total = 1;

// A request answered (CON) or served (NON), kept so that a retry arriving
// after its interaction is gone is not served again. CON entries keep the
// answer's bytes (the piggy-backed response or the empty ACK).
struct Answered {
  uint8_t used;
  uint8_t con;
  uint8_t interface_id;
  uint16_t message_id;
  uint16_t length;
  CoapEndpoint endpoint;
  uint64_t since;   // ms: when the request arrived
  uint8_t* bytes;   // coap_Alloc block, null for NON
};
Answered g_answered[COAP_ANSWERED_MAX];
uint32_t g_answered_dropped;

void LogAnswer(CoapResult r, uint16_t message_id) {
  if (r != COAP_OK) log_Error(COAP_LOG_ANSWER_FAILED, HAL_HERE(), r, message_id);
}

void Unlink(CoapInteraction* ia) {
  for (CoapInteraction** at = &g_interactions; *at != nullptr; at = &(*at)->next) {
    if (*at == ia) {
      *at = ia->next;
      ia->next = nullptr;
      return;
    }
  }
}

void Append(CoapInteraction* ia) {
  CoapInteraction** at = &g_interactions;
  while (*at != nullptr) at = &(*at)->next;
  ia->next = nullptr;
  *at = ia;
}

bool Transmit(uint8_t interface_id, const CoapEndpoint* to, const uint8_t* bytes, uint16_t length) {
  const CoapInterface* itf = coap_FindInterface(interface_id);
  if (itf == nullptr || itf->transmit == nullptr) return false;
  CoapDatagram d = {};
  d.data = bytes;
  d.length = length;
  d.sender = itf->local;
  d.receiver = *to;
  return itf->transmit(interface_id, &d);
}

// ---- Remembered answers ------------------------------------------------------------------

uint32_t LifetimeOf(const Answered& a) { return a.con != 0 ? COAP_EXCHANGE_LIFETIME_MS : COAP_NON_LIFETIME_MS; }

void Forget(Answered& a) {
  coap_Free(a.bytes);
  a = Answered{};
}

void ForgetExpired(uint64_t now) {
  for (Answered& a : g_answered)
    if (a.used != 0 && now - a.since > LifetimeOf(a)) Forget(a);
}

Answered* Oldest() {
  Answered* oldest = nullptr;
  for (Answered& a : g_answered)
    if (a.used != 0 && (oldest == nullptr || a.since < oldest->since)) oldest = &a;
  return oldest;
}

// Keeps the answer of a server interaction that is ending, when it had one.
void Remember(const CoapInteraction* ia) {
  const CoapMessage* rq = ia->request;
  if (rq == nullptr) return;
  const bool con = rq->type == COAP_TYPE_CON;
  if (con ? ia->acknowledged == 0 : ia->state != COAP_STATE_RESPONDED) return;
  ForgetExpired(sys_NowMs());
  uint8_t bytes[4] = {0x60, 0x00, static_cast<uint8_t>(rq->message_id >> 8), static_cast<uint8_t>(rq->message_id)};
  const uint8_t* answer = nullptr;
  uint16_t length = 0;
  CoapMessage* piggy = ia->response != nullptr && ia->response->type == COAP_TYPE_ACK ? ia->response : nullptr;
  if (con) {
    length = piggy != nullptr ? coap_EstimateSize(piggy) : 4;
    answer = bytes;
  }
  // The table's blocks count against the held bytes like any peer's: the
  // oldest answers give way when a new one would pass the admission level.
  const uint32_t cost = con ? coap_BlockCost(length) : 0;
  while (coap_HeldBytes() + cost > COAP_HELD_BYTES_MAX - COAP_NOTIFY_RESERVE) {
    Answered* old = Oldest();
    if (old == nullptr) return;
    Forget(*old);
    ++g_answered_dropped;
  }
  Answered* slot = nullptr;
  for (Answered& a : g_answered)
    if (a.used == 0 && slot == nullptr) slot = &a;
  if (slot == nullptr) {
    slot = Oldest();
    Forget(*slot);
    ++g_answered_dropped;
  }
  slot->used = 1;
  slot->con = con ? 1 : 0;
  slot->interface_id = ia->interface_id;
  slot->message_id = rq->message_id;
  slot->endpoint = ia->endpoint;
  slot->since = rq->timestamp;
  if (con) {
    slot->bytes = static_cast<uint8_t*>(coap_Alloc(length));
    slot->length = piggy != nullptr ? coap_Serialize(piggy, slot->bytes, length) : length;
    if (piggy == nullptr) std::memcpy(slot->bytes, answer, length);
  }
}

// A request already answered: the CON answer is sent again, a NON request
// dropped. True when the request was one of them.
bool AnsweredAgain(const CoapMessage* request, uint8_t interface_id, const CoapEndpoint* peer) {
  ForgetExpired(sys_NowMs());
  for (Answered& a : g_answered) {
    if (a.used == 0 || a.interface_id != interface_id || a.message_id != request->message_id ||
        !coap_EndpointEqual(&a.endpoint, peer))
      continue;
    if (request->type == COAP_TYPE_CON && a.bytes != nullptr && !Transmit(interface_id, peer, a.bytes, a.length))
      log_Error(COAP_LOG_ANSWER_FAILED, HAL_HERE(), COAP_ERR_NETWORK, a.message_id);
    return true;
  }
  return false;
}


// ---- Receive-path answers ------------------------------------------------------------------

CoapCounters g_counters;

// A header-only answer to a CON or NON request: ACK with its message id for
// CON, NON with a fresh id for NON; the request's token.
CoapResult Answer(uint8_t interface_id, const CoapEndpoint* peer, const CoapMessage* request, uint32_t code) {
  const bool con = request->type == COAP_TYPE_CON;
  return coap_SendEmpty(interface_id, peer, con ? COAP_TYPE_ACK : COAP_TYPE_NON, code,
                        con ? request->message_id : coap_NextMessageId(), request->token, request->token_length);
}

// A request with a critical option the engine does not know, or whose value
// is outside its length range: 4.02 for CON, nothing for NON. Frees m.
void RefuseBadOption(uint8_t interface_id, const CoapEndpoint* peer, CoapMessage* m) {
  coap_Trace("- (!) Received msg has unknown critical option!!!\r\n");
  if (m->type == COAP_TYPE_CON) LogAnswer(Answer(interface_id, peer, m, COAP_CODE_BAD_OPTION), m->message_id);
  coap_FreeMessage(m);
}

// A message without payload built on the stack; options (or null) belong
// to the caller.
CoapResult SendHead(uint8_t interface_id, const CoapEndpoint* to, uint32_t type, uint32_t code, uint16_t message_id,
                    uint64_t token, uint8_t token_length, CoapOption* options) {
  CoapMessage m;
  coap_InitMessage(&m);
  m.type = type;
  m.code = code;
  m.message_id = message_id;
  m.token = token;
  m.token_length = token_length;
  m.options = options;
  return coap_SendMessage(&m, interface_id, to);
}

// 4.13 with Size1 (the largest body taken): built on the stack like the
// other header-only answers (4 + 8 token + 4 option bytes fit 16).
CoapResult SendTooLarge(uint8_t interface_id, const CoapEndpoint* peer, uint32_t type, uint16_t message_id,
                        uint64_t token, uint8_t token_length) {
  uint8_t size1[2] = {static_cast<uint8_t>(COAP_PAYLOAD_MAX >> 8), static_cast<uint8_t>(COAP_PAYLOAD_MAX & 0xFF)};
  CoapOption option = {nullptr, COAP_OPTION_SIZE1, sizeof size1, size1};
  ++g_counters.too_large;
  return SendHead(interface_id, peer, type, COAP_CODE_REQUEST_TOO_LARGE, message_id, token, token_length, &option);
}

// The block options of a request: SZX 7 is reserved (4.00), and a Block1
// block that ends past the largest body is refused (4.13), as is one with
// more blocks to follow: bodies are taken whole, so a handler never sees a
// part of one. True when the request was answered.
bool RefusedBlock(uint8_t interface_id, const CoapEndpoint* peer, const CoapMessage* m) {
  const bool con = m->type == COAP_TYPE_CON;
  for (uint16_t number : {COAP_OPTION_BLOCK2, COAP_OPTION_BLOCK1}) {
    CoapBlockOption block = {};
    if (coap_GetBlockOption(m->options, number, &block) == COAP_BAD_OPTION_VAL) {
      LogAnswer(Answer(interface_id, peer, m, COAP_CODE_BAD_REQUEST), m->message_id);
      return true;
    }
  }
  CoapBlockOption block1 = {};
  if (coap_GetBlockOption(m->options, COAP_OPTION_BLOCK1, &block1) == COAP_OK &&
      (block1.more != 0 || static_cast<uint64_t>(block1.block) * block1.size + m->payload_length > COAP_PAYLOAD_MAX)) {
    LogAnswer(SendTooLarge(interface_id, peer, con ? COAP_TYPE_ACK : COAP_TYPE_NON,
                           con ? m->message_id : coap_NextMessageId(), m->token, m->token_length),
              m->message_id);
    return true;
  }
  return false;
}

// A datagram the parser refused. Under 4 bytes or of another version it is
// not a CoAP message at all: dropped. A body over the largest taken, behind a
// sound head, token and options: a request gets 4.13 (the body never reaches
// a resource). Any other format error: a CON message is rejected with RST
// (its message id is readable), other types are dropped.
void Unparsed(uint8_t interface_id, const CoapDatagram* datagram, CoapParseResult parsed) {
  const uint8_t* b = datagram->data;
  if (b == nullptr || datagram->length < 4 || b[0] >> 6 != 1) {
    ++g_counters.unparsable;
    return;
  }
  const uint32_t type = b[0] >> 4 & 3u;
  const uint32_t code = b[1];
  const auto mid = static_cast<uint16_t>(b[2] << 8 | b[3]);
  const bool con = type == COAP_TYPE_CON;
  if (parsed == COAP_PARSE_TOO_MUCH_PAYLOAD && (con || type == COAP_TYPE_NON)) {
    if (coap_IsRequestCode(code)) {
      // The parser read the token before it met the body: its length is 0..8
      // and its bytes lie inside the datagram.
      const uint8_t token_length = b[0] & 0x0F;
      uint64_t token = 0;
      for (uint8_t i = 0; i < token_length; ++i) token = token << 8 | b[4 + i];
      LogAnswer(SendTooLarge(interface_id, &datagram->sender, con ? COAP_TYPE_ACK : COAP_TYPE_NON,
                             con ? mid : coap_NextMessageId(), token, token_length),
                mid);
    } else {
      LogAnswer(coap_SendReset(interface_id, &datagram->sender, mid), mid);
    }
    return;
  }
  if (!con) {
    ++g_counters.format_drops;
    return;
  }
  ++g_counters.format_resets;
  LogAnswer(coap_SendReset(interface_id, &datagram->sender, mid), mid);
}

}  // namespace

// ---- Interfaces ----------------------------------------------------------------------------

CoapInterface* coap_AllocInterface() {
  for (CoapInterface& itf : g_interfaces) {
    if (itf.in_use == 0) {
      itf = CoapInterface{};
      itf.receive = coap_HandleDatagram;
      return &itf;
    }
  }
  return nullptr;
}

CoapInterface* coap_FindInterface(uint8_t id) {
  for (CoapInterface& itf : g_interfaces)
    if (itf.in_use != 0 && itf.id == id) return &itf;
  return nullptr;
}

// ---- Receive path ----------------------------------------------------------------------------

void coap_HandleDatagram(uint8_t interface_id, const CoapDatagram* datagram) {
  if (datagram == nullptr) return;
  coap_Trace("\r\n<<<<<<<<<<<<<<<<<<<<<<\r\nNew Datagram received [%d Bytes], Interface #%u\r\n", datagram->length,
             interface_id);
  coap_Trace("Sending Endpoint: ");
  coap_PrintEndpoint(&datagram->sender);
  CoapMessage* m = nullptr;
  const CoapParseResult parsed = coap_ParseMessage(datagram->data, datagram->length, &m);
  if (parsed != COAP_PARSE_SUCCESS) {
    coap_Trace("- (!) ERROR (!) :");
    coap_Trace("ParseResult: %s\r\n", coap_ParseResultName(parsed));
    Unparsed(interface_id, datagram, parsed);
    return;
  }
  coap_PrintMessage(m);
  const CoapEndpoint* peer = &datagram->sender;
  const bool con = m->type == COAP_TYPE_CON;
  const bool request = coap_IsRequestCode(m->code);
  const bool served_type = con || m->type == COAP_TYPE_NON;  // a request of these types gets an answer
  const uint16_t mid = m->message_id;

  if (con && m->code == COAP_CODE_EMPTY) {  // a ping
    LogAnswer(coap_SendReset(interface_id, peer, mid), mid);
    coap_FreeMessage(m);
    return;
  }
  // Option values outside their lengths: checked before the path is looked
  // up, since an overlong Uri-Path segment names no resource.
  if (request && served_type && coap_CheckOptionRanges(m) != 0) {
    RefuseBadOption(interface_id, peer, m);
    return;
  }
  CoapResource* resource = nullptr;
  if (request && served_type) {
    resource = coap_FindResource(nullptr, m->options);
    if (resource == nullptr || resource->handler == nullptr) {
      LogAnswer(Answer(interface_id, peer, m, COAP_CODE_NOT_FOUND), mid);
      coap_FreeMessage(m);
      return;
    }
  }
  if ((m->type == COAP_TYPE_ACK && request) || (m->type == COAP_TYPE_RST && m->code != COAP_CODE_EMPTY)) {
    coap_FreeMessage(m);
    return;
  }
  if (coap_FirstUnknownCritical(m->options) != 0) {
    if (request) {
      RefuseBadOption(interface_id, peer, m);
      return;
    }
    coap_Trace("- (!) Received msg has unknown critical option!!!\r\n");
    if (con) LogAnswer(coap_SendReset(interface_id, peer, mid), mid);
    coap_FreeMessage(m);
    return;
  }
  if (request && RefusedBlock(interface_id, peer, m)) {
    coap_FreeMessage(m);
    return;
  }
  if (m->type == COAP_TYPE_ACK) {
    if (coap_FindInteractionByMid(COAP_RESPONSE_ACKED, mid, peer) == nullptr)
      coap_Trace("- (?) Got ACK on (no more?) existing message id: %d\r\n", mid);
    if (m->code != COAP_CODE_EMPTY) {
      coap_Trace("- piggybacked response received\r\n");
      coap_Trace("- could not piggybacked response to any request!\r\n");
    }
    coap_FreeMessage(m);
    return;
  }
  if (m->type == COAP_TYPE_RST) {
    if (coap_FindInteractionByMid(COAP_RESPONSE_RESET, mid, peer) == nullptr)
      coap_Trace("- (?) Got Reset on (no more?) existing message id: %d\r\n", mid);
    coap_FreeMessage(m);
    return;
  }
  if (request) {
    const uint64_t token = m->token;
    const uint8_t token_length = m->token_length;
    const CoapResult r = coap_NewServerInteraction(m, resource, interface_id, datagram);  // takes m
    if (r != COAP_OK && r != COAP_ERR_EXISTING && con)
      LogAnswer(coap_SendEmpty(interface_id, peer, COAP_TYPE_ACK, coap_ResultToCode(r), mid, token, token_length),
                mid);
    return;
  }
  coap_Trace("no active interaction found to match remote msg to...\r\n");
  LogAnswer(coap_SendReset(interface_id, peer, mid), mid);
  coap_FreeMessage(m);
}

// ---- Interactions ------------------------------------------------------------------------------

CoapResult coap_SetLimits(uint16_t per_endpoint, uint16_t total) {
  if (per_endpoint == 0 || total == 0) return COAP_ERR_ARGUMENT;
  g_limit_per_endpoint = per_endpoint;
  g_limit_total = total;
  return COAP_OK;
}

uint16_t coap_LimitPerEndpoint() { return g_limit_per_endpoint; }
uint16_t coap_LimitTotal() { return g_limit_total; }

CoapInteraction* coap_NewInteraction(uint8_t role, uint8_t state, const CoapEndpoint* endpoint,
                                     uint8_t interface_id) {
  auto* ia = static_cast<CoapInteraction*>(coap_Alloc(sizeof(CoapInteraction)));
  std::memset(ia, 0, sizeof *ia);
  ia->role = role;
  ia->state = state;
  ia->endpoint = *endpoint;
  ia->interface_id = interface_id;
  Append(ia);
  return ia;
}

CoapResult coap_NewServerInteraction(CoapMessage* request, CoapResource* resource, uint8_t interface_id,
                                     const CoapDatagram* datagram) {
  if (request == nullptr) return COAP_ERR_ARGUMENT;
  if (!coap_IsRequestCode(request->code) || datagram == nullptr) {
    coap_FreeMessage(request);
    return COAP_ERR_ARGUMENT;
  }
  const CoapEndpoint* peer = &datagram->sender;
  uint32_t same_endpoint = 0;
  uint32_t total = 0;
  for (CoapInteraction* ia = g_interactions; ia != nullptr; ia = ia->next) {
    if (ia->role != COAP_ROLE_SERVER) continue;
    ++total;
    if (!coap_EndpointEqual(&ia->endpoint, peer)) continue;
    if (ia->interface_id == interface_id && ia->request != nullptr &&
        ia->request->message_id == request->message_id) {
      if (ia->request->type == COAP_TYPE_CON && ia->state == COAP_STATE_POSTPONED)
        LogAnswer(coap_SendEmptyAck(interface_id, peer, request->message_id), request->message_id);
      coap_FreeMessage(request);
      return COAP_ERR_EXISTING;
    }
    ++same_endpoint;
  }
  if (AnsweredAgain(request, interface_id, peer)) {
    coap_FreeMessage(request);
    return COAP_ERR_EXISTING;
  }
  if (same_endpoint >= g_limit_per_endpoint || total >= g_limit_total) {
    log_Error(COAP_LOG_LIMIT_REACHED, HAL_HERE(), same_endpoint, total);
    coap_FreeMessage(request);
    return COAP_ERR_CAPABILITY_REACHED;
  }
  if (coap_HeldBytes() + coap_BlockCost(sizeof(CoapInteraction)) > COAP_HELD_BYTES_MAX - COAP_NOTIFY_RESERVE) {
    log_Error(COAP_LOG_HELD_BYTES, HAL_HERE(), coap_HeldBytes(), 1);
    coap_FreeMessage(request);
    return COAP_ERR_CAPABILITY_REACHED;
  }
  CoapInteraction* ia = coap_NewInteraction(COAP_ROLE_SERVER, COAP_STATE_NEW, peer, interface_id);
  ia->resource = resource;
  ia->request = request;
  return COAP_OK;
}

bool coap_HasPendingWork() {
  for (const CoapInteraction* ia = g_interactions; ia != nullptr; ia = ia->next)
    if (ia->state == COAP_STATE_NEW || ia->state == COAP_STATE_NOTIFY) return true;
  return false;
}

void coap_DoWork() {
  coap_RefreshAllResources();
  CoapInteraction* ia = g_interactions;
  if (ia == nullptr) return;
  if (ia->sleep_until > sys_NowMs()) {
    coap_RequeueInteraction(ia);
    return;
  }
  if (ia->role == COAP_ROLE_SERVER) {
    coap_ServeRequest(ia);
  } else if (ia->role == COAP_ROLE_NOTIFICATION) {
    coap_NotificationWork(ia);
  } else {
    sys_Fatal(COAP_FATAL_STATE, static_cast<uint32_t>(ia->role) << 8 | ia->state, HAL_HERE());
  }
}

CoapResult coap_SendResponse(CoapInteraction* ia, uint8_t next_state) {
  const CoapResult r = coap_SendMessage(ia->response, ia->interface_id, &ia->endpoint);
  if (r != COAP_OK) {
    log_Error(COAP_LOG_SEND_FAILED, HAL_HERE(), r, ia->response != nullptr ? ia->response->message_id : 0);
    return r;
  }
  if (ia->response->type == COAP_TYPE_ACK) ia->acknowledged = 1;
  if (ia->response->type == COAP_TYPE_CON) coap_SetAckDeadline(ia, ia->retransmissions);
  ia->state = next_state;
  coap_RequeueInteraction(ia);
  return COAP_OK;
}

CoapResult coap_Retransmit(CoapInteraction* ia) {
  const CoapResult r = coap_SendMessage(ia->response, ia->interface_id, &ia->endpoint);
  if (r != COAP_OK) return r;
  ++ia->retransmissions;
  coap_SetAckDeadline(ia, ia->retransmissions);
  coap_RequeueInteraction(ia);
  return COAP_OK;
}

CoapRespStatus CheckRespStatus(CoapInteraction* ia) {
  const CoapMessage* rsp = ia->response;
  if (rsp == nullptr) sys_Fatal(COAP_FATAL_NO_RESPONSE, static_cast<uint32_t>(ia->role) << 8 | ia->state, HAL_HERE());
  if (ia->response_flag == COAP_RESPONSE_RESET) {
    coap_Trace("- Response reset by remote client -> Interaction aborted\r\n");
    return RESP_STATUS_RESET;
  }
  const uint64_t now = sys_NowMs();
  switch (rsp->type) {
    case COAP_TYPE_NON:
    case COAP_TYPE_ACK:
      return now - rsp->timestamp > COAP_LINGER_MS ? RESP_STATUS_DONE : RESP_STATUS_LINGER;
    case COAP_TYPE_CON:
      if (ia->response_flag == COAP_RESPONSE_ACKED) {
        coap_Trace("- Response ACKed by Client -> Transaction ended succesfully\r\n");
        return RESP_STATUS_DONE;
      }
      if (ia->ack_deadline >= now) return RESP_STATUS_WAIT_ACK;
      if (ia->retransmissions < COAP_MAX_RETRANSMISSIONS) {
        coap_Trace("- (!) Retry num %d\r\n", ia->retransmissions + 1);
        return RESP_STATUS_RETRY;
      }
      coap_Trace("- (!) ACK timeout on sending response, giving up! Resp.MiD: %d\r\n", rsp->message_id);
      return RESP_STATUS_TIMEOUT;
    default:
      coap_Trace("(!!!) CheckRespStatus(...) RESP_STATUS_UNKNOWN !?!?\r\n");
      return RESP_STATUS_UNKNOWN;
  }
}

void coap_SetAckDeadline(CoapInteraction* ia, uint8_t n) {
  const uint32_t lo = COAP_ACK_TIMEOUT_MS << n;
  ia->ack_deadline = sys_NowMs() + sys_RandomRange(lo, lo + lo / 2);
}

void coap_SleepFor(CoapInteraction* ia, uint32_t ms) { ia->sleep_until = sys_NowMs() + ms; }

void coap_RequeueInteraction(CoapInteraction* ia) {
  Unlink(ia);
  Append(ia);
}

void coap_DeleteInteraction(CoapInteraction* ia) {
  if (ia == nullptr) return;
  if (ia->role == COAP_ROLE_SERVER) Remember(ia);
  Unlink(ia);
  coap_FreeMessage(ia->request);
  coap_FreeMessage(ia->response);
  coap_Free(ia);
}

CoapInteraction* coap_FindInteractionByMid(uint8_t flag, uint16_t message_id, const CoapEndpoint* endpoint) {
  for (CoapInteraction* ia = g_interactions; ia != nullptr; ia = ia->next) {
    if (ia->response == nullptr || ia->response->message_id != message_id) continue;
    if (!coap_EndpointEqual(&ia->endpoint, endpoint)) continue;
    ia->response_flag = flag;
    return ia;
  }
  return nullptr;
}

CoapInteraction* coap_FindNotification(const CoapObserver* observer) {
  for (CoapInteraction* ia = g_interactions; ia != nullptr; ia = ia->next)
    if (ia->role == COAP_ROLE_NOTIFICATION && ia->observer == observer) return ia;
  return nullptr;
}

void coap_ForgetResource(const CoapResource* resource) {
  for (CoapInteraction* ia = g_interactions; ia != nullptr; ia = ia->next) {
    if (ia->resource != resource) continue;
    ia->resource = nullptr;
    ia->observer = nullptr;
  }
}

void coap_ForgetObserver(const CoapObserver* observer) {
  for (CoapInteraction* ia = g_interactions; ia != nullptr; ia = ia->next)
    if (ia->observer == observer) ia->observer = nullptr;
}

// ---- Header-only answers ---------------------------------------------------------------------------

CoapResult coap_SendEmpty(uint8_t interface_id, const CoapEndpoint* to, uint32_t type, uint32_t code,
                          uint16_t message_id, uint64_t token, uint8_t token_length) {
  return SendHead(interface_id, to, type, code, message_id, token, token_length, nullptr);
}

CoapResult coap_SendEmptyAck(uint8_t interface_id, const CoapEndpoint* to, uint16_t message_id) {
  return coap_SendEmpty(interface_id, to, COAP_TYPE_ACK, COAP_CODE_EMPTY, message_id, 0, 0);
}

CoapResult coap_SendReset(uint8_t interface_id, const CoapEndpoint* to, uint16_t message_id) {
  return coap_SendEmpty(interface_id, to, COAP_TYPE_RST, COAP_CODE_EMPTY, message_id, 0, 0);
}

// ---- Test hooks --------------------------------------------------------------------------------------

const CoapCounters* coap_GetCounters() { return &g_counters; }

CoapInteraction* coap_InteractionList() { return g_interactions; }
uint32_t coap_AnsweredCount() {
  uint32_t n = 0;
  for (const Answered& a : g_answered) n += a.used;
  return n;
}
uint32_t coap_AnsweredDropped() { return g_answered_dropped; }
void coap_ForgetAnswers() {
  for (Answered& a : g_answered) Forget(a);
}

void coap_EngineTestReset() {
  while (g_interactions != nullptr) {
    CoapInteraction* ia = g_interactions;
    g_interactions = ia->next;
    coap_FreeMessage(ia->request);
    coap_FreeMessage(ia->response);
    coap_Free(ia);
  }
  for (Answered& a : g_answered) Forget(a);
  g_answered_dropped = 0;
  g_counters = CoapCounters{};
  for (CoapInterface& itf : g_interfaces) itf = CoapInterface{};
  g_limit_per_endpoint = 1;
  g_limit_total = 1;
}

void coap_EngineTestForget() {
  g_interactions = nullptr;
  for (Answered& a : g_answered) a = Answered{};
  g_answered_dropped = 0;
  g_counters = CoapCounters{};
  for (CoapInterface& itf : g_interfaces) itf = CoapInterface{};
  g_limit_per_endpoint = 1;
  g_limit_total = 1;
}
