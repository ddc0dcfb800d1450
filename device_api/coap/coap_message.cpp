#include "device_api/coap/coap_message.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/time_base.h"
#include "device_api/coap/coap_engine.h"
#include "device_api/coap/coap_message_test_hooks.h"
#include "platform/hal/hal.h"

namespace {

// Every engine block carries its size in front of the caller's bytes, so the
// count can be taken back exactly at the free. 8 bytes keep the heap's 8-byte
// alignment for the records behind it.
constexpr uint32_t kPrefix = 8;

uint32_t g_held_bytes;
uint16_t g_message_id;
CoapTraceSink g_trace_sink;

constexpr uint16_t kKnownCritical[] = {3, 7, 11, 23, 27, 4, 12, 15, COAP_OPTION_ACCEPT};

// Value lengths (bytes) and repeat rule of the options the engine reads in a
// request, from the option tables of the message, observation and block-wise
// standards. A value outside its range, or an option that may appear once
// appearing again, is treated as an unrecognised option.
struct OptionRange {
  uint16_t number;
  uint16_t min;
  uint16_t max;
  bool repeatable;
};
constexpr OptionRange kOptionRanges[] = {
    {COAP_OPTION_URI_HOST, 1, 255, false},
    {COAP_OPTION_ETAG, 1, 8, true},
    {COAP_OPTION_OBSERVE, 0, 3, false},
    {COAP_OPTION_URI_PORT, 0, 2, false},
    {COAP_OPTION_LOCATION_PATH, 0, 255, true},
    {COAP_OPTION_URI_PATH, 0, 255, true},
    {COAP_OPTION_CONTENT_FORMAT, 0, 2, false},
    {COAP_OPTION_URI_QUERY, 0, 255, true},
    {COAP_OPTION_ACCEPT, 0, 2, false},
    {COAP_OPTION_LOCATION_QUERY, 0, 255, true},
    {COAP_OPTION_BLOCK2, 0, 3, false},
    {COAP_OPTION_BLOCK1, 0, 3, false},
    {COAP_OPTION_SIZE2, 0, 4, false},
    {COAP_OPTION_SIZE1, 0, 4, false},
};
static_assert(sizeof kOptionRanges / sizeof kOptionRanges[0] == 14, "one row per option the engine reads");

const OptionRange* RangeOf(uint16_t number) {
  for (const OptionRange& r : kOptionRanges)
    if (r.number == number) return &r;
  return nullptr;
}

const char* const kResultNames[] = {
    "COAP_OK",
    "COAP_ERR_ARGUMENT",
    "COAP_ERR_SOCKET",
    "COAP_ERR_NETWORK",
    "COAP_ERR_OUT_OF_MEMORY",
    "COAP_ERR_CAPABILITY_REACHED",
    "COAP_ERR_NOT_FOUND",
    "COAP_ERR_WRONG_OPTION",
    "COAP_ERR_EXISTING",
    "COAP_ERR_WRONG_REQUEST",
    "COAP_BAD_OPTION_VAL",
    "COAP_BAD_OPTION_LEN",
    "COAP_ERR_UNKNOWN",
};
static_assert(sizeof kResultNames / sizeof kResultNames[0] == COAP_ERR_UNKNOWN + 1);

// Response code of each result (index = CoapResult).
constexpr uint8_t kResultCodes[] = {160, 160, 160, 160, 163, 163, 160, 130, 160, 128, 130, 130};
static_assert(sizeof kResultCodes == COAP_BAD_OPTION_LEN + 1);

const char* const kParseNames[] = {
    "COAP_PARSE_SUCCESS",
    "COAP_PARSE_DATAGRAM_TOO_SHORT",
    "COAP_PARSE_UNKOWN_COAP_VERSION",
    "COAP_PARSE_MESSAGE_FORMAT_ERROR",
    "COAP_PARSE_TOO_MANY_OPTIONS",
    "COAP_PARSE_TOO_LONG_OPTION",
    "COAP_PARSE_TOO_MUCH_PAYLOAD",
    "COAP_PARSE_INTERNAL_ERROR",
};
static_assert(sizeof kParseNames / sizeof kParseNames[0] == COAP_PARSE_INTERNAL_ERROR + 1);

// The extra bytes of an option delta or length field.
uint32_t ExtendedBytes(uint32_t v) { return v <= 12 ? 0 : v <= 268 ? 1 : 2; }
uint8_t Nibble(uint32_t v) { return static_cast<uint8_t>(v <= 12 ? v : v <= 268 ? 13 : 14); }

// Appends an extended field after its nibble.
uint16_t PutExtended(uint8_t* out, uint16_t at, uint32_t v) {
  if (v > 268) {
    const uint32_t x = v - 269;
    out[at++] = static_cast<uint8_t>(x >> 8);
    out[at++] = static_cast<uint8_t>(x);
  } else if (v > 12) {
    out[at++] = static_cast<uint8_t>(v - 13);
  }
  return at;
}

CoapOption* NewOption(uint16_t number, const uint8_t* bytes, uint16_t length) {
  auto* o = static_cast<CoapOption*>(coap_Alloc(sizeof(CoapOption) + length));
  o->next = nullptr;
  o->number = number;
  o->length = length;
  o->value = nullptr;
  if (length > 0) {
    o->value = reinterpret_cast<uint8_t*>(o + 1);
    if (bytes != nullptr) {
      std::memcpy(o->value, bytes, length);
    } else {
      std::memset(o->value, 0, length);
    }
  }
  return o;
}

const CoapOption* FirstOption(const CoapOption* list, uint16_t number) {
  for (const CoapOption* o = list; o != nullptr; o = o->next)
    if (o->number == number) return o;
  return nullptr;
}

// Removes the first option of number from the list (none: nothing).
void RemoveFirst(CoapOption** list, uint16_t number) {
  for (CoapOption** at = list; *at != nullptr; at = &(*at)->next) {
    if ((*at)->number == number) {
      CoapOption* gone = *at;
      *at = gone->next;
      coap_Free(gone);
      return;
    }
  }
}

// Big-endian bytes of the low n bytes of v, most significant first.
void PutBigEndian(uint8_t* out, uint64_t v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// Uri-Path (or Location-Path) and query options from a path text.
CoapResult AddPath(CoapOption** list, const char* text, uint16_t path_number, uint16_t query_number) {
  if (text == nullptr) return COAP_ERR_ARGUMENT;
  const char* p = text;
  while (*p != '\0' && *p != '?') {
    const char* start = p;
    while (*p != '\0' && *p != '/' && *p != '?' && *p != ' ') ++p;
    if (p > start) {
      const CoapResult r = coap_InsertOption(list, path_number, reinterpret_cast<const uint8_t*>(start),
                                             static_cast<uint16_t>(p - start));
      if (r != COAP_OK) return r;
    }
    if (*p == '/' || *p == ' ') ++p;
  }
  if (*p != '?') return COAP_OK;
  ++p;
  while (*p != '\0') {
    const char* start = p;
    while (*p != '\0' && *p != '&') ++p;
    if (p > start) {
      const CoapResult r = coap_InsertOption(list, query_number, reinterpret_cast<const uint8_t*>(start),
                                             static_cast<uint16_t>(p - start));
      if (r != COAP_OK) return r;
    }
    if (*p == '&') ++p;
  }
  return COAP_OK;
}

}  // namespace

// ---- Endpoints and results -------------------------------------------------------------

bool coap_EndpointEqual(const CoapEndpoint* a, const CoapEndpoint* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->type != b->type || a->port != b->port) return false;
  const uint32_t n = a->type == COAP_ENDPOINT_IPV4 ? 4 : 16;
  return std::memcmp(a->address, b->address, n) == 0;
}

