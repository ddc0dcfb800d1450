// The device API's talk intent: PUT on "voice/v0/talk/intent" presses the
// radio's push-to-talk on the user's behalf (0x1CE0 and 0x1D5D to the PERS
// services), DELETE releases it, and "voice/v0/talk" (GET, observable) shows
// how far the intent got: none, waiting, talking, or ended by the radio. The
// module follows the call services' transmit and request messages and the
// current voice session; an intent still waiting after 5 s is ended.
//
// The wait timer's expiry is posted with the timer's start count, so an
// expiry of a timer deleted and made again in between is dropped instead of
// ending the new wait early. PERS task only, except api_TalkTimerExpired
// (timer context), which only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/coap/coap_resource.h"

constexpr char API_TALK_PATH[] = "voice/v0/talk";
constexpr char API_TALK_INTENT_PATH[] = "voice/v0/talk/intent";
constexpr uint32_t API_TALK_WAIT_MS = 5000;

// TalkState.
enum : uint32_t { API_TALK_NONE = 1, API_TALK_WAITING = 2, API_TALK_TALKING = 3, API_TALK_ENDED = 4 };

enum : uint32_t {
  API_TALK_FATAL_REGISTERED = 15300,  // a second registration, a failed creation or a timer left (which)
  API_TALK_FATAL_ENTRY = 15301,       // a handler or call before the service or registration, or another method
  API_TALK_FATAL_REFRESH = 15302,     // a refresh failed after a request result (result)
  API_LOG_TALK_REFRESH = 15303,       // a refresh failed (result, which)
  API_LOG_TALK_ENCODING = 15304,      // the talk state could not be encoded (state, 0)
};

struct TalkModule {
  uint8_t intent;
  uint8_t ended;
  uint8_t transmitting;
  uint8_t connect_required;
  uint8_t connected;
  uint32_t call_session;
};

void api_RegisterTalk();
// Shown every PERS message before the session hook; passes it unchanged.
void api_TalkOnPersMessage(TaskMessage* m);
// The current session reached status 200.
void api_TalkOnConnected();
// The current session ended without keeping the talk state.
void api_TalkOnSessionEnded();

int api_HandleTalkGet(const CoapMessage* request, CoapMessage* response);
int api_TalkNotifier(const CoapObserver* observer, CoapMessage* response);
int HandleIntentReq(const CoapMessage* request, CoapMessage* response);

uint32_t api_TalkState();
// Timer context: posts api_TalkOnTimeout with the start count it carries.
void api_TalkTimerExpired(uint32_t* count);
void api_TalkOnTimeout(uint32_t count);
// 0x1CE0 {3, 1} and 0x1D5D {0 pressed | 1 released, source 1} to the PERS task.
void api_TalkSendPtt(bool pressed);

// ---- Test support ----------------------------------------------------------------------
TalkModule api_TalkView();
bool api_TalkWaitTimerExists();
// The start count the wait timer's expiry carries now.
uint32_t api_TalkStartCount();
// Forgets the state without freeing (the earlier heap is gone).
void api_TalkTestReset();
