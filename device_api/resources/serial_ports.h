// Serial ports resource "serial/v0" (GET and PUT; not observable): the
// accessory serial ports the serial port manager pairs with a network port.
//   GET                  pb_SerialPorts: "ACC", "AUX", "IOP" for the paired
//                        logical ports 0, 1, 2
//   GET ?port=<name>     pb_SerialPortInfo of that port
//   PUT ?port=<name>     pb_SerialPortSettings: new baud rate and flow control
// A port name is matched on its first three characters ("MIC" is the ACC
// port). The first change of a port asks the manager to bridge it with its
// network port and waits (the engine asks again every second) until the
// bridge owner holds it; the settings then go to the port's device. A port
// taken back from its bridge (another owner takes it, which releases the
// bridge with both its ports) is asked for again on its next change, so
// that change does not wait for a pairing nobody asked for.
//
// The manager's port listener runs on its own task and only posts a copy of
// the port table; everything else runs on the PERS task.
//
// A port that has no device yet (the AUX and IOP channels open only when an
// owner takes them) reports the settings it is opened with, the serial
// default configuration, rather than reading a device that is not there.
// Hardware flow control is refused like any other unsupported setting when
// the board has no RTS/CTS lines (the UART would stop the system).
#pragma once

#include <cstdint>

#include "device_api/coap/coap_resource.h"
#include "drivers/dev_object.h"
#include "drivers/serial_port_manager.h"

constexpr char API_SERIAL_PATH[] = "serial/v0";
constexpr uint32_t API_SERIAL_TYPE_NONE = 12;  // API port type of no port
constexpr uint32_t API_SERIAL_MAX_BAUD = 115200;
constexpr uint32_t API_SERIAL_BRIDGES = 7;  // bridge records of owners 9..15

// One logical port 0..2 as the manager's port table gives it.
struct SerialBridgeRecord {
  uint32_t owner;         // bridge owner 10..14
  uint32_t partner;       // paired logical port 5..9; 11 not paired
  uint16_t network_port;  // IP port number of the paired network port
};

// API flow control values.
enum : uint32_t {
  API_SERIAL_FLOW_NONE = 1,
  API_SERIAL_FLOW_XON_XOFF = 2,
  API_SERIAL_FLOW_HARDWARE = 3,
};

enum : long {
  API_SERIAL_LINE_LIST_SIZING = 1211,
  API_SERIAL_LINE_LIST_ENCODING = 1212,
  API_SERIAL_LINE_LIST_PAYLOAD = 1213,
  API_SERIAL_LINE_INFO_NO_PORT = 1214,
  API_SERIAL_LINE_INFO_SIZING = 1215,
  API_SERIAL_LINE_INFO_ENCODING = 1216,
  API_SERIAL_LINE_INFO_PAYLOAD = 1217,
  API_SERIAL_LINE_PUT_NO_PORT = 1218,
  API_SERIAL_LINE_PUT_DECODING = 1219,
};

enum : uint32_t {
  API_SERIAL_FATAL_REGISTERED = 15425,  // a second registration (0), or the resource not made (1)
  API_SERIAL_FATAL_ENTRY = 15426,       // a handler before the service or registration, or another method (code)
  API_SERIAL_FATAL_WRITE = 15427,       // a repeated field's value could not be written (tag, value)
  API_SERIAL_FATAL_OWNER = 15428,       // a pairing's owner outside 9..15 (owner, port)
};

void api_RegisterSerial();
int HandleSerialPortReq(const CoapMessage* request, CoapMessage* response);
int GetAvailableSerialPorts(const CoapMessage* request, CoapMessage* response);
int GetSerialPortInfo(const CoapMessage* request, CoapMessage* response, const uint8_t* text, uint16_t length);
// The manager's port listener (its task, and once when set): posts a copy
// of the table to PERS, with whether each port's bridge owner holds it.
void api_SerialOnPortTable(const PortListenerRecord* table);
// PERS: has the manager check the table, then keeps it.
void api_StoreSerialPortTable(const PortListenerRecord* table);
// The API type of a port name (first min(length, 3) characters against
// "ACC", "MIC", "AUX", "IOP"); API_SERIAL_TYPE_NONE for no text or no match.
uint32_t api_SerialPortType(const uint8_t* text, uint16_t length);
// Pairs the port on its first change, then waits until the bridge owner
// holds it and applies the configuration: COAP_HANDLER_DONE (2.04) or
// COAP_HANDLER_NOT_READY (code 0).
int api_ApplySerialSettings(uint32_t type, const SerialPortConfig* config, CoapMessage* response);
// Baud rate of a rate code (115200 for codes without one), and the rate code
// of the smallest supported rate not below a baud rate.
uint32_t api_SerialBaudOfRate(uint32_t rate_code);
uint32_t api_SerialRateOfBaud(uint32_t baud);

// ---- Test support ----------------------------------------------------------------------

const SerialBridgeRecord* api_SerialRecords();  // logical ports 0..2
void api_SerialTestReset();