const char* coap_ResultName(uint32_t result) {
  return result <= COAP_ERR_UNKNOWN ? kResultNames[result] : "UNKNOWN ERROR";
}

uint32_t coap_ResultToCode(uint32_t result) {
  if (result > COAP_BAD_OPTION_LEN) return COAP_CODE_INTERNAL_ERROR;
  return kResultCodes[result];
}

const char* coap_ParseResultName(uint32_t result) {
  return result <= COAP_PARSE_INTERNAL_ERROR ? kParseNames[result] : "Unknown parse result value";
}

// ---- Memory ---------------------------------------------------------------------------------

uint32_t coap_BlockCost(uint32_t size) { return size + kPrefix + SYS_HEAP_BLOCK_COST; }

void* coap_Alloc(uint32_t size) {
  auto* block = static_cast<uint8_t*>(sys_Malloc(size + kPrefix));
  std::memcpy(block, &size, sizeof size);
  g_held_bytes += coap_BlockCost(size);
  return block + kPrefix;
}

void coap_Free(void* p) {
  if (p == nullptr) return;
  uint8_t* block = static_cast<uint8_t*>(p) - kPrefix;
  uint32_t size = 0;
  std::memcpy(&size, block, sizeof size);
  g_held_bytes -= coap_BlockCost(size);
  sys_Free(block);
}

