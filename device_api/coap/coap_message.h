// CoAP messages: the in-memory message and its option list, the parser of a
// received datagram, the serialiser with its size estimate, the option
// helpers (paths, queries, Observe, Content-Format, Block2/Block1), the
// engine's result codes and the engine's memory count.
//
// Wire format (big-endian), as parsed and written here:
//   byte 0   version 1 (bits 7-6), type (bits 5-4), token length 0..8 (3-0)
//   byte 1   code: class (bits 7-5) . detail (bits 4-0); classes 1, 6, 7 refused
//   byte 2-3 message id
//   then the token bytes (most significant first), the options (delta and
//   length nibbles, 13: one more byte + 13, 14: two more bytes + 269), and
//   0xFF followed by at least one payload byte.
// Example: 41 01 93 31 01 60 12 1E 32 45 72 61 64 69 6F 02 76 30 is a CON GET,
// id 0x9331, token 01, Observe (6) empty, Uri-Port (7) 7730, Uri-Path (11)
// "radio" and "v0".
//
// Memory: every block of the engine comes from coap_Alloc and goes back with
// coap_Free, which count it (size plus the tracking heap's per-block cost) in
// coap_HeldBytes. A parsed message is one block (head and payload) plus one
// block per option; a made message is one block (head and buffer) plus its
// options and, once a payload outgrew the buffer, an owned payload block.
// Whoever holds a message frees it with coap_FreeMessage.
//
// Tokens keep their length: a token received as 00 2A is answered as 00 2A
// (the exact bytes; a shorter echo would not match the peer's request).
#pragma once

#include <cstdint>

// ---- Codes and numbers --------------------------------------------------------------

enum CoapType : uint32_t { COAP_TYPE_CON = 0, COAP_TYPE_NON = 1, COAP_TYPE_ACK = 2, COAP_TYPE_RST = 3 };

// Codes as numbers: class x 32 + detail.
enum : uint32_t {
  COAP_CODE_EMPTY = 0,
  COAP_CODE_GET = 1,
  COAP_CODE_POST = 2,
  COAP_CODE_PUT = 3,
  COAP_CODE_DELETE = 4,
  COAP_CODE_CONTENT = 69,                // 2.05
  COAP_CODE_BAD_REQUEST = 128,           // 4.00
  COAP_CODE_BAD_OPTION = 130,            // 4.02
  COAP_CODE_NOT_FOUND = 132,             // 4.04
  COAP_CODE_METHOD_NOT_ALLOWED = 133,    // 4.05
  COAP_CODE_NOT_ACCEPTABLE = 134,        // 4.06
  COAP_CODE_REQUEST_TOO_LARGE = 141,     // 4.13
  COAP_CODE_INTERNAL_ERROR = 160,        // 5.00
  COAP_CODE_SERVICE_UNAVAILABLE = 163,   // 5.03
  COAP_CODE_ERROR_TEXT_LAST = 169,       // error responses with a text use 128..169
};

enum : uint16_t {
  COAP_OPTION_URI_HOST = 3,
  COAP_OPTION_ETAG = 4,
  COAP_OPTION_OBSERVE = 6,
  COAP_OPTION_URI_PORT = 7,
  COAP_OPTION_LOCATION_PATH = 8,
  COAP_OPTION_URI_PATH = 11,
  COAP_OPTION_CONTENT_FORMAT = 12,
  COAP_OPTION_URI_QUERY = 15,
  COAP_OPTION_ACCEPT = 17,
  COAP_OPTION_LOCATION_QUERY = 20,
  COAP_OPTION_BLOCK2 = 23,
  COAP_OPTION_BLOCK1 = 27,
  COAP_OPTION_SIZE2 = 28,
  COAP_OPTION_SIZE1 = 60,
};

