#include "device_api/resources/io_lines.h"

#include <pb_encode.h>

#include <cstring>

#include "core/fatal.h"
#include "core/msg.h"
#include "core/task.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "drivers/dio.h"
#include "pers/services/io_functions.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstanceMain = 1;
constexpr char kPinKey[] = "pin=";
constexpr char kTypeKey[] = "type=";

IoLineMapEntry g_lines[API_IO_LINES] = {
    {"AUX_GPI1", 22, 0},  {"AUX_GPI2", 23, 0},  {"AUX_GPI3", 24, 0},  {"AUX_GPIO4", 25, 0}, {"AUX_GPIO5", 26, 0},
    {"AUX_GPIO6", 27, 0}, {"AUX_GPIO7", 28, 0}, {"IOP_GPIO1", 29, 0}, {"IOP_GPIO2", 30, 0}, {"IOP_GPIO3", 31, 0},
    {"IOP_GPIO4", 32, 0}, {"IOP_GPIO5", 33, 0}, {"IOP_GPIO6", 34, 0}, {"IOP_GPIO7", 35, 0},
};
CoapResource* g_io;

void IoEntryChecks() {
  if (!api_IsServerUp() || g_io == nullptr) SYS_FATAL(API_IO_FATAL_ENTRY, 0);
}

const IoLineMapEntry* RowOf(uint32_t id) {
  if (id == 0) return nullptr;
  for (const IoLineMapEntry& row : g_lines) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The id of the line "pin=" names in the options, or 0.
uint32_t PinLine(const CoapMessage* request) {
  uint16_t length = 0;
  const uint8_t* value = coap_FindQueryValue(request, kPinKey, &length);
  return value == nullptr ? 0 : api_IoFindLine(value, length);
}

// A non-empty value that is the first length characters of word.
bool IsPrefixOf(const uint8_t* value, uint16_t length, const char* word) {
  return length <= std::strlen(word) && std::memcmp(value, word, length) == 0;
}

bool EncodeText(pb_ostream_t* stream, const pb_field_t* field, const char* text) {
  return pb_encode_tag_for_field(stream, field) &&
         pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(text), std::strlen(text));
}

// pb_IOList's names: every row, or the rows of the kind *arg points to.
bool EncodeNames(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const uint32_t* kind = static_cast<const uint32_t*>(*arg);
  for (const IoLineMapEntry& row : g_lines) {
    if (kind != nullptr && row.kind != *kind) continue;
    if (!EncodeText(stream, field, row.name)) return false;
  }
  return true;
}

bool EncodeName(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  return EncodeText(stream, field, static_cast<const char*>(*arg));
}

// Drives the line "pin=" names to level: 2.04 / 2.02, 4.04 without a line,
// 5.03 when the driver refuses.
int DriveLine(const CoapMessage* request, CoapMessage* response, uint8_t level, const char* function,
              const char* not_found, long not_found_line, const char* refused, long refused_line, uint32_t done) {
  const uint32_t id = PinLine(request);
  if (id == 0) {
    api_SetResponseCode(response, COAP_CODE_NOT_FOUND, not_found, function, not_found_line);
    return COAP_HANDLER_FAILED;
  }
  if (io_DioSetOutput(static_cast<uint8_t>(io_DioLineFromPinNumber(id)), level) != IO_DIO_OK) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, refused, function, refused_line);
    return COAP_HANDLER_FAILED;
  }
  response->code = done;
  return COAP_HANDLER_DONE;
}

void LinesChangedPosted(void*) { api_IoLinesChanged(); }

void LoadKinds() {
  const uint16_t records = db_GetRecordCount(nullptr, IO_FIELD_RECORDS);
  for (uint16_t r = 0; r < records; ++r) {
    if (!db_IsInstanceOpen(kInstanceMain)) SYS_FATAL(API_IO_FATAL_CODEPLUG, r);
    const uint32_t id = db_ReadField(nullptr, IO_FIELD_LINE, r, 0, 16, 0, 0) & 0xFFFFu;
    if (id == 0) continue;
    for (IoLineMapEntry& row : g_lines) {
      if (row.id == id) row.kind = db_ReadField(nullptr, IO_FIELD_DIRECTION, r, 0, 16, 0, 0) & 0xFFFFu;
    }
  }
}

}  // namespace

void api_RegisterIo() {
  api_ModuleNotice("api_RegisterIo");
  if (g_io != nullptr) SYS_FATAL(API_IO_FATAL_REGISTERED, 0);
  g_io = coap_CreateResource(API_IO_PATH, "",
                             {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_PUT | COAP_ALLOW_DELETE, 0},
                             HandleLineReq, api_IoNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_io == nullptr) SYS_FATAL(API_IO_FATAL_REGISTERED, 1);
  pers_IoLineHookPost(api_IoLineListener);
  LoadKinds();
}

int HandleLineReq(const CoapMessage* request, CoapMessage* response) {
  IoEntryChecks();
  switch (request->code) {
    case COAP_CODE_GET: {
      const uint32_t id = PinLine(request);
      return id != 0 ? ReportLine(id, request, response) : GetLineNames(request, response);
    }
    case COAP_CODE_PUT:
      return SetLine(request, response);
    case COAP_CODE_DELETE:
      return ClearLine(request, response);
    default:
      SYS_FATAL(API_IO_FATAL_ENTRY, request->code);
  }
}