uint32_t coap_HeldBytes() { return g_held_bytes; }

// ---- Messages ---------------------------------------------------------------------------------

uint8_t coap_TokenMinLength(uint64_t token) {
  uint8_t n = 0;
  while (token != 0) {
    ++n;
    token >>= 8;
  }
  return n;
}

void coap_InitMessage(CoapMessage* m) {
  std::memset(m, 0, sizeof *m);
  m->type = COAP_TYPE_RST;
}

CoapMessage* coap_NewMessage(uint32_t type, uint32_t code, uint16_t message_id, const uint8_t* payload,
                             uint16_t payload_length, uint16_t buffer_size, uint64_t token, uint8_t token_length) {
  if (payload_length > buffer_size) {
    log_Error(COAP_LOG_PAYLOAD_OVER_BUFFER, HAL_HERE(), payload_length, buffer_size);
    return nullptr;
  }
  auto* m = static_cast<CoapMessage*>(coap_Alloc(sizeof(CoapMessage) + buffer_size));
  coap_InitMessage(m);
  m->type = type;
  m->code = code;
  m->message_id = message_id;
  m->token = token;
  const uint8_t least = coap_TokenMinLength(token);
  m->token_length = token_length < least ? least : token_length > 8 ? 8 : token_length;
  m->buffer_size = buffer_size;
  if (buffer_size > 0) {
    m->payload = reinterpret_cast<uint8_t*>(m + 1);
    std::memset(m->payload, 0, buffer_size);
    if (payload != nullptr && payload_length > 0) std::memcpy(m->payload, payload, payload_length);
    m->payload_length = payload != nullptr ? payload_length : 0;
  }
  return m;
}

CoapMessage* coap_NewResponse(const CoapMessage* request, uint32_t code, uint16_t buffer_size) {
  const bool con = request->type == COAP_TYPE_CON;
  return coap_NewMessage(con ? COAP_TYPE_ACK : COAP_TYPE_NON, code, con ? request->message_id : coap_NextMessageId(),
                         nullptr, 0, buffer_size, request->token, request->token_length);
}

uint16_t coap_NextMessageId() { return ++g_message_id; }

void coap_FreeMessage(CoapMessage* m) {
  if (m == nullptr) return;
  coap_FreeOptions(&m->options);
  if (m->buffer_owned != 0) coap_Free(m->payload);
  coap_Free(m);
}

CoapResult coap_SetPayload(CoapMessage* m, const uint8_t* bytes, uint16_t length) {
  if (m == nullptr || length > COAP_PAYLOAD_MAX) return COAP_ERR_ARGUMENT;
  if (length == 0) {
    m->payload_length = 0;
    return COAP_OK;
  }
  if (m->buffer_size < length || m->payload == nullptr) {
    // bytes may lie in the old buffer: copy before it goes.
    auto* fresh = static_cast<uint8_t*>(coap_Alloc(length));
    std::memcpy(fresh, bytes, length);
    if (m->buffer_owned != 0) coap_Free(m->payload);
    m->payload = fresh;
    m->buffer_owned = 1;
    m->buffer_size = length;
  } else {
    std::memmove(m->payload, bytes, length);
  }
  m->payload_length = length;
  return COAP_OK;
}