constexpr uint16_t COAP_PAYLOAD_MAX = 1024;         // bytes of payload a message holds
constexpr uint16_t COAP_OPTION_LENGTH_MAX = 1034;   // longest option value the parser takes
constexpr uint16_t COAP_BLOCK_SIZE_MAX = 1024;
constexpr uint8_t COAP_TOKEN_LENGTH_MAX = 8;

enum CoapResult : uint32_t {
  COAP_OK = 0,
  COAP_ERR_ARGUMENT = 1,
  COAP_ERR_SOCKET = 2,
  COAP_ERR_NETWORK = 3,
  COAP_ERR_OUT_OF_MEMORY = 4,
  COAP_ERR_CAPABILITY_REACHED = 5,
  COAP_ERR_NOT_FOUND = 6,
  COAP_ERR_WRONG_OPTION = 7,
  COAP_ERR_EXISTING = 8,
  COAP_ERR_WRONG_REQUEST = 9,
  COAP_BAD_OPTION_VAL = 10,
  COAP_BAD_OPTION_LEN = 11,
  COAP_ERR_UNKNOWN = 12,
};

enum CoapParseResult : uint32_t {
  COAP_PARSE_SUCCESS = 0,
  COAP_PARSE_DATAGRAM_TOO_SHORT = 1,
  COAP_PARSE_UNKOWN_COAP_VERSION = 2,
  COAP_PARSE_MESSAGE_FORMAT_ERROR = 3,
  COAP_PARSE_TOO_MANY_OPTIONS = 4,  // a name only: the number of options is not limited
  COAP_PARSE_TOO_LONG_OPTION = 5,
  COAP_PARSE_TOO_MUCH_PAYLOAD = 6,
  COAP_PARSE_INTERNAL_ERROR = 7,
};

// Fault log lines of the engine (aux words as noted).
enum : uint32_t {
  COAP_LOG_PAYLOAD_OVER_BUFFER = 15101,  // coap_NewMessage: payload length, buffer size
  COAP_LOG_BLOCK_BEYOND_DATA = 15102,    // Block2 asks past the data: block number, data length
  COAP_LOG_ANSWER_FAILED = 15110,        // an answer of the receive path was not sent: result, message id
  COAP_LOG_LIMIT_REACHED = 15111,        // a server interaction refused: endpoint count, total count
  COAP_LOG_HELD_BYTES = 15112,           // refused for the held-bytes budget: held bytes, what (1 request, 2 observer)
  COAP_LOG_SEND_FAILED = 15113,          // coap_SendResponse failed: result, message id
  COAP_LOG_ERROR_CODE = 15120,           // error response with a code outside 128..169: code, 0
  COAP_LOG_RETRY_FAILED = 15121,         // a retransmission failed: result, message id
  COAP_LOG_OBSERVER_LIMIT = 15130,       // an observer refused: endpoint count, total count
  COAP_LOG_OBSERVER_REMOVE = 15131,      // an observer to remove was not there: result, message id
  COAP_LOG_DELETE_NOTIFY = 15132,        // deleting a resource: notifying its observers failed: result, 0
};

// ---- Records ---------------------------------------------------------------------------

// One peer address, compared by coap_EndpointEqual.
struct CoapEndpoint {
  uint32_t type;         // 0 IPv6, 1 IPv4
  uint8_t address[16];   // IPv4: the first four bytes, network order
  uint16_t port;
};
constexpr uint32_t COAP_ENDPOINT_IPV6 = 0;
constexpr uint32_t COAP_ENDPOINT_IPV4 = 1;

// A datagram between the UDP side and the engine. Receive: sender is the
// peer. Transmit: sender is the interface's own endpoint, receiver the peer.
// The data belongs to the caller for the length of the call.
struct CoapDatagram {
  const uint8_t* data;
  uint16_t length;
  CoapEndpoint sender;
  CoapEndpoint receiver;
};

// One option; the value bytes follow the node in its block.
struct CoapOption {
  CoapOption* next;
  uint16_t number;
  uint16_t length;
  uint8_t* value;  // null when length is 0
};

