#include "device_api/resources/serial_ports.h"

#include <pb_decode.h>
#include <pb_encode.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/fatal.h"
#include "core/post_value.h"
#include "core/task.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "drivers/uart.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kUartPorts = 3;
constexpr uint32_t kFirstBridgeOwner = 9;
constexpr char kPortKey[] = "port=";

struct PortName {
  const char* name;
  uint32_t type;
};
constexpr PortName kPortNames[] = {{"ACC", 4}, {"MIC", 0}, {"AUX", 1}, {"IOP", 2}};

// Baud rate of each rate code 0..8.
constexpr uint32_t kBaudOfRate[] = {1200, 2400, 4800, 9600, 14400, 19200, 28800, 115200, 38400};
constexpr uint32_t kSupportedBauds[] = {1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, 115200};
constexpr int32_t kSupportedFlows[] = {API_SERIAL_FLOW_NONE, API_SERIAL_FLOW_XON_XOFF, API_SERIAL_FLOW_HARDWARE};

// A port's pairing: not asked for yet, asked for (the manager's task has
// not made it yet), or made (a table has shown the bridge owner holding the
// port). Once made, a table that shows another owner (or none) means the
// port was taken back and the bridge released with it: the next change asks
// for the pairing again.
enum class Pairing : uint8_t { kNone, kAsked, kMade };

// The table as the manager's task built it, with whether each port's bridge
// owner held the port at that moment (read there, where assignments happen,
// so that a table posted before a pairing was made never reads as its
// release).
struct PostedTable {
  PortListenerRecord table;
  bool held[kUartPorts];
};

CoapResource* g_serial;
SerialBridgeRecord g_records[kUartPorts] = {{0, IO_PORT_NONE, 0}, {0, IO_PORT_NONE, 0}, {0, IO_PORT_NONE, 0}};
Pairing g_set_up[kUartPorts];
PortBridge g_bridges[API_SERIAL_BRIDGES];

void SerialEntryChecks() {
  if (!api_IsServerUp() || g_serial == nullptr) SYS_FATAL(API_SERIAL_FATAL_ENTRY, 0);
}

void TablePosted(void* args) {
  const auto posted = sys_ValueOf<PostedTable>(args);
  api_StoreSerialPortTable(&posted.table);
  for (uint32_t port = 0; port < kUartPorts; ++port) {
    Pairing& p = g_set_up[port];
    if (p == Pairing::kAsked && posted.held[port]) p = Pairing::kMade;
    if (p == Pairing::kMade && !posted.held[port]) p = Pairing::kNone;
  }
}

// The logical port 0..2 of an API type whose record is paired, or
// IO_PORT_NONE.
uint32_t PairedPort(uint32_t type) {
  const uint32_t port = io_PortIndexFromApiType(type);
  if (port >= kUartPorts || g_records[port].partner == IO_PORT_NONE) return IO_PORT_NONE;
  return port;
}

const char* NameOfType(uint32_t type) {
  for (const PortName& p : kPortNames) {
    if (p.type == type) return p.name;
  }
  return nullptr;
}

bool EncodePortNames(pb_ostream_t* stream, const pb_field_t* field, void* const*) {
  for (uint32_t port = 0; port < kUartPorts; ++port) {
    if (g_records[port].partner == IO_PORT_NONE) continue;
    const char* name = NameOfType(io_PortApiTypeFromIndex(port));
    if (name == nullptr) SYS_FATAL(API_SERIAL_FATAL_WRITE, port);
    if (!pb_encode_tag_for_field(stream, field) ||
        !pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(name), std::strlen(name))) {
      SYS_FATAL(API_SERIAL_FATAL_WRITE, field->tag);
    }
  }
  return true;
}

// A repeated varint field, one tag per value; *arg is the value list.
template <class T, size_t N>
bool EncodeValues(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* values = static_cast<const T*>(*arg);
  for (size_t i = 0; i < N; ++i) {
    // int32 values go out sign-extended to 64 bits, as protobuf writes them.
    const auto value = static_cast<uint64_t>(static_cast<int64_t>(values[i]));
    if (!pb_encode_tag_for_field(stream, field) || !pb_encode_varint(stream, value)) {
      SYS_FATAL(API_SERIAL_FATAL_WRITE, field->tag);
    }
  }
  return true;
}

int32_t ApiFlowOf(uint32_t flow) {
  switch (flow) {
    case 0:
      return API_SERIAL_FLOW_NONE;
    case 1:
      return API_SERIAL_FLOW_XON_XOFF;
    case 2:
      return API_SERIAL_FLOW_HARDWARE;
    default:
      return 0;
  }
}

