// The key-fill serial link: the session a key-fill device holds with the
// radio over a serial port in keyloading mode (port owner 2). Single command
// characters and frames written as hexadecimal pairs; the frames belong to
// the frame layer (kfd_frame.h).
//
// Device to radio (either case): 'H' -> 'h'; 'Q' ... CR ignored; 'S' starts
// a frame, 'K' its hex pairs; 'P' ignored; '^' power-down request; 'R', 'T'
// report errors 1 and 2. A reply goes out as 'k', the reply frame in upper-
// case hex, then CR (ready for the next 'K') or 'x' after a disconnect.
// Errors go out as "<Enn>" (two decimal digits) followed once by the power-
// down request: 1 'R', 2 'T', 3 a pair that is not hex, 4 an unexpected
// character, 6 check value, 7 key not held, 8 frame event 4, 9 frame buffer
// full, 10 unknown opcode, 11 frame event above 7, 12 a reply with no frame
// being received.
// Timing: ':' 750 ms after the port is assigned; the response time-out is
// 1500 ms at start, 5100 ms after a batch of received characters, 1500 ms
// after a batch holding 'H', 'R' or 'T'; silence for it after any traffic
// raises the power-down request (never before any traffic).
//
// Tasks: the port manager's open and close (task 10) only post to PERS,
// which publishes and frees the session; device notifications and the timer
// only post. Every posted step carries the session generation and is dropped
// when the session it was meant for is gone.
#pragma once

#include <cstdint>

#include "drivers/serial_port_manager.h"

struct KfdFrameBuffer;

constexpr uint32_t KFD_PORT_OWNER = 2;
constexpr uint32_t KFD_FIRST_PROMPT_MS = 750;
constexpr uint32_t KFD_TIMEOUT_SHORT_MS = 1500;
constexpr uint32_t KFD_TIMEOUT_LONG_MS = 5100;
constexpr uint16_t KFD_TX_NOTIFY_MAX = 1200;

enum KfdState : uint32_t {
  KFD_IDLE = 0,
  KFD_QUERY = 1,
  KFD_SEND_CONTROL = 2,
  KFD_WAIT_FRAME = 3,
  KFD_RECEIVE = 4,
  KFD_SEND_FRAME = 5,
  KFD_OPENED = 6,
  KFD_ERROR = 7,
};

enum : uint32_t {
  KFD_LOG_READ = 14370,     // a read that did not return one character (got, 0): the batch ends
  KFD_LOG_WRITE = 14371,    // a write that took fewer characters (asked, written)
  KFD_LOG_REOPEN = 14372,   // an open while a session exists: the new one is freed
};

// The port owner operations of owner 2 (a plain port: device only).
extern const PortOwnerOps kmm_KeyfillPortOps;
uint32_t kfd_PortOpen(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);
void kfd_PortClose(IoDevice* device, PortBridge* bridge, IoDevice* first, IoDevice* second);

// On PERS.
void kfd_ReceiveChars(uint32_t port);
void kfd_ResumeSend(uint32_t port);
void kfd_OnTimeout();
void kfd_FrameEvent(uint32_t event);
void kfd_SendControl(char control);
void kfd_ReportError(uint32_t code);

// Test view: the session's state (KFD_OPENED.. or 0xFFFFFFFF without a
// session) and the response time-out.
uint32_t kfd_LinkTestState();
uint32_t kfd_LinkTestTimeoutMs();
// Test support (a fresh boot, whose heap is new): no session, no timer,
// time-out 1500.
void kfd_LinkTestReset();
