// Device API response helpers: the payload, error and result answers every
// resource handler gives, the nanopb call-backs of text fields, the
// date-time conversions, a digit-string copy and the PERS event message.
// Everything runs on the PERS task.
//
// Conventions of every resource handler (ApiHandler) and notifier
// (ApiNotifier); each resource module states only where it differs:
//   1. Entry checks: api_IsServerUp() and the module's own state record must
//      hold, else sys_Fatal (neither can fail once the service started).
//   2. Method dispatch: one function per method of the resource's mask; the
//      engine filters the others, so a method the handler does not handle is
//      fatal.
//   3. Reading: the protobuf struct is filled from the state the module keeps
//      (updated by its PERS message hook).
//   4. Encoding, two passes: pb_encode into a sizing stream (no buffer); on
//      failure api_SetResponseCode(response, 160, "<message> encoding error
//      (sizing run)", function, line), a logged fault, result 2. Then a heap
//      buffer of exactly the counted size, pb_ostream_from_buffer, pb_encode
//      again; on failure the buffer is freed and the answer is 160 with
//      "<message> encoding error", result 2 (for example "pb_RadioStatus
//      encoding error"). api_EncodeMessage does both passes.
//   5. Answer: api_SetPayload(request, response, buffer, size, function,
//      line), the buffer freed; result 0 when the payload was set, else 2.
//      Notifiers do the same with no request (the whole state in one
//      notification, block-wise beyond 1024 bytes).
//   6. Requests with a body (PUT, POST) decode it with pb_istream_from_buffer
//      and pb_decode; text fields use api_DecodeStringCallback. Error codes
//      and texts are the resource's own.
//   7. After a change an observable resource shows: coap_ResourceChanged,
//      then api_KickEngine.
// Error texts carry the handler's function name and a line number that tells
// the places of that function apart: each module names its line numbers as
// constants, one per place.
//
// Error payloads: "%s:%ld:%s" (function, line, text) cut to 63 characters,
// no Content-Format. Success payloads: protobuf with Content-Format 42.
#pragma once

#include <cstdint>
#include <ctime>

#include <pb.h>

#include "device_api/coap/coap_message.h"
#include "messages/pers.h"

constexpr uint16_t API_CONTENT_FORMAT_OCTETS = 42;  // application/octet-stream
constexpr uint32_t API_ERROR_TEXT_SIZE = 64;        // bytes of the formatted error text, terminator included
constexpr uint32_t API_DIGITS_SIZE = 138;           // api_CopyDigits' destination: 137 digits and the terminator
constexpr uint16_t API_MSG_PERS_EVENT = MSG_ID_SERVICE_CONTROL;  // layout: messages/pers.h
constexpr uint16_t API_PERS_EVENT_SIZE = SERVICE_CONTROL_BYTES;
constexpr uint8_t API_PERS_EVENT_PORT = 6;
constexpr uint32_t API_CODE_DELETED = 66;  // 2.02
constexpr uint32_t API_CODE_CHANGED = 68;  // 2.04

// Fault log lines of the helpers (aux words as noted).
enum : uint32_t {
  API_LOG_CONTENT_FORMAT = 15160,  // the Content-Format option could not be added (result, line)
  API_LOG_PAYLOAD = 15161,         // the payload could not be attached (result, line)
  API_LOG_TEXT_PAYLOAD = 15162,    // a text payload could not be set (result, length)
  API_LOG_ENCODING = 15163,        // a protobuf encoding failed (pass 1 sizing / 2 encoding, line)
};

// First words of the helpers' fatal stops.
enum : uint32_t {
  API_FATAL_RESPONSE_ARGS = 15165,  // api_SetResponseCode without response, text or function (which, 0)
  API_FATAL_STRING_TAG = 15166,     // a text field's tag could not be written (tag, 0)
};

// Content-Format 42 and the bytes (block-wise beyond 1024, the request's
// Block2 choosing the block), code 2.05; the bytes are copied. False, with
// the mapped error answered and a fault logged, when either step fails.
bool api_SetPayload(const CoapMessage* request, CoapMessage* response, const uint8_t* bytes, uint32_t length,
                    const char* function, long line);
// Code (128..169, else 160) and the error text.
bool api_SetResponseCode(CoapMessage* response, uint32_t code, const char* text, const char* function, long line);
// The same, for a handler that refuses the request: COAP_HANDLER_FAILED.
int api_Refuse(CoapMessage* response, uint32_t code, const char* text, const char* function, long line);
bool api_SetErrorPayload(CoapMessage* response, const char* text, const char* function, long line);
// No Content-Format; the text copied as payload.
bool api_SetTextPayload(CoapMessage* response, const char* text, uint16_t length);
// COAP_OK: nothing, false. Otherwise the mapped code and the result's name.
bool api_SetResultCode(CoapMessage* response, CoapResult result, const char* function, long line);

// The two encoding passes of convention 4 for one message: *out a heap
// buffer (sys_Malloc, the caller frees it) of *size bytes. On failure the
// response holds the 5.00 answer and the result is false (no buffer).
bool api_EncodeMessage(const pb_msgdesc_t* fields, const void* message, const char* message_name,
                       CoapMessage* response, const char* function, long line_sizing, long line_encoding,
                       uint8_t** out, uint32_t* size);

// Conventions 4 and 5 in one: api_EncodeMessage, then api_SetPayload at
// line_payload with the buffer freed. COAP_HANDLER_DONE, or
// COAP_HANDLER_FAILED with the error answered.
int api_AnswerMessage(const CoapMessage* request, CoapMessage* response, const pb_msgdesc_t* fields,
                      const void* message, const char* message_name, const char* function, long line_sizing,
                      long line_encoding, long line_payload);

// nanopb call-backs of text fields. Encode: *arg points to a writable text
// pointer (none: the field is left out); bytes from 0x80 up become '_' in
// place. Decode: *arg points to an ApiTextBuffer whose text holds capacity
// + 1 bytes; a longer field or a byte from 0x80 up is refused; on success
// capacity becomes the length read.
struct ApiTextBuffer {
  char* text;
  uint32_t capacity;
};
bool api_EncodeStringCallback(pb_ostream_t* stream, const pb_field_t* field, void* const* arg);
bool api_DecodeStringCallback(pb_istream_t* stream, const pb_field_t* field, void** arg);
// Decodes a request's payload into message; false for an empty payload or
// one that does not decode.
bool api_DecodePayload(const CoapMessage* request, const pb_msgdesc_t* fields, void* message);

// Message 0x1C5B to the PERS task (24 bytes, big-endian): head, code at 12,
// argument at 16, value at 20; sender and receiver this node, port 6.
void api_PostPersEvent(uint32_t code, uint32_t argument, uint8_t value);

// The six date-time fields of the device API's messages, each with its
// present flag.
struct ApiDateTime {
  bool has_year;
  uint32_t year;
  bool has_month;
  uint32_t month;  // 1..12
  bool has_day;
  uint32_t day;
  bool has_hour;
  uint32_t hour;
  bool has_minute;
  uint32_t minute;
  bool has_second;
  uint32_t second;
};
void api_DateTimeFromTm(const struct tm* time, ApiDateTime* out);
// A record whose bytes 4..9 hold hour, minute, second, year - 2000, month, day.
ApiDateTime api_DateTimeFromBytes(const uint8_t* record);

// True when text is only the digits 0-9 (empty counts) and at most 137 of
// them: copied with its terminator into the API_DIGITS_SIZE destination.
// False otherwise, nothing copied.
bool api_CopyDigits(const char* text, char* destination);