// The port's configuration; a port without an open device (a UART channel
// no owner has opened) has the one it is opened with.
SerialPortConfig ConfigOf(uint32_t port) {
  IoDevice* device = io_PortGetDevice(static_cast<uint8_t>(port));
  SerialPortConfig config = IO_SERIAL_CONFIG_DEFAULT;
  if (device != nullptr && device->magic == IO_DEV_MAGIC_OPEN) io_DevGetConfig(device, &config);
  return config;
}

// The settings of a PUT, or false when they are missing, malformed or ask
// for something the radio does not support.
bool DecodeSettings(const CoapMessage* request, SerialPortConfig* out) {
  pb_SerialPortSettings s = pb_SerialPortSettings_init_zero;
  if (!api_DecodePayload(request, &pb_SerialPortSettings_msg, &s)) return false;
  if (s.has_spare5 || s.has_spare6 || s.has_spare7 || s.has_spare8 || s.has_spare9) return false;
  if (!s.has_baudRate || s.baudRate > API_SERIAL_MAX_BAUD) return false;
  if (!s.has_flowControl || s.flowControl == 0) return false;
  if (s.flowControl == API_SERIAL_FLOW_XON_XOFF && (!s.has_xonChar || !s.has_xoffChar)) return false;
  // The UART stops the system on RTS/CTS without its flow lines: a board
  // without them does not support hardware flow control.
  if (s.flowControl == API_SERIAL_FLOW_HARDWARE && !io_UartHasFlowLines()) return false;
  *out = {api_SerialRateOfBaud(s.baudRate), 0, 0, 0, 0};
  switch (s.flowControl) {
    case API_SERIAL_FLOW_XON_XOFF:
      out->flow = 1;
      out->xon = static_cast<uint8_t>(s.xonChar);
      out->xoff = static_cast<uint8_t>(s.xoffChar);
      break;
    case API_SERIAL_FLOW_HARDWARE:
      out->flow = 2;
      break;
    default:
      break;
  }
  return true;
}

int ChangeSettings(const CoapMessage* request, CoapMessage* response, const uint8_t* text, uint16_t length) {
  constexpr char kFunction[] = "HandleSerialPortReq";
  const uint32_t type = api_SerialPortType(text, length);
  if (PairedPort(type) == IO_PORT_NONE) {
    api_SetResponseCode(response, COAP_CODE_NOT_FOUND, "port not available", kFunction,
                        API_SERIAL_LINE_PUT_NO_PORT);
    return COAP_HANDLER_FAILED;
  }
  SerialPortConfig config{};
  if (!DecodeSettings(request, &config)) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "Decode serial port settings error", kFunction,
                        API_SERIAL_LINE_PUT_DECODING);
    return COAP_HANDLER_FAILED;
  }
  return api_ApplySerialSettings(type, &config, response);
}

}  // namespace

void api_RegisterSerial() {
  api_ModuleNotice("api_RegisterSerial");
  for (Pairing& p : g_set_up) p = Pairing::kNone;
  io_PortSetListener(api_SerialOnPortTable);
  if (g_serial != nullptr) SYS_FATAL(API_SERIAL_FATAL_REGISTERED, 0);
  g_serial = coap_CreateResource(API_SERIAL_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_PUT, 0},
                                 HandleSerialPortReq, nullptr, 0);
  if (g_serial == nullptr) SYS_FATAL(API_SERIAL_FATAL_REGISTERED, 1);
}

int HandleSerialPortReq(const CoapMessage* request, CoapMessage* response) {
  uint16_t length = 0;
  const uint8_t* value = coap_FindQueryValue(request, kPortKey, &length);
  SerialEntryChecks();
  switch (request->code) {
    case COAP_CODE_GET:
      return value == nullptr ? GetAvailableSerialPorts(request, response)
                              : GetSerialPortInfo(request, response, value, length);
    case COAP_CODE_PUT:
      return ChangeSettings(request, response, value, length);
    default:
      SYS_FATAL(API_SERIAL_FATAL_ENTRY, request->code);
  }
}

int GetAvailableSerialPorts(const CoapMessage* request, CoapMessage* response) {
  pb_SerialPorts ports = pb_SerialPorts_init_zero;
  ports.names.funcs.encode = EncodePortNames;
  return api_AnswerMessage(request, response, &pb_SerialPorts_msg, &ports, "pb_SerialPorts",
                           "GetAvailableSerialPorts", API_SERIAL_LINE_LIST_SIZING, API_SERIAL_LINE_LIST_ENCODING,
                           API_SERIAL_LINE_LIST_PAYLOAD);
}

