#include "device_api/resources/messaging_address.h"

#include <cstdio>
#include <cstring>

#include <pb_decode.h>
#include <pb_encode.h>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "platform/hal/hal.h"

namespace {

enum : uint32_t {
  kFatalHeldString = 15181,  // api_EncodeHeldString without a text (tag, 0)
};

struct SchemeRow {
  uint32_t value;
  const char* name;
  bool name_alone;  // "everybody": the name without identity
  uint32_t category;
};

// In search order (api_MessagingSchemeFromName takes the first match).
constexpr SchemeRow kMessagingSchemes[] = {
    {API_SCHEME_DMR_UNIT, "dmr-unit", false, API_CATEGORY_UNIT},
    {API_SCHEME_DMR_GROUP, "dmr-group", false, API_CATEGORY_GROUP},
    {API_SCHEME_ANALOG_UNIT, "analog-unit", false, API_CATEGORY_UNIT},
    {API_SCHEME_ANALOG_ALL, "analog-all", true, API_CATEGORY_ALL},
    {API_SCHEME_MPT_1327, "mpt-1327", false, API_CATEGORY_UNIT},
    {API_SCHEME_MPT_1343, "mpt-1343", false, API_CATEGORY_UNIT},
    {API_SCHEME_NOKIA_ANN, "nokia-ann", false, API_CATEGORY_UNIT},
    {API_SCHEME_DMR_TIER3, "dmr-tier3", false, API_CATEGORY_UNIT},
    {API_SCHEME_P25_UNIT, "p25-unit", false, API_CATEGORY_UNIT},
    {API_SCHEME_P25_GROUP, "p25-group", false, API_CATEGORY_GROUP},
    {API_SCHEME_P25_ALL, "p25-all", true, API_CATEGORY_ALL},
};

constexpr SchemeRow kCallAddressKinds[] = {
    {1, "dmr-unit", false, API_CATEGORY_UNIT},     {2, "dmr-group", false, API_CATEGORY_GROUP},
    {3, "dmr-all", true, API_CATEGORY_ALL},        {4, "dmr-all:idz", true, API_CATEGORY_ALL},
    {5, "dmr-all:idl", true, API_CATEGORY_ALL},    {6, "mpt-unit", false, API_CATEGORY_UNIT},
    {7, "mpt-group", false, API_CATEGORY_GROUP},   {8, "mpt-all", true, API_CATEGORY_ALL},
    {9, "p25-unit", false, API_CATEGORY_UNIT},     {10, "p25-group", false, API_CATEGORY_GROUP},
};

// Indexed by StatusScheme.
constexpr const char* kStatusSchemes[] = {"p25-unit", "p25-group", "dmr-unit",  "dmr-group",
                                          "mpt-1327", "mpt-1343",  "nokia-ann", "dmr-tier3"};
static_assert(sizeof kStatusSchemes / sizeof kStatusSchemes[0] == API_STATUS_NONE);

template <size_t N>
const SchemeRow* FindRow(const SchemeRow (&table)[N], uint32_t value) {
  for (const SchemeRow& row : table) {
    if (row.value == value) return &row;
  }
  return nullptr;
}

const SchemeRow* RowOf(const MessagingAddress* a) {
  if (a->family == API_FAMILY_CALL) return FindRow(kCallAddressKinds, a->scheme);
  if (a->family == API_FAMILY_MESSAGING) return FindRow(kMessagingSchemes, a->scheme);
  return nullptr;
}

bool WriteString(pb_ostream_t* stream, const pb_field_t* field, const char* text, size_t length) {
  return pb_encode_tag_for_field(stream, field) &&
         pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(text), length);
}

}  // namespace

const char* api_MessagingSchemeName(uint32_t scheme) {
  const SchemeRow* row = FindRow(kMessagingSchemes, scheme);
  return row != nullptr ? row->name : nullptr;
}

uint32_t api_MessagingSchemeFromName(const char* text) {
  for (const SchemeRow& row : kMessagingSchemes) {
    if (std::strcmp(row.name, text) == 0) return row.value;
  }
  return API_SCHEME_NONE;
}

const char* api_CallAddressKindName(uint32_t kind) {
  const SchemeRow* row = FindRow(kCallAddressKinds, kind);
  return row != nullptr ? row->name : nullptr;
}

const char* api_StatusSchemeName(uint32_t scheme) {
  return scheme < API_STATUS_NONE ? kStatusSchemes[scheme] : nullptr;
}

bool api_StatusAddressText(const char* identity, uint32_t scheme, char* out) {
  out[0] = '\0';
  const char* name = api_StatusSchemeName(scheme);
  if (name == nullptr) return false;
  snprintf(out, API_STATUS_ADDRESS_SIZE, "%s:%s", name, identity);
  return true;
}

void api_AddressToPb(pb_Address* out, ApiStringHolder* holder, const MessagingAddress* address) {
  *out = pb_Address_init_zero;
  if (address->family != API_FAMILY_NONE) {
    const SchemeRow* row = RowOf(address);
    out->has_category = true;
    out->category = row != nullptr ? row->category : API_CATEGORY_UNKNOWN;
  }
  const size_t alias = strnlen(address->alias, sizeof address->alias);
  if (alias != 0) {
    *holder = {address->alias, static_cast<uint32_t>(alias)};
    out->alias.funcs.encode = api_EncodeHeldString;
    out->alias.arg = holder;
  }
  out->uri.funcs.encode = api_EncodeAddressUri;
  out->uri.arg = const_cast<MessagingAddress*>(address);
}