CoapResult coap_SetPayloadBlockwise(const CoapMessage* request, CoapMessage* response, const uint8_t* bytes,
                                    uint32_t length, bool copy) {
  if (response == nullptr) return COAP_ERR_ARGUMENT;
  if (length == 0) {
    response->payload_length = 0;
    return COAP_OK;
  }
  uint32_t start = 0;
  uint32_t count = length;
  CoapBlockOption block = {};
  bool with_block = false;
  const CoapResult asked =
      request != nullptr ? coap_GetBlockOption(request->options, COAP_OPTION_BLOCK2, &block) : COAP_ERR_NOT_FOUND;
  if (asked == COAP_OK) {
    if (block.size > COAP_BLOCK_SIZE_MAX) block.size = COAP_BLOCK_SIZE_MAX;
    if (length <= block.block * block.size) {
      log_Error(COAP_LOG_BLOCK_BEYOND_DATA, HAL_HERE(), block.block, length);
      return COAP_BAD_OPTION_VAL;
    }
    start = block.block * block.size;
    // More exactly when data remains after this block, whatever the request's
    // more flag said: a final block claiming more sends the client after a
    // block that does not exist.
    block.more = length - start > block.size ? 1 : 0;
    count = block.more != 0 ? block.size : length - start;
    with_block = true;
  } else if (asked != COAP_ERR_NOT_FOUND) {
    return asked;
  } else if (length > COAP_PAYLOAD_MAX) {
    block = {COAP_OPTION_BLOCK2, COAP_BLOCK_SIZE_MAX, 1, 0};
    count = COAP_PAYLOAD_MAX;
    with_block = true;
  }
  if (with_block) {
    coap_RemoveOptions(response, COAP_OPTION_BLOCK2);
    block.number = COAP_OPTION_BLOCK2;
    const CoapResult r = coap_SetBlockOption(response, &block);
    if (r != COAP_OK) return r;
  }
  if (copy) return coap_SetPayload(response, bytes + start, static_cast<uint16_t>(count));
  if (response->buffer_owned != 0) coap_Free(response->payload);
  response->payload = const_cast<uint8_t*>(bytes + start);
  response->buffer_owned = 0;
  response->buffer_size = 0;
  response->payload_length = static_cast<uint16_t>(count);
  return COAP_OK;
}

CoapParseResult coap_ParseOptions(const uint8_t* bytes, uint32_t length, CoapOption** list, const uint8_t** payload,
                                  uint32_t* payload_length) {
  *payload = nullptr;
  *payload_length = 0;
  uint32_t at = 0;
  uint32_t number = 0;
  while (at < length) {
    const uint8_t head = bytes[at];
    if (head == 0xFF) {
      if (length - at < 2) {
        coap_Trace("CoAP-Parse payload marker without payload\r\n");
        return COAP_PARSE_MESSAGE_FORMAT_ERROR;
      }
      *payload = bytes + at + 1;
      *payload_length = length - at - 1;
      return COAP_PARSE_SUCCESS;
    }
    ++at;
    uint32_t fields[2] = {static_cast<uint32_t>(head >> 4), static_cast<uint32_t>(head & 0x0F)};
    for (uint32_t i = 0; i < 2; ++i) {
      uint32_t& v = fields[i];
      if (v == 15) return COAP_PARSE_MESSAGE_FORMAT_ERROR;
      if (v == 13) {
        if (at + 1 > length) return COAP_PARSE_DATAGRAM_TOO_SHORT;
        v = 13u + bytes[at];
        at += 1;
      } else if (v == 14) {
        if (at + 2 > length) return COAP_PARSE_DATAGRAM_TOO_SHORT;
        v = 269u + (static_cast<uint32_t>(bytes[at]) << 8 | bytes[at + 1]);
        at += 2;
        if (i == 1 && v > COAP_OPTION_LENGTH_MAX) return COAP_PARSE_TOO_LONG_OPTION;
      }
    }
    const uint32_t option_length = fields[1];
    if (option_length > length - at) return COAP_PARSE_DATAGRAM_TOO_SHORT;
    number = (number + fields[0]) & 0xFFFF;
    if (coap_InsertOption(list, static_cast<uint16_t>(number), bytes + at, static_cast<uint16_t>(option_length)) !=
        COAP_OK)
      return COAP_PARSE_INTERNAL_ERROR;
    at += option_length;
  }
  return COAP_PARSE_SUCCESS;
}