int GetLineNames(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetLineNames";
  if (coap_HasObserve(request->options)) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Observing GPIO lines are not supported", kFunction,
                        API_IO_LINE_OBSERVE);
    return COAP_HANDLER_FAILED;
  }
  uint32_t kind = 0;
  const uint32_t* filter = nullptr;
  uint16_t length = 0;
  const uint8_t* type = coap_FindQueryValue(request, kTypeKey, &length);
  if (type != nullptr) {
    if (IsPrefixOf(type, length, "OUTPUT")) {
      kind = API_IO_KIND_OUTPUT;
    } else if (IsPrefixOf(type, length, "INPUT")) {
      kind = API_IO_KIND_INPUT;
    } else {
      api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Undef direction in query", kFunction,
                          API_IO_LINE_DIRECTION);
      return COAP_HANDLER_FAILED;
    }
    filter = &kind;
  } else if (coap_HasQuery(request->options)) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Req should not contain URI queries", kFunction,
                        API_IO_LINE_QUERY);
    return COAP_HANDLER_FAILED;
  }
  pb_IOList list = pb_IOList_init_zero;
  list.names.funcs.encode = EncodeNames;
  list.names.arg = const_cast<uint32_t*>(filter);
  return api_AnswerMessage(request, response, &pb_IOList_msg, &list, "pb_IOList", kFunction,
                           API_IO_LINE_LIST_SIZING, API_IO_LINE_LIST_ENCODING, API_IO_LINE_LIST_PAYLOAD);
}

int ReportLine(uint32_t line_id, const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "ReportLine";
  const IoLineMapEntry* row = RowOf(line_id);
  if (row == nullptr) {
    api_SetResponseCode(response, COAP_CODE_NOT_FOUND, "No line Map for this sysLineId", kFunction,
                        API_IO_LINE_NO_LINE);
    return COAP_HANDLER_FAILED;
  }
  pb_IOStatus status = pb_IOStatus_init_zero;
  status.has_level = true;
  status.level = io_DioGetInput(static_cast<uint8_t>(io_DioLineFromPinNumber(row->id))) == 1;
  status.has_eventCount = true;
  status.eventCount = pers_IoLineCount(row->id);
  status.name.funcs.encode = EncodeName;
  status.name.arg = const_cast<char*>(row->name);
  status.has_direction = true;
  status.direction = api_IoDirectionCode(row->kind);
  return api_AnswerMessage(request, response, &pb_IOStatus_msg, &status, "pb_IOStatus", kFunction,
                           API_IO_LINE_STATUS_SIZING, API_IO_LINE_STATUS_ENCODING, API_IO_LINE_STATUS_PAYLOAD);
}

int SetLine(const CoapMessage* request, CoapMessage* response) {
  return DriveLine(request, response, 1, "SetLine", "Line to set not found from ID", API_IO_LINE_SET_NOT_FOUND,
                   "Setting IO state Error", API_IO_LINE_SET_ERROR, API_CODE_CHANGED);
}

int ClearLine(const CoapMessage* request, CoapMessage* response) {
  return DriveLine(request, response, 0, "ClearLine", "Line to clear not found from ID",
                   API_IO_LINE_CLEAR_NOT_FOUND, "Clearing IO state Error", API_IO_LINE_CLEAR_ERROR,
                   API_CODE_DELETED);
}

int api_IoNotifier(const CoapObserver* observer, CoapMessage* response) {
  IoEntryChecks();
  // The registering request's options, read as a request of their own.
  CoapMessage stored{};
  stored.options = observer->options;
  return ReportLine(PinLine(&stored), nullptr, response);
}

void api_IoLineListener() { sys_PostCallNoArgs(TASK_PERS, LinesChangedPosted); }

void api_IoLinesChanged() {
  if (g_io == nullptr) return;
  const CoapResult changed = coap_ResourceChanged(g_io);
  if (changed != COAP_OK) SYS_FATAL(API_IO_FATAL_CHANGED, changed);
  api_KickEngine();
}

uint32_t api_IoFindLine(const uint8_t* text, uint16_t length) {
  if (text == nullptr) return 0;
  for (const IoLineMapEntry& row : g_lines) {
    if (std::strlen(row.name) == length && std::memcmp(row.name, text, length) == 0) return row.id;
  }
  return 0;
}

uint32_t api_IoDirectionCode(uint32_t kind) {
  switch (kind) {
    case API_IO_KIND_UNASSIGNED:
      return API_IO_DIRECTION_UNASSIGNED;
    case API_IO_KIND_INPUT:
      return API_IO_DIRECTION_INPUT;
    case API_IO_KIND_OUTPUT:
      return API_IO_DIRECTION_OUTPUT;
    default:
      return API_IO_DIRECTION_OTHER;
  }
}

const IoLineMapEntry* api_IoLineTable() { return g_lines; }

void api_IoTestReset() {
  g_io = nullptr;
  for (IoLineMapEntry& row : g_lines) row.kind = API_IO_KIND_UNASSIGNED;
}
