#include "device_api/api_response.h"

#include <cstdio>
#include <cstring>

#include <pb_decode.h>
#include <pb_encode.h>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "core/text.h"
#include "device_api/coap/coap_resource.h"
#include "platform/hal/hal.h"

bool api_SetPayload(const CoapMessage* request, CoapMessage* response, const uint8_t* bytes, uint32_t length,
                    const char* function, long line) {
  CoapResult r = coap_AddUintOption(response, API_CONTENT_FORMAT_OCTETS);
  if (r != COAP_OK) {
    api_SetResultCode(response, r, function, line);
    log_Error(API_LOG_CONTENT_FORMAT, HAL_HERE(), r, static_cast<uint32_t>(line));
    return false;
  }
  r = coap_SetPayloadBlockwise(request, response, bytes, length, true);
  if (r != COAP_OK) {
    api_SetResultCode(response, r, function, line);
    log_Error(API_LOG_PAYLOAD, HAL_HERE(), r, static_cast<uint32_t>(line));
    return false;
  }
  response->code = COAP_CODE_CONTENT;
  return true;
}

bool api_SetResponseCode(CoapMessage* response, uint32_t code, const char* text, const char* function, long line) {
  if (response == nullptr) SYS_FATAL(API_FATAL_RESPONSE_ARGS, 1);
  if (text == nullptr) SYS_FATAL(API_FATAL_RESPONSE_ARGS, 2);
  if (function == nullptr) SYS_FATAL(API_FATAL_RESPONSE_ARGS, 3);
  response->code = code >= COAP_CODE_BAD_REQUEST && code <= COAP_CODE_ERROR_TEXT_LAST ? code
                                                                                      : COAP_CODE_INTERNAL_ERROR;
  return api_SetErrorPayload(response, text, function, line);
}

int api_Refuse(CoapMessage* response, uint32_t code, const char* text, const char* function, long line) {
  api_SetResponseCode(response, code, text, function, line);
  return COAP_HANDLER_FAILED;
}

bool api_SetErrorPayload(CoapMessage* response, const char* text, const char* function, long line) {
  char buffer[API_ERROR_TEXT_SIZE];
  const int n = snprintf(buffer, sizeof buffer, "%s:%ld:%s", function, line, text);
  const uint32_t length = n < 0 ? 0 : static_cast<uint32_t>(n) < sizeof buffer ? static_cast<uint32_t>(n)
                                                                              : sizeof buffer - 1;
  return api_SetTextPayload(response, buffer, static_cast<uint16_t>(length));
}

bool api_SetTextPayload(CoapMessage* response, const char* text, uint16_t length) {
  coap_RemoveContentFormat(response);
  const CoapResult r = coap_SetPayload(response, reinterpret_cast<const uint8_t*>(text), length);
  if (r != COAP_OK) {
    log_Error(API_LOG_TEXT_PAYLOAD, HAL_HERE(), r, length);
    return false;
  }
  return true;
}

bool api_SetResultCode(CoapMessage* response, CoapResult result, const char* function, long line) {
  if (result == COAP_OK) return false;
  response->code = coap_ResultToCode(result);
  return api_SetErrorPayload(response, coap_ResultName(result), function, line);
}

bool api_EncodeMessage(const pb_msgdesc_t* fields, const void* message, const char* message_name,
                       CoapMessage* response, const char* function, long line_sizing, long line_encoding,
                       uint8_t** out, uint32_t* size) {
  *out = nullptr;
  *size = 0;
  char text[API_ERROR_TEXT_SIZE];
  pb_ostream_t sizing = PB_OSTREAM_SIZING;
  if (!pb_encode(&sizing, fields, message)) {
    snprintf(text, sizeof text, "%s encoding error (sizing run)", message_name);
    api_SetResponseCode(response, COAP_CODE_INTERNAL_ERROR, text, function, line_sizing);
    log_Error(API_LOG_ENCODING, HAL_HERE(), 1, static_cast<uint32_t>(line_sizing));
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(sys_Malloc(static_cast<uint32_t>(sizing.bytes_written)));
  pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizing.bytes_written);
  if (!pb_encode(&stream, fields, message)) {
    sys_Free(buffer);
    snprintf(text, sizeof text, "%s encoding error", message_name);
    api_SetResponseCode(response, COAP_CODE_INTERNAL_ERROR, text, function, line_encoding);
    log_Error(API_LOG_ENCODING, HAL_HERE(), 2, static_cast<uint32_t>(line_encoding));
    return false;
  }
  *out = buffer;
  *size = static_cast<uint32_t>(stream.bytes_written);
  return true;
}