bool api_EncodeAddressUri(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* a = static_cast<const MessagingAddress*>(*arg);
  if (a->family == API_FAMILY_NONE) {
    log_Error(API_LOG_ADDRESS_FAMILY, HAL_HERE(), a->scheme, 0);
    return false;
  }
  const SchemeRow* row = RowOf(a);
  if (row == nullptr) return false;
  char uri[API_URI_SIZE];
  int n;
  if (row->name_alone) {
    n = snprintf(uri, sizeof uri, "%s", row->name);
  } else if (a->identity_form == API_IDENTITY_NUMBER) {
    n = snprintf(uri, sizeof uri, "%s:%u", row->name, static_cast<unsigned>(a->number));
  } else if (a->identity_form == API_IDENTITY_TEXT) {
    n = snprintf(uri, sizeof uri, "%s:%.*s", row->name, static_cast<int>(sizeof a->text), a->text);
  } else {
    return false;
  }
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof uri) return false;
  return WriteString(stream, field, uri, static_cast<size_t>(n));
}

bool api_EncodeToHeap(EncodedBuffer* out, const pb_msgdesc_t* fields, const void* message) {
  *out = {nullptr, 0};
  size_t size = 0;
  if (!pb_get_encoded_size(&size, fields, message)) return false;
  auto* block = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(size)));
  pb_ostream_t stream = pb_ostream_from_buffer(block, size);
  if (!pb_encode(&stream, fields, message) || stream.bytes_written != size) {
    sys_Free(block);
    return false;
  }
  *out = {block, static_cast<uint32_t>(size)};
  return true;
}

void api_FreeEncoded(EncodedBuffer* buffer) {
  sys_Free(buffer->data);
  *buffer = {nullptr, 0};
}

bool api_MessageListEncode(EncodedBuffer* out, const MessageIdList* list) {
  pb_MessageList m = pb_MessageList_init_zero;
  m.id_count = list->count < API_MESSAGE_LIST_MAX ? list->count : API_MESSAGE_LIST_MAX;
  std::memcpy(m.id, list->ids, m.id_count * sizeof m.id[0]);
  return api_EncodeToHeap(out, &pb_MessageList_msg, &m);
}

int api_AnswerEncoded(const CoapMessage* request, CoapMessage* response, bool encoded, EncodedBuffer* out,
                      const char* error, const char* function, long line, long payload_line, bool kick) {
  if (!encoded) {
    log_Error(API_LOG_ENCODING, HAL_HERE(), 2, static_cast<uint32_t>(line));
    api_SetResponseCode(response, COAP_CODE_INTERNAL_ERROR, error, function, line);
    return COAP_HANDLER_FAILED;
  }
  if (kick) api_KickEngine();
  const bool set = api_SetPayload(request, response, out->data, out->length, function, payload_line);
  api_FreeEncoded(out);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

int api_AnswerMessageList(const CoapMessage* request, CoapMessage* response, const MessageIdList* list,
                          const char* function, long line, long payload_line) {
  EncodedBuffer out;
  const bool encoded = api_MessageListEncode(&out, list);
  return api_AnswerEncoded(request, response, encoded, &out, "pb_MessageList encoding error", function, line,
                           payload_line, false);
}

uint32_t api_ImageRecordCount(uint8_t count, uint32_t max, uint32_t log_line) {
  if (count <= max) return count;
  log_Error(log_line, HAL_HERE(), count, 0);
  return max;
}

bool api_EncodeHeldString(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* h = static_cast<const ApiStringHolder*>(*arg);
  if (h == nullptr || h->text == nullptr) SYS_FATAL(kFatalHeldString, field->tag);
  return WriteString(stream, field, h->text, h->length);
}

bool api_EncodeOptionalString(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* h = arg != nullptr ? static_cast<const ApiStringHolder*>(*arg) : nullptr;
  if (h == nullptr || h->text == nullptr || h->length == 0) return true;
  return WriteString(stream, field, h->text, h->length);
}

bool api_EncodeNameList(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  for (const char* const* name = static_cast<const char* const*>(*arg); *name != nullptr; ++name) {
    if (!WriteString(stream, field, *name, std::strlen(*name))) return false;
  }
  return true;
}

bool api_DecodeMessagingString(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* b = static_cast<ApiTextBuffer*>(*arg);
  std::memset(b->text, 0, b->capacity);
  const size_t length = stream->bytes_left;
  if (length > b->capacity) return false;
  if (!pb_read(stream, reinterpret_cast<pb_byte_t*>(b->text), length)) return false;
  b->capacity = static_cast<uint32_t>(length);
  return true;
}

void api_PostMessageCopy(const TaskMessage* m, uint32_t bytes, DeferredFn fn) {
  const uint32_t n = m->size < bytes ? m->size : bytes;
  auto* args = static_cast<uint8_t*>(sys_PostCall(TASK_PERS, fn, bytes));
  std::memcpy(args, m, n);
  std::memset(args + n, 0, bytes - n);
  sys_PostCommit(TASK_PERS);
}

void api_PostHookedCopy(const TaskMessage* m, const ApiMessageHook* rows, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    if (rows[i].id == m->id) return api_PostMessageCopy(m, rows[i].bytes, rows[i].fn);
  }
}

bool api_SplitDestination(const char* text, char* scheme, uint32_t scheme_size, const char** identity) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return false;
  const size_t n = static_cast<size_t>(colon - text);
  if (n >= scheme_size) return false;
  std::memcpy(scheme, text, n);
  scheme[n] = '\0';
  *identity = colon + 1;
  return true;
}

bool api_TextIdentityValid(const char* identity, uint32_t scheme) {
  const bool analog = scheme == API_SCHEME_ANALOG_UNIT;
  size_t n = 0;
  for (; identity[n] != '\0'; ++n) {
    if (n >= API_DESTINATION_IDENTITY_MAX) return false;
    const char c = identity[n];
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!digit && !(analog && (letter || c == '*'))) return false;
  }
  return true;
}