struct CoapMessage {
  uint8_t buffer_owned;     // 1: payload is a separate block this message frees
  uint64_t timestamp;       // ms: parsed, or last sent successfully
  uint32_t type;            // CoapType; a fresh head has COAP_TYPE_RST
  uint32_t code;
  uint16_t message_id;
  uint16_t payload_length;  // at most COAP_PAYLOAD_MAX
  uint16_t buffer_size;     // capacity behind payload; 0 for foreign memory
  uint64_t token;           // big-endian value of the token bytes
  uint8_t token_length;     // 0..8 bytes on the wire, as received or given
  CoapOption* options;      // sorted by number, equal numbers in insertion order
  uint8_t* payload;
};

struct CoapBlockOption {
  uint32_t number;  // option number: COAP_OPTION_BLOCK2 or COAP_OPTION_BLOCK1
  uint32_t size;    // block size in bytes, 16..1024
  uint8_t more;
  uint32_t block;   // block number
};

// ---- Endpoints and results -----------------------------------------------------------

bool coap_EndpointEqual(const CoapEndpoint* a, const CoapEndpoint* b);
const char* coap_ResultName(uint32_t result);
uint32_t coap_ResultToCode(uint32_t result);
const char* coap_ParseResultName(uint32_t result);

// ---- Memory ------------------------------------------------------------------------------

// A block of size bytes from the tracking heap, counted in coap_HeldBytes.
void* coap_Alloc(uint32_t size);
// Releases a coap_Alloc block (null ignored).
void coap_Free(void* block);
// Bytes of every block the engine holds, each counted as its size plus
// SYS_HEAP_BLOCK_COST.
uint32_t coap_HeldBytes();
// What a block of size bytes adds to coap_HeldBytes.
uint32_t coap_BlockCost(uint32_t size);

// ---- Messages ----------------------------------------------------------------------------

// The smallest number of bytes that holds token (0 for 0).
uint8_t coap_TokenMinLength(uint64_t token);

// A message with a zeroed buffer of buffer_size bytes behind its head and the
// payload copied into it; null (fault logged) when payload_length is above
// buffer_size. token_length below the token's own length is raised to it.
CoapMessage* coap_NewMessage(uint32_t type, uint32_t code, uint16_t message_id, const uint8_t* payload,
                             uint16_t payload_length, uint16_t buffer_size, uint64_t token, uint8_t token_length);
void coap_InitMessage(CoapMessage* m);
// ACK with the request's id for a CON request, else NON with a fresh id; the
// request's token; no payload.
CoapMessage* coap_NewResponse(const CoapMessage* request, uint32_t code, uint16_t buffer_size);
// 1 first after start, then +1, wrapping 65535 -> 0.
uint16_t coap_NextMessageId();
void coap_FreeMessage(CoapMessage* m);
[[nodiscard]] CoapResult coap_SetPayload(CoapMessage* m, const uint8_t* bytes, uint16_t length);
// The block of bytes a request's Block2 asks for (or the first 1024 bytes,
// with Block2 when more follow); copy clear points into bytes, which must
// then outlive the response.
[[nodiscard]] CoapResult coap_SetPayloadBlockwise(const CoapMessage* request, CoapMessage* response,
                                                  const uint8_t* bytes, uint32_t length, bool copy);
// Parses a datagram; on success *out is a new message the caller frees, on
// failure nothing is allocated and *out is null.
[[nodiscard]] CoapParseResult coap_ParseMessage(const uint8_t* bytes, uint16_t length, CoapMessage** out);
[[nodiscard]] CoapParseResult coap_ParseOptions(const uint8_t* bytes, uint32_t length, CoapOption** list,
                                                const uint8_t** payload, uint32_t* payload_length);
