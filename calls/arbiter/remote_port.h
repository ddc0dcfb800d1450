// The remote unit command service's own command port (port owner kind 18):
// host lines framed as "<address,class,type,<n>a,<data>>" come in one
// character at a time, and text lines go out as "<", the line, ">" and a
// carriage return. The start-up gives the port only when
// call_RemotePortWanted is true, which it is not in this radio: text then
// flows through the serial command protocol instead.
//
// Receiver: idle until "<" (a "^" in idle posts the once-per-boot power
// event); then the address, class and type fields and the length field, each
// ended by ","; the length field's last character before "," is the letter
// and the digits before it the data length (0..255); then exactly that many
// data characters and ">". The complete frame, from after "<" through ">",
// goes to call_RemoteTextParse. The buffer holds 255 characters: further
// characters are dropped, and a "," in a header field then drops the frame.
// A 3000 ms character timer drops a partial frame.
//
// Ownership: open makes the receiver state and its timer, close frees both.
// The port manager calls open and close on its task; the device's
// notification posts every receive step to the PERS task, which runs it only
// while kind 18 still owns the port.
#pragma once

#include <cstdint>

#include "drivers/serial_port_manager.h"

constexpr uint32_t REMOTE_PORT_BUFFER = 255;
constexpr uint32_t REMOTE_PORT_CHAR_MS = 3000;
constexpr uint32_t REMOTE_PORT_LENGTH_MAX = 255;

enum : uint32_t {
  REMOTE_LOG_PORT_NUMBER = 8880,  // the device's port number is not a port (number, 0)
  REMOTE_LOG_PORT_COUNT = 8881,   // a receiver state without characters (state, 0)
};

extern const PortOwnerOps call_RemotePortOps;

bool call_RemotePortWanted();
uint32_t call_RemotePortApiType();
uint32_t call_RemotePortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void call_RemotePortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
// Writes "<", the n characters, ">" and "\r" to the open port; nothing
// without one.
void remote_PortWriteLine(const char* text, uint32_t n);

// Test support: whether the port is wanted and its API type (false and 0
// until set).
void call_RemotePortTestSet(bool wanted, uint32_t api_type);
