// Radio status resource "radio/v0" (observable, GET): which RF client holds
// the RF hardware, the client named by the last RF state change, the RF
// control's radio status flag, the received signal strength and the link
// quality, as pb_RadioStatus.
//
// Observers hear of a change at once when the RF control reports an RF state
// change (unless the poll timer runs: the poll reports it), and through the
// poll every 1000 ms, which compares the signal strength, the quality and
// the status flag with the values last reported. The first RF state change
// starts the poll; from then on each poll re-arms it, for good.
//
// The module keeps the values last reported (GET and notifications store
// them): the poll compares with them, so a value reported absent counts as
// changed whenever it reads valid (an invalid signal strength with a valid
// quality therefore notifies every second).
//
// Tasks: api_OnRfStateChange runs in the RF control's context and the poll
// timer's expiry in timer context; both only post to PERS, where everything
// else runs (no lock).
#pragma once

#include <cstdint>

#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"

constexpr char API_RADIO_PATH[] = "radio/v0";
constexpr uint32_t API_RADIO_POLL_MS = 1000;
constexpr int16_t API_RSSI_INVALID = static_cast<int16_t>(0x8000);
constexpr uint8_t API_QUALITY_INVALID = 255;

// Error lines of GetRadioStatus.
enum : long {
  API_RADIO_LINE_SIZING = 101,    // the sizing pass failed
  API_RADIO_LINE_ENCODING = 102,  // the encoding pass failed
  API_RADIO_LINE_PAYLOAD = 103,   // the payload could not be attached
};

// First words of the module's fatal stops.
enum : uint32_t {
  API_RADIO_FATAL_REGISTERED = 15170,  // a second registration (what: 1 resource, 2 timer)
  API_RADIO_FATAL_NO_RESOURCE = 15171, // the resource could not be made, or a poll without it
  API_RADIO_FATAL_NO_TIMER = 15172,    // a state change without the poll timer
  API_RADIO_FATAL_CHANGED = 15173,     // coap_ResourceChanged failed (result)
  API_RADIO_FATAL_ENTRY = 15174,       // a handler or notifier before the service, or another method (code)
  API_RADIO_FATAL_PATH = 15175,        // api_CopyRadioPath: the buffer is too small (size)
};

void api_RegisterRadio();
int HandleRadioStatus(const CoapMessage* request, CoapMessage* response);
int api_RadioStatusNotifier(const CoapObserver* observer, CoapMessage* response);
// The answer: 0 (COAP_HANDLER_DONE) with the payload, 2 with a 5.00 or the
// payload's error.
int GetRadioStatus(const CoapMessage* request, CoapMessage* response);
// The RF control's state-change call-back: frequency is the change's value
// (the identity word of the RF client it concerns).
void api_OnRfStateChange(int16_t signal, uint32_t frequency, uint32_t kind, uint32_t state);
void api_RadioPollTimerExpired();
// "radio/v0" into buffer (fatal when it does not fit).
void api_CopyRadioPath(char* buffer, uint32_t size);

// ---- Test support ----------------------------------------------------------------------

struct ApiRadioStatusView {
  bool has_rf_client, has_rf_event_client, has_status_flag, has_rssi, has_quality;
  uint32_t rf_client, rf_event_client;
  bool status_flag;
  int32_t rssi;
  uint32_t quality;
  bool timer_running;
  const struct CoapResource* resource;
  uint32_t stale_polls;  // posted polls dropped because the timer was restarted
  uint32_t served;       // GET requests HandleRadioStatus answered
};
ApiRadioStatusView api_RadioStatusView();
// Forces the next encodings to fail: 1 the sizing pass, 2 the encoding pass, 0 none.
void api_RadioStatusTestFailEncoding(uint32_t pass);
// Stand-ins for the status flag, signal strength and quality readers; null
// restores the real one.
void api_RadioStatusTestReaders(uint8_t (*status_byte)(), int16_t (*rssi)(), uint8_t (*quality)());
void api_RadioStatusTestReset();