uint16_t coap_EstimateSize(const CoapMessage* m);
uint16_t coap_OptionsSize(const CoapOption* list);
// Writes m into out (capacity bytes); the bytes written. An empty message is
// written with no token and no payload.
uint16_t coap_Serialize(const CoapMessage* m, uint8_t* out, uint16_t capacity);
// Serialises m and hands it to the interface's transmit call-back.
[[nodiscard]] CoapResult coap_SendMessage(CoapMessage* m, uint8_t interface_id, const CoapEndpoint* receiver);

// ---- Options -------------------------------------------------------------------------------

[[nodiscard]] CoapResult coap_InsertOption(CoapOption** list, uint16_t number, const uint8_t* bytes,
                                           uint16_t length);
void coap_FreeOptions(CoapOption** list);
[[nodiscard]] CoapResult coap_CopyOptions(const CoapOption* from, CoapOption** to);
void coap_RemoveOptions(CoapMessage* m, uint16_t number);
// Uri-Path segments (split at '/' and ' ', empty ones skipped) up to the
// first '?', then Uri-Query parts split at '&' (empty ones skipped).
[[nodiscard]] CoapResult coap_AddPathOptions(CoapOption** list, const char* text);
[[nodiscard]] CoapResult coap_AddLocationOptions(CoapMessage* m, const char* text);
// Content-Format: 0 bytes for 0, 1 up to 255, else 2.
[[nodiscard]] CoapResult coap_AddUintOption(CoapMessage* m, uint16_t value);
void coap_RemoveContentFormat(CoapMessage* m);
[[nodiscard]] CoapResult coap_GetObserveValue(const CoapMessage* m, bool* present, uint32_t* value);
[[nodiscard]] CoapResult coap_SetObserveValue(CoapMessage* m, uint32_t value);
void coap_RemoveObserveOption(CoapMessage* m);
[[nodiscard]] CoapResult coap_ReplaceObserveValue(CoapMessage* m, uint32_t value);
[[nodiscard]] CoapResult coap_GetBlockOption(const CoapOption* list, uint16_t number, CoapBlockOption* out);
[[nodiscard]] CoapResult coap_SetBlockOption(CoapMessage* m, const CoapBlockOption* block);
// The first odd option number outside the known set {3, 4, 7, 11, 12, 15, 17, 23, 27}, or 0.
uint16_t coap_FirstUnknownCritical(const CoapOption* list);
// Checks a received request's options against the value lengths and the
// repeat rule of the options the engine knows (the table in the source). An
// option outside its length range, or a second occurrence of one that may
// appear once, counts as unrecognised: an elective one is removed from the
// request (ignored), and the number of the first critical one is returned
// (the request is refused as for an unknown critical option). 0 when every
// critical option is sound.
uint16_t coap_CheckOptionRanges(CoapMessage* m);
// A request code: class 0 with a detail of 1 to 31 (GET, POST, PUT, DELETE
// and every method this engine does not serve).
bool coap_IsRequestCode(uint32_t code);

// ---- Readers for handlers --------------------------------------------------------------------

bool coap_UriPathEqual(const CoapOption* a, const CoapOption* b);
bool coap_HasQuery(const CoapOption* list);
bool coap_HasObserve(const CoapOption* list);
// The value behind prefix in the first Uri-Query (1..255 bytes) that starts
// with prefix and is longer; not terminated; null when none.
const uint8_t* coap_FindQueryValue(const CoapMessage* m, const char* prefix, uint16_t* length);
// Exactly length decimal digits (at most 10), modulo 2^32; 0 otherwise.
uint32_t coap_ParseDecimal(const uint8_t* text, uint16_t length);

// ---- Trace --------------------------------------------------------------------------------------

// Formats a trace line (at most 500 bytes) for the trace sink, which this
// system leaves empty: nothing is formatted then.
void coap_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void coap_PrintMessage(const CoapMessage* m);
void coap_PrintEndpoint(const CoapEndpoint* e);
