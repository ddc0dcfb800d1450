// Messaging addresses of the device API: the dialling URIs that name the
// parties of status and text messages ("p25-unit:1234", "p25-all"), their
// scheme tables, the in-memory party record and its protobuf form
// (pb_Address), the parse of a request's destination text, the message id
// list and the encoder into an exact heap block. Shared by the status and
// text message modules; PERS task only, no state of its own.
//
// Dialling URI: a scheme name, ':' and an identity (a decimal number, or a
// party text such as "self" or "Out of fleet"), or a scheme name alone for
// "everybody". Names compare exactly (case matters). A written URI has at
// most 27 characters.
//
// Ownership: api_AddressToPb keeps pointers to the address record and the
// string holder in the pb_Address; both must outlive the pb_encode call.
// An EncodedBuffer owns its heap block until api_FreeEncoded.
#pragma once

#include <cstdint>

#include <pb.h>

#include "core/msg.h"
#include "device_api.pb.h"
#include "device_api/coap/coap_message.h"

// MessagingScheme (text messages and family-2 addresses); 0 none.
enum : uint32_t {
  API_SCHEME_NONE = 0,
  API_SCHEME_DMR_UNIT = 1,
  API_SCHEME_DMR_GROUP = 2,
  API_SCHEME_ANALOG_UNIT = 3,
  API_SCHEME_ANALOG_ALL = 4,
  API_SCHEME_P25_UNIT = 5,
  API_SCHEME_P25_GROUP = 6,
  API_SCHEME_P25_ALL = 7,
  API_SCHEME_MPT_1327 = 8,
  API_SCHEME_MPT_1343 = 9,
  API_SCHEME_NOKIA_ANN = 10,
  API_SCHEME_DMR_TIER3 = 11,
};

// StatusScheme (status messages): an index into the status names; 8 none.
enum : uint32_t {
  API_STATUS_P25_UNIT = 0,
  API_STATUS_P25_GROUP = 1,
  API_STATUS_DMR_UNIT = 2,
  API_STATUS_DMR_GROUP = 3,
  API_STATUS_MPT_1327 = 4,
  API_STATUS_MPT_1343 = 5,
  API_STATUS_NOKIA_ANN = 6,
  API_STATUS_DMR_TIER3 = 7,
  API_STATUS_NONE = 8,
};

// pb_Address categories.
enum : uint32_t { API_CATEGORY_UNKNOWN = 0, API_CATEGORY_UNIT = 1, API_CATEGORY_GROUP = 2, API_CATEGORY_ALL = 3 };

// Address families and identity forms.
enum : uint32_t { API_FAMILY_NONE = 0, API_FAMILY_CALL = 1, API_FAMILY_MESSAGING = 2 };
enum : uint32_t { API_IDENTITY_NUMBER = 0, API_IDENTITY_TEXT = 1 };

constexpr uint32_t API_URI_SIZE = 28;             // a written URI: 27 characters and the terminator
constexpr uint32_t API_STATUS_ADDRESS_SIZE = 80;  // api_StatusAddressText's output
constexpr uint32_t API_IDENTITY_TEXT_SIZE = 16;   // identity form 1: the 16-byte identity field
constexpr uint32_t API_ALIAS_SIZE = 48;           // 43 characters used, terminated
constexpr uint32_t API_DESTINATION_IDENTITY_MAX = 14;  // characters of a request's identity kept
constexpr uint32_t API_MESSAGE_LIST_MAX = 10;

constexpr uint32_t API_CODE_CREATED = 65;  // 2.01, the answer to an accepted send
constexpr uint8_t API_MESSAGING_PORT = 6;  // the messaging modules' port: requests and replies carry it in byte 9

constexpr char API_PARTY_SELF[] = "self";
constexpr char API_PARTY_OUT_OF_FLEET[] = "Out of fleet";

// Fault log line of the address encoder.
enum : uint32_t {
  API_LOG_ADDRESS_FAMILY = 15180,  // an address of family 0 was encoded (scheme, 0)
};

// One party, filled before encoding.
struct MessagingAddress {
  uint32_t scheme;         // MessagingScheme (family 2) or CallAddressKind (family 1)
  uint32_t family;         // API_FAMILY_*
  uint32_t identity_form;  // API_IDENTITY_*
  uint32_t number;         // form 0
  char text[API_IDENTITY_TEXT_SIZE];  // form 1, terminated (13 characters fill it in use);
                                      // read at most to the field's end
  char alias[API_ALIAS_SIZE];         // terminated; may be empty
};

// A text for an encode call-back: pointer and length (no terminator needed).
struct ApiStringHolder {
  const char* text;
  uint32_t length;
};

// Message ids in order, at most 10.
struct MessageIdList {
  uint32_t ids[API_MESSAGE_LIST_MAX];
  uint16_t count;
};

// An encoded message in a heap block; empty is {null, 0}.
struct EncodedBuffer {
  uint8_t* data;
  uint32_t length;
};

// ---- Scheme tables ---------------------------------------------------------------------