CoapParseResult coap_ParseMessage(const uint8_t* bytes, uint16_t length, CoapMessage** out) {
  *out = nullptr;
  if (bytes == nullptr || length < 4) return COAP_PARSE_DATAGRAM_TOO_SHORT;
  if ((bytes[0] >> 6) != 1) return COAP_PARSE_UNKOWN_COAP_VERSION;
  const uint32_t type = (bytes[0] >> 4) & 3u;
  const uint8_t token_length = bytes[0] & 0x0F;
  if (token_length > COAP_TOKEN_LENGTH_MAX) {
    coap_Trace("CoAP-Parse Byte1 Error\r\n");
    return COAP_PARSE_MESSAGE_FORMAT_ERROR;
  }
  const uint32_t code = bytes[1];
  const uint32_t code_class = code >> 5;
  if (code_class == 1 || code_class == 6 || code_class == 7) {
    coap_Trace("CoAP-Parse Byte2/3 Error\r\n");
    return COAP_PARSE_MESSAGE_FORMAT_ERROR;
  }
  const auto message_id = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
  uint64_t token = 0;
  uint8_t kept_length = 0;
  CoapOption* options = nullptr;
  const uint8_t* payload = nullptr;
  uint32_t payload_length = 0;
  if (length > 4) {
    if (4u + token_length > length) return COAP_PARSE_DATAGRAM_TOO_SHORT;
    for (uint32_t i = 0; i < token_length; ++i) token = token << 8 | bytes[4 + i];
    kept_length = token_length;
    const uint32_t at = 4u + token_length;
    if (at < length) {
      const CoapParseResult r = coap_ParseOptions(bytes + at, length - at, &options, &payload, &payload_length);
      if (r != COAP_PARSE_SUCCESS) {
        coap_FreeOptions(&options);
        return r;
      }
    }
  }
  if (payload_length > COAP_PAYLOAD_MAX) {
    coap_FreeOptions(&options);
    return COAP_PARSE_TOO_MUCH_PAYLOAD;
  }
  CoapMessage* m = coap_NewMessage(type, code, message_id, payload, static_cast<uint16_t>(payload_length),
                                   static_cast<uint16_t>(payload_length), token, kept_length);
  m->options = options;
  if (payload_length == 0) m->payload = nullptr;
  m->timestamp = sys_NowMs();
  *out = m;
  return COAP_PARSE_SUCCESS;
}

uint16_t coap_OptionsSize(const CoapOption* list) {
  uint32_t size = 0;
  uint32_t previous = 0;
  for (const CoapOption* o = list; o != nullptr; o = o->next) {
    size += 1 + ExtendedBytes(o->number - previous) + ExtendedBytes(o->length) + o->length;
    previous = o->number;
  }
  return static_cast<uint16_t>(size);
}

uint16_t coap_EstimateSize(const CoapMessage* m) {
  if (m->code == COAP_CODE_EMPTY) return static_cast<uint16_t>(coap_OptionsSize(m->options) + 4);
  return static_cast<uint16_t>(4 + m->token_length + coap_OptionsSize(m->options) +
                               (m->payload_length != 0 ? m->payload_length + 1 : 0));
}

uint16_t coap_Serialize(const CoapMessage* m, uint8_t* out, uint16_t capacity) {
  const bool empty = m->code == COAP_CODE_EMPTY;
  const uint8_t token_length = empty ? 0 : m->token_length;
  uint32_t at = 0;
  if (capacity < 4u + token_length) return 0;
  out[at++] = static_cast<uint8_t>(0x40 | (m->type & 3u) << 4 | token_length);
  out[at++] = static_cast<uint8_t>(m->code);
  out[at++] = static_cast<uint8_t>(m->message_id >> 8);
  out[at++] = static_cast<uint8_t>(m->message_id);
  PutBigEndian(out + at, m->token, token_length);
  at += token_length;
  uint32_t previous = 0;
  for (const CoapOption* o = m->options; o != nullptr; o = o->next) {
    const uint32_t delta = static_cast<uint32_t>(o->number - previous);
    const uint32_t need = 1 + ExtendedBytes(delta) + ExtendedBytes(o->length) + o->length;
    if (at + need > capacity) return static_cast<uint16_t>(at);
    out[at++] = static_cast<uint8_t>(Nibble(delta) << 4 | Nibble(o->length));
    at = PutExtended(out, static_cast<uint16_t>(at), delta);
    at = PutExtended(out, static_cast<uint16_t>(at), o->length);
    if (o->length > 0) std::memcpy(out + at, o->value, o->length);
    at += o->length;
    previous = o->number;
  }
  if (!empty && m->payload_length != 0 && m->payload != nullptr && at + 1u + m->payload_length <= capacity) {
    out[at++] = 0xFF;
    std::memcpy(out + at, m->payload, m->payload_length);
    at += m->payload_length;
  }
  return static_cast<uint16_t>(at);
}