int api_AnswerMessage(const CoapMessage* request, CoapMessage* response, const pb_msgdesc_t* fields,
                      const void* message, const char* message_name, const char* function, long line_sizing,
                      long line_encoding, long line_payload) {
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (!api_EncodeMessage(fields, message, message_name, response, function, line_sizing, line_encoding, &buffer,
                         &size)) {
    return COAP_HANDLER_FAILED;
  }
  const bool set = api_SetPayload(request, response, buffer, size, function, line_payload);
  sys_Free(buffer);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

bool api_EncodeStringCallback(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  char* text = arg != nullptr && *arg != nullptr ? *static_cast<char* const*>(*arg) : nullptr;
  if (text == nullptr) return true;
  if (!pb_encode_tag_for_field(stream, field)) SYS_FATAL(API_FATAL_STRING_TAG, field->tag);
  sys_ReplaceNonAscii(text, '_');
  return pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(text), std::strlen(text));
}

bool api_DecodePayload(const CoapMessage* request, const pb_msgdesc_t* fields, void* message) {
  if (request->payload == nullptr || request->payload_length == 0) return false;
  pb_istream_t in = pb_istream_from_buffer(request->payload, request->payload_length);
  return pb_decode(&in, fields, message);
}

bool api_DecodeStringCallback(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* buffer = static_cast<ApiTextBuffer*>(*arg);
  const size_t length = stream->bytes_left;
  if (length > buffer->capacity) return false;
  if (!pb_read(stream, reinterpret_cast<pb_byte_t*>(buffer->text), length)) return false;
  buffer->text[length] = '\0';
  buffer->capacity = static_cast<uint32_t>(length);
  for (size_t i = 0; i < length; ++i) {
    if ((static_cast<uint8_t>(buffer->text[i]) & 0x80) != 0) return false;
  }
  return true;
}

void api_PostPersEvent(uint32_t code, uint32_t argument, uint8_t value) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(API_PERS_EVENT_SIZE));
  std::memset(m, 0, API_PERS_EVENT_SIZE);
  *m = {API_PERS_EVENT_SIZE, API_MSG_PERS_EVENT, MSG_KIND_HEAP_BUILT};
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = b[10] = sys_LocalNodeId();
  b[9] = b[11] = API_PERS_EVENT_PORT;
  msg_ServiceControlPut(b, code, argument, value);
  sys_SendMessage(TASK_PERS, API_MSG_PERS_EVENT, m);
}

void api_DateTimeFromTm(const struct tm* time, ApiDateTime* out) {
  *out = {true, static_cast<uint32_t>(time->tm_year + 1900), true, static_cast<uint32_t>(time->tm_mon + 1),
          true, static_cast<uint32_t>(time->tm_mday),        true, static_cast<uint32_t>(time->tm_hour),
          true, static_cast<uint32_t>(time->tm_min),         true, static_cast<uint32_t>(time->tm_sec)};
}

ApiDateTime api_DateTimeFromBytes(const uint8_t* record) {
  return {true, record[7] + 2000u, true, record[8], true, record[9],
          true, record[4],         true, record[5], true, record[6]};
}

bool api_CopyDigits(const char* text, char* destination) {
  size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    if (n >= API_DIGITS_SIZE - 1 || text[n] < '0' || text[n] > '9') return false;
  }
  std::memcpy(destination, text, n + 1);
  return true;
}