// The name, or null for a value not in the table.
const char* api_MessagingSchemeName(uint32_t scheme);
// The first entry (in table order) whose name equals text; 0 when none.
uint32_t api_MessagingSchemeFromName(const char* text);
const char* api_CallAddressKindName(uint32_t kind);
// The status scheme's name, or null above 7.
const char* api_StatusSchemeName(uint32_t scheme);
// "%s:%s" (the status scheme's name, identity) into out (API_STATUS_ADDRESS_SIZE
// bytes): true; a scheme above 7 gives false and an empty out.
bool api_StatusAddressText(const char* identity, uint32_t scheme, char* out);

// ---- pb_Address --------------------------------------------------------------------------

// Fills out for encoding from address: the category (absent for family 0),
// the alias through holder (absent when empty), one URI by
// api_EncodeAddressUri. address and holder must live until pb_encode.
void api_AddressToPb(pb_Address* out, ApiStringHolder* holder, const MessagingAddress* address);
// The URI call-back: *arg is the MessagingAddress. Fails (and so fails the
// encoding) for family 0 (logged), an unknown scheme or form, and a URI
// longer than 27 characters.
bool api_EncodeAddressUri(pb_ostream_t* stream, const pb_field_t* field, void* const* arg);

// ---- Heap encoding and id lists --------------------------------------------------------

// The message encoded into a heap block of exactly its size (an empty message
// still gets a block). False, with out empty and no block, when sizing or
// encoding fails or writes another length.
[[nodiscard]] bool api_EncodeToHeap(EncodedBuffer* out, const pb_msgdesc_t* fields, const void* message);
void api_FreeEncoded(EncodedBuffer* buffer);
[[nodiscard]] bool api_MessageListEncode(EncodedBuffer* out, const MessageIdList* list);

// The answer of a messaging handler from an encoding into the heap: the
// block as the payload (freed here; api_KickEngine first when kick), or when
// encoded is false 5.00 with error at line (a logged fault). The handler's
// result: COAP_HANDLER_DONE, or COAP_HANDLER_FAILED with the error set.
int api_AnswerEncoded(const CoapMessage* request, CoapMessage* response, bool encoded, EncodedBuffer* out,
                      const char* error, const char* function, long line, long payload_line, bool kick);
// The id list as the payload (api_AnswerEncoded with "pb_MessageList encoding error").
int api_AnswerMessageList(const CoapMessage* request, CoapMessage* response, const MessageIdList* list,
                          const char* function, long line, long payload_line);
// A record count read from flash: counts above max are logged (log_line,
// count) and cut to max, so a damaged image never reads past its records.
uint32_t api_ImageRecordCount(uint8_t count, uint32_t max, uint32_t log_line);

// ---- String call-backs of the messaging messages ----------------------------------------

// Encode: *arg is an ApiStringHolder whose text must be present (fatal else).
bool api_EncodeHeldString(pb_ostream_t* stream, const pb_field_t* field, void* const* arg);
// Encode: *arg is an ApiStringHolder or null; nothing is written (success)
// for a null holder or text or a length of 0.
bool api_EncodeOptionalString(pb_ostream_t* stream, const pb_field_t* field, void* const* arg);
// Decode: *arg is an ApiTextBuffer (api_response.h) whose text holds capacity
// bytes; the buffer is cleared first, a longer string fails, and the length
// read replaces capacity. A string of exactly capacity bytes stays
// unterminated: buffers of terminated texts are one byte larger.
bool api_DecodeMessagingString(pb_istream_t* stream, const pb_field_t* field, void** arg);

// Encode: *arg is a null-terminated array of names, each written as one
// element of a repeated string field.
bool api_EncodeNameList(pb_ostream_t* stream, const pb_field_t* field, void* const* arg);

// ---- PERS messages ----------------------------------------------------------------------

// Posts fn to the PERS task with a copy of the message's first bytes
// (min(bytes, the message's size), the rest zero), so fields up to bytes
// read as zero from a short message and never past it.
void api_PostMessageCopy(const TaskMessage* m, uint32_t bytes, DeferredFn fn);
// A module's table of the PERS messages it copies to a deferred call: the
// message id, the bytes the call reads and the call.
struct ApiMessageHook {
  uint16_t id;
  uint16_t bytes;
  DeferredFn fn;
};
// api_PostMessageCopy for the first row of the message's id; nothing when no
// row has it.
void api_PostHookedCopy(const TaskMessage* m, const ApiMessageHook* rows, uint32_t count);
template <uint32_t N>
void api_PostHookedCopy(const TaskMessage* m, const ApiMessageHook (&rows)[N]) {
  api_PostHookedCopy(m, rows, N);
}

// ---- Destination texts --------------------------------------------------------------------

// Splits "scheme:identity" at the first ':': the scheme name terminated into
// scheme (scheme_size bytes), *identity pointing behind the colon. False
// without a colon or with a scheme name that does not fit.
bool api_SplitDestination(const char* text, char* scheme, uint32_t scheme_size, const char** identity);
// A text message's identity: at most 14 characters, digits only, or for
// analog-unit letters, digits and '*'; empty passes.
bool api_TextIdentityValid(const char* identity, uint32_t scheme);