CoapResult coap_SendMessage(CoapMessage* m, uint8_t interface_id, const CoapEndpoint* receiver) {
  if (m == nullptr) return COAP_ERR_WRONG_REQUEST;
  if (receiver == nullptr) return COAP_ERR_ARGUMENT;
  const CoapInterface* itf = coap_FindInterface(interface_id);
  if (itf == nullptr || itf->transmit == nullptr) return COAP_ERR_SOCKET;
  CoapDatagram d = {};
  d.sender = itf->local;
  d.receiver = *receiver;
  if (m->code == COAP_CODE_EMPTY) m->payload_length = 0;
  const uint16_t estimate = coap_EstimateSize(m);
  // Empty ACKs, resets and bare error codes fit the stack buffer.
  uint8_t small[16];
  uint8_t* buffer = estimate <= sizeof small ? small : static_cast<uint8_t*>(coap_Alloc(estimate));
  const uint16_t written = coap_Serialize(m, buffer, estimate);
  if (written != estimate) coap_Trace("(!!!) Bytes to Send = %d estimated = %d\r\n", written, estimate);
  d.data = buffer;
  d.length = written;
  coap_Trace("Send Message [%d Bytes], Interface #%u\r\n", written, interface_id);
  const bool sent = itf->transmit(interface_id, &d);
  if (buffer != small) coap_Free(buffer);
  if (!sent) return COAP_ERR_NETWORK;
  m->timestamp = sys_NowMs();
  return COAP_OK;
}

// ---- Options ----------------------------------------------------------------------------------

CoapResult coap_InsertOption(CoapOption** list, uint16_t number, const uint8_t* bytes, uint16_t length) {
  if (list == nullptr) return COAP_ERR_ARGUMENT;
  CoapOption* o = NewOption(number, bytes, length);
  CoapOption** at = list;
  while (*at != nullptr && (*at)->number <= number) at = &(*at)->next;
  o->next = *at;
  *at = o;
  return COAP_OK;
}

void coap_FreeOptions(CoapOption** list) {
  while (*list != nullptr) {
    CoapOption* gone = *list;
    *list = gone->next;
    coap_Free(gone);
  }
}

CoapResult coap_CopyOptions(const CoapOption* from, CoapOption** to) {
  // Appends in order: the source is sorted, so the copy is too.
  CoapOption** tail = to;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (const CoapOption* o = from; o != nullptr; o = o->next) {
    *tail = NewOption(o->number, o->value, o->length);
    tail = &(*tail)->next;
  }
  return COAP_OK;
}

void coap_RemoveOptions(CoapMessage* m, uint16_t number) {
  CoapOption** at = &m->options;
  while (*at != nullptr) {
    if ((*at)->number == number) {
      CoapOption* gone = *at;
      *at = gone->next;
      coap_Free(gone);
    } else {
      at = &(*at)->next;
    }
  }
}

CoapResult coap_AddPathOptions(CoapOption** list, const char* text) {
  return AddPath(list, text, COAP_OPTION_URI_PATH, COAP_OPTION_URI_QUERY);
}

CoapResult coap_AddLocationOptions(CoapMessage* m, const char* text) {
  return AddPath(&m->options, text, COAP_OPTION_LOCATION_PATH, COAP_OPTION_LOCATION_QUERY);
}

