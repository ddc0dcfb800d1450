// Receive audio mute arbiter: collects the radio's requests to decide again
// whether the received signal is heard, and opens (unmutes) or closes
// (mutes) the receive audio path from the current state of the radio, read
// back through the other modules' queries. A change switches the path, tells
// RF control and call processing's audio manager, writes the trace
// "UNMUTE %d" / "MUTE %d" and calls every registered listener.
//
// CP task only: the entries callable from other tasks (RegisterOwner,
// UnregisterOwner, SetForceOffPosted, the audio manager call-backs, the
// settle timer) post themselves there first. Listeners are called
// synchronously and must not block.
#pragma once

#include <cstdint>

// The reasons for a request; printed in the trace.
enum PathRequestType : uint32_t {
  PATH_SIGNAL_0 = 0,  // 0..2: the signal monitor
  PATH_SIGNAL_1 = 1,
  PATH_SIGNAL_2 = 2,
  PATH_DECODER_MODE1 = 3,  // 3..5: the subaudible decoder's state (modes 1, 2, 0)
  PATH_DECODER_MODE2 = 4,
  PATH_DECODER_MODE0 = 5,
  PATH_TONE_DETECTED = 6,  // 6, 7: in-band tone test service
  PATH_TONE_GONE = 7,
  PATH_REEVALUATE = 8,
  PATH_MONITOR_ON = 9,
  PATH_MONITOR_OFF = 10,
  PATH_CONV_11 = 11,  // 11, 12: conventional channel operation
  PATH_CONV_12 = 12,
  PATH_FORCE_OFF = 13,
  PATH_LINK_HOLD_ON = 14,  // 14, 15: P25 link control and trunking
  PATH_LINK_HOLD_OFF = 15,
  PATH_TRUNK_LINK = 16,
  PATH_HOLD = 17,     // scanning: requests are ignored until 18
  PATH_RELEASE = 18,
  PATH_REQUEST_TYPES = 19,
};

constexpr uint32_t PATH_LISTENERS = 11;
constexpr uint32_t PATH_SETTLE_MS = 50;
constexpr uint32_t PATH_MONITOR_MODE_ON = 9;
constexpr uint32_t PATH_MONITOR_MODE_OFF = 10;
constexpr uint32_t PATH_ROUTE_ENTRY = 24;  // mode-1 route switched with the path

// Log line codes.
enum : uint32_t {
  PATH_LOG_LISTENER_TWICE = 825,  // a listener registered again (caller, 0)
  PATH_LOG_DECODER_MODE = 921,    // an unknown subaudible decoder mode (mode, 0)
};

// Receives a pointer to the new path-on value (0 muted, 1 unmuted).
using PathListenerFn = void (*)(const uint32_t* on);

void path_Init();
void path_Request(uint32_t type);  // above 18 stops the system
void path_RequestByMode(uint32_t mode);
void path_RequestWithFlag(const uint8_t* flag);
void path_ClearFlag();
uint8_t path_DataCallFlagGet();  // the flag path_RequestWithFlag kept
void path_Reevaluate();
void path_MonitorOn();
void path_MonitorOff();
uint32_t path_MonitorModeGet();  // PATH_MONITOR_MODE_ON or _OFF, the last monitor request
void path_SetMode(uint32_t mode);  // 0 arbitrate, 1 forced muted, 2 forced unmuted
uint32_t path_ModeWordGet();        // the mode path_SetMode set
uint32_t path_HoldDurationGet();    // ms
void path_SetForceOffPosted(const uint32_t* value);
void path_SetForceOff(const uint32_t* value);
uint32_t path_GetForceOff();
void path_SetMessageFlags(uint8_t a, uint8_t b);
bool path_IsOff();
void path_RegisterOwner(const PathListenerFn* callback);
void path_UnregisterOwner(const PathListenerFn* callback);
void path_SwitchOn(uint32_t reason);
void path_SwitchOff(uint32_t reason);

// Audio manager call-backs (client 0); each only posts its work.
void path_AudioCbSettle();
void path_AudioCbRoutes();
void path_AudioCbNone();