int GetSerialPortInfo(const CoapMessage* request, CoapMessage* response, const uint8_t* text, uint16_t length) {
  constexpr char kFunction[] = "GetSerialPortInfo";
  const uint32_t port = PairedPort(api_SerialPortType(text, length));
  if (port == IO_PORT_NONE) {
    api_SetResponseCode(response, COAP_CODE_NOT_FOUND, "port not available", kFunction,
                        API_SERIAL_LINE_INFO_NO_PORT);
    return COAP_HANDLER_FAILED;
  }
  const SerialPortConfig config = ConfigOf(port);
  pb_SerialPortInfo info = pb_SerialPortInfo_init_zero;
  info.has_networkPort = true;
  info.networkPort = g_records[port].network_port;
  info.supportedBaudRates.funcs.encode = EncodeValues<uint32_t, std::size(kSupportedBauds)>;
  info.supportedBaudRates.arg = const_cast<uint32_t*>(kSupportedBauds);
  info.has_baudRate = true;
  info.baudRate = api_SerialBaudOfRate(config.rate);
  info.supportedFlowControls.funcs.encode = EncodeValues<int32_t, std::size(kSupportedFlows)>;
  info.supportedFlowControls.arg = const_cast<int32_t*>(kSupportedFlows);
  info.has_flowControl = true;
  info.flowControl = ApiFlowOf(config.flow);
  if (config.flow == 1) {
    info.has_xonChar = true;
    info.xonChar = config.xon;
    info.has_xoffChar = true;
    info.xoffChar = config.xoff;
  }
  return api_AnswerMessage(request, response, &pb_SerialPortInfo_msg, &info, "pb_SerialPortInfo", kFunction,
                           API_SERIAL_LINE_INFO_SIZING, API_SERIAL_LINE_INFO_ENCODING, API_SERIAL_LINE_INFO_PAYLOAD);
}

void api_SerialOnPortTable(const PortListenerRecord* table) {
  PostedTable posted{*table, {}};
  for (uint32_t port = 0; port < kUartPorts; ++port) {
    const PortListenerEntry& e = table->uart[port];
    posted.held[port] = e.network_port != IO_PORT_NONE && io_PortIsOwnedBy(e.bridge_owner, static_cast<uint8_t>(port));
  }
  sys_PostValue(TASK_PERS, TablePosted, posted);
}

void api_StoreSerialPortTable(const PortListenerRecord* table) {
  io_CheckPortTable(table);
  for (uint32_t port = 0; port < kUartPorts; ++port) {
    const PortListenerEntry& e = table->uart[port];
    g_records[port] = {e.bridge_owner, e.network_port, e.ip_port};
  }
}

uint32_t api_SerialPortType(const uint8_t* text, uint16_t length) {
  if (text == nullptr || length == 0) return API_SERIAL_TYPE_NONE;
  const size_t n = std::min<size_t>(length, 3);
  for (const PortName& p : kPortNames) {
    if (std::memcmp(text, p.name, n) == 0) return p.type;
  }
  return API_SERIAL_TYPE_NONE;
}

int api_ApplySerialSettings(uint32_t type, const SerialPortConfig* config, CoapMessage* response) {
  const uint32_t port = io_PortIndexFromApiType(type);
  if (port >= kUartPorts) SYS_FATAL(API_SERIAL_FATAL_OWNER, port);
  const SerialBridgeRecord& record = g_records[port];
  if (g_set_up[port] == Pairing::kNone) {
    g_set_up[port] = Pairing::kAsked;
    const uint32_t index = record.owner - kFirstBridgeOwner;
    if (index >= API_SERIAL_BRIDGES) SYS_FATAL(API_SERIAL_FATAL_OWNER, record.owner << 8 | port);
    io_PortPostBridge(static_cast<uint8_t>(record.partner), static_cast<uint8_t>(port), record.owner,
                      &g_io_PortBridgeOps, &g_bridges[index]);
  }
  if (!io_PortIsOwnedBy(record.owner, static_cast<uint8_t>(port))) {
    response->code = 0;
    return COAP_HANDLER_NOT_READY;
  }
  io_DevSetConfig(io_PortGetDevice(static_cast<uint8_t>(port)), config);
  response->code = API_CODE_CHANGED;
  return COAP_HANDLER_DONE;
}

uint32_t api_SerialBaudOfRate(uint32_t rate_code) {
  return rate_code < std::size(kBaudOfRate) ? kBaudOfRate[rate_code] : API_SERIAL_MAX_BAUD;
}

uint32_t api_SerialRateOfBaud(uint32_t baud) {
  uint32_t best = 7;  // 115200
  for (uint32_t code = 0; code < std::size(kBaudOfRate); ++code) {
    if (kBaudOfRate[code] >= baud && kBaudOfRate[code] < kBaudOfRate[best]) best = code;
  }
  return best;
}

const SerialBridgeRecord* api_SerialRecords() { return g_records; }

void api_SerialTestReset() {
  g_serial = nullptr;
  for (uint32_t port = 0; port < kUartPorts; ++port) {
    g_records[port] = {0, IO_PORT_NONE, 0};
    g_set_up[port] = Pairing::kNone;
  }
  for (PortBridge& b : g_bridges) b = PortBridge{};
}