CoapResult coap_AddUintOption(CoapMessage* m, uint16_t value) {
  coap_RemoveContentFormat(m);
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  const uint16_t n = value == 0 ? 0 : value <= 0xFF ? 1 : 2;
  return coap_InsertOption(&m->options, COAP_OPTION_CONTENT_FORMAT, bytes + 2 - n, n);
}

void coap_RemoveContentFormat(CoapMessage* m) { coap_RemoveOptions(m, COAP_OPTION_CONTENT_FORMAT); }

CoapResult coap_GetObserveValue(const CoapMessage* m, bool* present, uint32_t* value) {
  *present = false;
  *value = 0;
  const CoapOption* o = FirstOption(m->options, COAP_OPTION_OBSERVE);
  if (o == nullptr) return COAP_OK;
  *present = true;
  if (o->length > 3 || (o->length > 0 && o->value == nullptr)) return COAP_BAD_OPTION_VAL;
  for (uint16_t i = 0; i < o->length; ++i) *value = *value << 8 | o->value[i];
  return COAP_OK;
}

CoapResult coap_SetObserveValue(CoapMessage* m, uint32_t value) {
  value &= 0xFFFFFF;
  const uint16_t n = value == 0 ? 0 : value < 0x100 ? 1 : value < 0x10000 ? 2 : 3;
  uint8_t bytes[3];
  PutBigEndian(bytes, value, n);
  return coap_InsertOption(&m->options, COAP_OPTION_OBSERVE, bytes, n);
}

void coap_RemoveObserveOption(CoapMessage* m) { RemoveFirst(&m->options, COAP_OPTION_OBSERVE); }

CoapResult coap_ReplaceObserveValue(CoapMessage* m, uint32_t value) {
  coap_RemoveObserveOption(m);
  return coap_SetObserveValue(m, value);
}

CoapResult coap_GetBlockOption(const CoapOption* list, uint16_t number, CoapBlockOption* out) {
  const CoapOption* o = FirstOption(list, number);
  if (o == nullptr) return COAP_ERR_NOT_FOUND;
  if (o->length > 3) return COAP_BAD_OPTION_LEN;
  uint32_t v = 0;
  for (uint16_t i = 0; i < o->length; ++i) v = v << 8 | o->value[i];
  const uint32_t szx = v & 7u;
  if (szx == 7) return COAP_BAD_OPTION_VAL;
  out->number = number;
  out->size = 1u << (szx + 4);
  out->more = static_cast<uint8_t>(v >> 3 & 1u);
  out->block = v >> 4;
  return COAP_OK;
}

CoapResult coap_SetBlockOption(CoapMessage* m, const CoapBlockOption* block) {
  if (block->number != COAP_OPTION_BLOCK2 && block->number != COAP_OPTION_BLOCK1) return COAP_ERR_ARGUMENT;
  uint32_t szx = 0;
  for (uint32_t units = block->size / 16; units > 1 && szx < 6; units >>= 1) ++szx;
  const uint16_t number = static_cast<uint16_t>(block->number);
  if (block->block == 0 && szx == 0 && block->more == 0) return coap_InsertOption(&m->options, number, nullptr, 0);
  const uint32_t v = (block->block & 0xFFFFF) << 4 | (block->more != 0 ? 8u : 0u) | szx;
  const uint16_t n = block->block <= 15 ? 1 : block->block <= 4095 ? 2 : 3;
  uint8_t bytes[3];
  PutBigEndian(bytes, v, n);
  return coap_InsertOption(&m->options, number, bytes, n);
}

uint16_t coap_FirstUnknownCritical(const CoapOption* list) {
  for (const CoapOption* o = list; o != nullptr; o = o->next) {
    if ((o->number & 1u) == 0) continue;
    bool known = false;
    for (uint16_t k : kKnownCritical) known = known || k == o->number;
    if (!known) return o->number;
  }
  return 0;
}

