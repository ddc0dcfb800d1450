// I/O lines resource "io/v0" (GET, PUT, DELETE; observable, 15 s refresh):
// the radio's fourteen accessory lines (seven AUX, seven IOP) by name.
//   GET                 pb_IOList of all names, in table order
//   GET ?type=<dir>     only the outputs or the inputs (any prefix of
//                       "OUTPUT" or "INPUT", matched in that order)
//   GET ?pin=<name>     pb_IOStatus of that line; with Observe the client
//                       is told of every line event with its own line's status
//   PUT ?pin=<name>     drives the line high; DELETE drives it low
// A line's kind (unassigned, input, output) is read once from the codeplug's
// line table at registration and only shapes the names list and the
// direction code; whether a line can be driven is the digital I/O driver's
// decision. Names match exactly, case-sensitively.
//
// The PERS I/O services count the line events and call the module's hook on
// the PERS task; the hook posts the change announcement. PERS task only.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"

constexpr char API_IO_PATH[] = "io/v0";
constexpr uint32_t API_IO_LINES = 14;

// Direction codes of pb_IOStatus.
enum : uint32_t {
  API_IO_DIRECTION_OTHER = 0,
  API_IO_DIRECTION_UNASSIGNED = 1,
  API_IO_DIRECTION_INPUT = 2,
  API_IO_DIRECTION_OUTPUT = 3,
};

// A line's kind, from the codeplug's line table.
enum : uint32_t {
  API_IO_KIND_UNASSIGNED = 0,
  API_IO_KIND_INPUT = 1,
  API_IO_KIND_OUTPUT = 2,
};

struct IoLineMapEntry {
  const char* name;
  uint32_t id;    // I/O pin number 22..35; 0 names no line
  uint32_t kind;  // API_IO_KIND_*
};

enum : long {
  API_IO_LINE_OBSERVE = 1091,
  API_IO_LINE_DIRECTION = 1092,
  API_IO_LINE_QUERY = 1093,
  API_IO_LINE_LIST_SIZING = 1094,
  API_IO_LINE_LIST_ENCODING = 1095,
  API_IO_LINE_LIST_PAYLOAD = 1096,
  API_IO_LINE_NO_LINE = 1097,
  API_IO_LINE_STATUS_SIZING = 1098,
  API_IO_LINE_STATUS_ENCODING = 1099,
  API_IO_LINE_STATUS_PAYLOAD = 1100,
  API_IO_LINE_SET_NOT_FOUND = 1101,
  API_IO_LINE_SET_ERROR = 1102,
  API_IO_LINE_CLEAR_NOT_FOUND = 1103,
  API_IO_LINE_CLEAR_ERROR = 1104,
};

enum : uint32_t {
  API_IO_FATAL_REGISTERED = 15420,  // a second registration (0), or the resource not made (1)
  API_IO_FATAL_ENTRY = 15421,       // a handler before the service or registration, or another method (code)
  API_IO_FATAL_CODEPLUG = 15422,    // the line table read while instance 1 was closed (record, 0)
  API_IO_FATAL_CHANGED = 15423,     // coap_ResourceChanged failed (result, 0)
};

void api_RegisterIo();
int HandleLineReq(const CoapMessage* request, CoapMessage* response);
int GetLineNames(const CoapMessage* request, CoapMessage* response);
// pb_IOStatus of the line with that id; request may be null (a notification).
int ReportLine(uint32_t line_id, const CoapMessage* request, CoapMessage* response);
int SetLine(const CoapMessage* request, CoapMessage* response);
int ClearLine(const CoapMessage* request, CoapMessage* response);
int api_IoNotifier(const CoapObserver* observer, CoapMessage* response);
// The PERS I/O services' hook after each counted line event: posts
// api_IoLinesChanged to PERS.
void api_IoLineListener();
// PERS: announces the resource's change and kicks the engine.
void api_IoLinesChanged();
// The id of the row named exactly by text (length bytes), or 0.
uint32_t api_IoFindLine(const uint8_t* text, uint16_t length);
uint32_t api_IoDirectionCode(uint32_t kind);

// ---- Test support ----------------------------------------------------------------------

const IoLineMapEntry* api_IoLineTable();  // API_IO_LINES rows
void api_IoTestReset();
