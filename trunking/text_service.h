// Text messages over packet data: free text between units travels as a P25
// packet data datagram on SAP 50 with MFID 216 (0xD8). This module keeps
// that endpoint registered with the data service (cp/network/
// data_service.h) while the current channel allows texts, sends a text to a
// unit or a talkgroup, reports the send's outcome to the sender's
// call-backs, and hands received texts to the stored message lists
// (call_StoreReceivedMessage).
//
// Endpoint: registered for one channel key (the channel index of the load
// that asked for it); a load with another key registers afresh, a load that
// disables texts, or any change of the inhibit state to stunned or killed,
// removes it; while the radio is inhibited nothing is registered.
//
// Sends: one set of call-backs is kept, that of the latest send (the data
// service confirms in order). A target of 0xFFFFFF addresses every unit.
// Outcomes: onFailed(5) at once (a bad target, a text above 65535 bytes,
// no packet data path); otherwise onSent(0, 216, stream, kind, target, 0)
// and, at the confirm, onUnitDelivered(1) / onGroupDelivered(0) for status
// 0, onDeliveryFailed(5) for 1..5; any other status keeps the call-backs.
//
// Ownership: trk_TextSend copies the text; the copy travels in the stream
// handed to the data service and is freed at its confirm. A received
// datagram is always released to the data path; its text is copied into a
// new NUL-terminated buffer that call_StoreReceivedMessage owns from then on.
//
// PERS task; the inhibit listener (any task) only posts.
#pragma once

#include <cstdint>

struct ByteStream;

constexpr uint32_t TRK_TEXT_SAP = 50;
constexpr uint32_t TRK_TEXT_MFID = 216;
constexpr uint16_t TRK_TEXT_NO_KEY = 0xFFFF;
// Network field (1 bit): texts are allowed on the network (sent and taken).
constexpr uint32_t TRK_FIELD_TEXT_ALLOWED = 0x1156F;

enum : uint32_t {
  TRK_LOG_TEXT_REGISTER = 7640,  // the endpoint could not be registered (key, 0)
  TRK_LOG_TEXT_NO_PATH = 7641,   // a send while the CP task serves no packet data (target, CP state)
  TRK_LOG_TEXT_LENGTH = 7642,    // a send whose text does not fit a stream (target, length)
};

// Copied from the sender at each send; any entry may be null.
struct TextSendCallbacks {
  void (*onSent)(uint32_t status, uint32_t mfid, ByteStream* stream, uint32_t kind, uint32_t target, uint32_t options);
  void (*onFailed)(uint32_t code);
  void (*onGroupDelivered)(uint32_t code);
  void (*onDeliveryFailed)(uint32_t code);
  void (*onUnitDelivered)(uint32_t code);
};

// From the channel context load: disable removes the endpoint; otherwise
// it is kept or registered for key (see above).
void trk_TextServiceUpdate(bool disable, uint16_t key);
// Sends length bytes of data to a unit (isGroup false: a unit ID) or a
// talkgroup (a group ID; 0 the active talkgroup).
void trk_TextSend(uint32_t target, bool isGroup, const uint8_t* data, uint32_t length,
                  const TextSendCallbacks* callbacks);
// The name the serial command protocol's short messages use.
inline void trk_ShortMessageSend(uint32_t target, bool isGroup, const uint8_t* data, uint32_t length,
                                 const TextSendCallbacks* callbacks) {
  trk_TextSend(target, isGroup, data, length, callbacks);
}

// Test support: the endpoint as it stands; the reset removes its pair from
// the data service registry and forgets the kept call-backs (the inhibit
// listener of a previous machine went with it).
struct TextServiceView {
  uint32_t handle;  // 0: not registered
  uint16_t key;
  uint8_t listenerInstalled;
  uint8_t hasCallbacks;
  uint8_t individual;
};
TextServiceView trk_TextServiceView();
// A new boot: nothing of the previous run kept (its timers and heap blocks
// went with it: forgotten, never touched).
void trk_TextServicePowerUp();
void trk_TextServiceTestReset();