uint16_t coap_CheckOptionRanges(CoapMessage* m) {
  uint16_t first_critical = 0;
  uint16_t previous = 0;
  bool seen = false;
  CoapOption** at = &m->options;
  while (*at != nullptr) {
    CoapOption* o = *at;
    const OptionRange* range = RangeOf(o->number);
    // The list is sorted, so a repeat directly follows the first occurrence.
    const bool again = seen && previous == o->number;
    previous = o->number;
    seen = true;
    const bool sound = range == nullptr ||
                       (o->length >= range->min && o->length <= range->max && (range->repeatable || !again));
    if (sound) {
      at = &o->next;
    } else if ((o->number & 1u) != 0) {
      if (first_critical == 0) first_critical = o->number;
      at = &o->next;
    } else {  // elective: ignored, as an option the engine does not know
      *at = o->next;
      coap_Free(o);
    }
  }
  return first_critical;
}

bool coap_IsRequestCode(uint32_t code) { return code != COAP_CODE_EMPTY && code >> 5 == 0; }

// ---- Readers ------------------------------------------------------------------------------------

bool coap_UriPathEqual(const CoapOption* a, const CoapOption* b) {
  for (;;) {
    while (a != nullptr && a->number != COAP_OPTION_URI_PATH) a = a->next;
    while (b != nullptr && b->number != COAP_OPTION_URI_PATH) b = b->next;
    if (a == nullptr || b == nullptr) return a == b;
    if (a->length != b->length || (a->length > 0 && std::memcmp(a->value, b->value, a->length) != 0)) return false;
    a = a->next;
    b = b->next;
  }
}

bool coap_HasQuery(const CoapOption* list) { return FirstOption(list, COAP_OPTION_URI_QUERY) != nullptr; }

bool coap_HasObserve(const CoapOption* list) { return FirstOption(list, COAP_OPTION_OBSERVE) != nullptr; }

const uint8_t* coap_FindQueryValue(const CoapMessage* m, const char* prefix, uint16_t* length) {
  if (m == nullptr || prefix == nullptr) return nullptr;
  const size_t n = std::strlen(prefix);
  for (const CoapOption* o = m->options; o != nullptr; o = o->next) {
    if (o->number != COAP_OPTION_URI_QUERY || o->length == 0 || o->length > 255) continue;
    if (o->length > n && std::memcmp(o->value, prefix, n) == 0) {
      if (length != nullptr) *length = static_cast<uint16_t>(o->length - n);
      return o->value + n;
    }
  }
  return nullptr;
}

uint32_t coap_ParseDecimal(const uint8_t* text, uint16_t length) {
  if (text == nullptr || length > 10) return 0;
  uint32_t v = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return v;
}

// ---- Trace ------------------------------------------------------------------------------------------

void coap_Trace(const char* format, ...) {
  if (g_trace_sink == nullptr) return;
  char line[500];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_trace_sink(line);
}

void coap_PrintEndpoint(const CoapEndpoint* e) {
  if (g_trace_sink == nullptr || e == nullptr) return;
  if (e->type == COAP_ENDPOINT_IPV4) {
    coap_Trace("IPv4, %d.%d.%d.%d:%d\r\n", e->address[0], e->address[1], e->address[2], e->address[3], e->port);
  } else if (e->type == COAP_ENDPOINT_IPV6) {
    coap_Trace("IPv6, port %d\r\n", e->port);
  } else {
    coap_Trace("unknown endpoint type %u\r\n", static_cast<unsigned>(e->type));
  }
}

void coap_PrintMessage(const CoapMessage* m) {
  if (g_trace_sink == nullptr || m == nullptr) return;
  coap_Trace("type %u token %llx/%u code %u.%02u mid %u payload %u bytes at %llu ms\r\n",
             static_cast<unsigned>(m->type), static_cast<unsigned long long>(m->token), m->token_length,
             static_cast<unsigned>(m->code >> 5), static_cast<unsigned>(m->code & 31u), m->message_id,
             m->payload_length, static_cast<unsigned long long>(m->timestamp));
  for (const CoapOption* o = m->options; o != nullptr; o = o->next)
    coap_Trace(" option %u, %u bytes\r\n", o->number, o->length);
}

// ---- Test hooks -----------------------------------------------------------------------------------------

void coap_SetTraceSink(CoapTraceSink sink) { g_trace_sink = sink; }
void coap_MessageTestReset() {
  g_message_id = 0;
  g_trace_sink = nullptr;
}
void coap_MessageTestForget() {
  g_message_id = 0;
  g_held_bytes = 0;
  g_trace_sink = nullptr;
}
