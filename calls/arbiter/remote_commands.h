// Remote unit command service: short binary command frames (remote_text.h)
// exchanged with other units over the packet data service pair SAP 49 /
// MFID 216. Requests this unit serves itself (presence, the host address,
// location reports) are answered here; responses and reports from other
// units go to the host as text lines, and host lines become frames to the
// unit they name.
//
// The host address (persistent variable 34, big-endian u32) is the unit that
// gets unsolicited answers and location reports; it is read on first use
// (while the cached value is 0) and written back whenever a request sets it
// (class 0 type 1 with 4 data bytes, from any unit: the service's designed
// remote configuration; every change is logged).
//
// Ownership: a sent frame is a stream the data service hands back to the
// completion function, which frees it; a received datagram is released to
// the data path whatever it held. Text lines leave as 251-byte blocks
// (scp_PostDataPortFrame copies them).
//
// PERS task only, except call_RemoteOnHostLine (the serial command
// protocol's frame hook) and the location client's fix call-back, which post
// their copies to the PERS task.
#pragma once

#include <cstdint>

#include "calls/arbiter/remote_text.h"

struct ByteStream;

constexpr uint32_t REMOTE_SAP = 49;
constexpr uint32_t REMOTE_MFID = 216;
constexpr uint16_t REMOTE_NV_HOST = 34;
// The periodic location client: triggers every fix, availability, silent and
// resumed (27), a good fix needs the RMC part (options 1), and only the fix
// trigger waits for the interval.
constexpr uint32_t REMOTE_LOCATION_KIND = 27;
constexpr uint32_t REMOTE_LOCATION_MODE = 1;
constexpr uint32_t REMOTE_LOCATION_TIMED = 1;

enum : uint32_t {
  REMOTE_LOG_REGISTER = 8870,      // the pair could not be registered (sap, mfid)
  REMOTE_LOG_NO_STREAM = 8871,     // no stream for a frame (address, length)
  REMOTE_LOG_TOO_LONG = 8872,      // a frame's data above 252 bytes (class, n)
  REMOTE_LOG_HOST_SET = 8873,      // the host address changed (old, new)
  REMOTE_LOG_NV_REFUSED = 8874,    // the store took no update for the host address (value, 0)
  REMOTE_LOG_SEPARATOR = 8875,     // a host line field ended in another character than "," (count, 0)
  REMOTE_LOG_TEXT_LONG = 8876,     // a text line over 250 characters not sent (address, data length)
  REMOTE_LOG_TYPE5_LONG = 8877,    // a class 1 type 5 response over 18 bytes not sent (address, n)
  REMOTE_LOG_BLOCK_LENGTH = 8878,  // a host block's length byte above 250, taken as 250 (length, 0)
  REMOTE_LOG_NO_DATA_PATH = 8879,  // a frame while the CP task has no packet data path (address, CP state)
};

void call_RemoteServiceRegister();
void call_RemoteServiceUnregister();
// Sends the frame (class, type, n data bytes) to the unit; n above 252, no
// stream, or a CP task outside its alternate state (where alone it serves
// packet data) is logged and nothing is sent.
void call_RemoteSend(uint32_t address, uint8_t cls, uint8_t type, uint32_t n, const uint8_t* data);
// A received datagram from unit `source`; always released.
void call_RemoteOnDatagram(ByteStream* stream, uint32_t source);
// Serves a request, or turns a response into text.
void call_RemoteDispatch(uint32_t source, uint8_t cls, uint8_t type, uint32_t n, const uint8_t* data);
// Host lines start to flow: the serial command protocol's frame hook.
void call_RemoteTextStart();
// The frame hook: posts the block (text, length in byte 250) to the PERS task.
void call_RemoteOnHostLine(const uint8_t* block);
void call_RemoteTextParse(const char* text, uint32_t length);
// A text line to the host: n data characters.
void call_RemoteTextOut(uint32_t address, uint8_t cls, uint8_t type, uint32_t n, const char* data);
uint32_t call_RemoteHostAddress();
uint32_t call_RemoteSetHostAddress(uint32_t value);

// The 29-byte location record of a fix (class 130, type 1).
struct GpsFix;
void remote_LocationRecord(const GpsFix& fix, uint8_t* out);

// Test support: forget the cached host address and the location client.
void call_RemoteTestReset();
