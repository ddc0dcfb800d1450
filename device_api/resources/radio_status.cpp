#include "device_api/resources/radio_status.h"

#include <cstring>

#include <pb_encode.h>

#include "calls/radio_status.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/rf_owner_requests.h"
#include "radio_hw/tx_supervision.h"

namespace {

constexpr char kFunction[] = "GetRadioStatus";
constexpr char kMessage[] = "pb_RadioStatus";
constexpr uint32_t kRfChangeMode = 6;  // the RF control stores it as 1
constexpr uint8_t kRfChangeFlag = 1;   // report every change

struct RadioState {
  pb_RadioStatus status;  // the values last reported, with their present flags
  SwTimer* poll_timer;
  SwStartCount poll_count;
  CoapResource* resource;
  uint32_t fail_pass;     // test seam: the encoding pass to fail
  uint32_t served;        // GET requests answered (diagnostics)
};
RadioState g_radio;

// The state readers (a test seam may stand in for them).
uint8_t (*g_status_byte)() = iotxrx_GetRadioStatusByte;
int16_t (*g_rssi)() = call_GetSignalValue;
uint8_t (*g_quality)() = call_GetQualityPercent;

// {value, client word} of an RF state change, posted to PERS.
struct RfChange {
  uint32_t value;
  uint32_t client_word;
};

void EntryChecks() {
  if (!api_IsServerUp() || g_radio.resource == nullptr) SYS_FATAL(API_RADIO_FATAL_ENTRY, 0);
}

void ReportChange() {
  const CoapResult r = coap_ResourceChanged(g_radio.resource);
  if (r != COAP_OK) SYS_FATAL(API_RADIO_FATAL_CHANGED, r);
  api_KickEngine();
}

void StartPoll() {
  sys_StartCountBump(&g_radio.poll_count);
  sys_TimerStart(g_radio.poll_timer, API_RADIO_POLL_MS);
}

// Test seam: a text field that fails the chosen pass (the sizing stream has
// no write call-back, the buffer stream has one).
bool FailingField(pb_ostream_t* stream, const pb_field_t*, void* const*) {
  const bool sizing = stream->callback == nullptr;
  return g_radio.fail_pass == 1 ? !sizing : g_radio.fail_pass == 2 ? sizing : true;
}

// PERS: the RF control reported a state change.
void RadioStateChanged(void* args) {
  const auto change = sys_ValueOf<RfChange>(args);
  pb_RadioStatus& s = g_radio.status;
  if ((change.value != 0) == s.has_rfEventClient && change.value == s.rfEventClient &&
      (change.client_word != 0) == s.has_rfClient && change.client_word == s.rfClient) {
    return;
  }
  s.has_rfClient = change.client_word != 0;
  s.rfClient = change.client_word;
  s.has_rfEventClient = change.value != 0;
  s.rfEventClient = change.value;
  s.has_rssi = false;
  s.rssi = 0;
  s.has_quality = false;
  s.quality = 0;
  if (g_radio.resource == nullptr) return;
  if (g_radio.poll_timer == nullptr) SYS_FATAL(API_RADIO_FATAL_NO_TIMER, 0);
  if (sys_TimerIsRunning(g_radio.poll_timer) != 0) return;  // the poll reports it
  ReportChange();
  StartPoll();
}

// PERS: the poll, posted by the timer's expiry with its start count.
void PollRadioStatus(void* args) {
  if (g_radio.poll_timer == nullptr) return;
  if (!sys_StartCountCurrent(&g_radio.poll_count, sys_ValueOf<uint32_t>(args))) return;
  if (g_radio.resource == nullptr) SYS_FATAL(API_RADIO_FATAL_NO_RESOURCE, 2);
  StartPoll();
  const pb_RadioStatus& s = g_radio.status;
  const int16_t r = g_rssi();
  const uint8_t q = g_quality();
  const bool r_valid = r != API_RSSI_INVALID;
  const bool q_valid = q != API_QUALITY_INVALID;
  const bool changed = r_valid != s.has_rssi || (r_valid && r != s.rssi) || q_valid != s.has_quality ||
                       (q_valid && q != s.quality) || !s.has_statusFlag ||
                       (g_status_byte() != 0) != s.statusFlag;
  // The notification's own GetRadioStatus stores the new values.
  if (changed) ReportChange();
}

}  // namespace

void api_RegisterRadio() {
  api_ModuleNotice("api_RegisterRadio");
  if (g_radio.resource != nullptr) SYS_FATAL(API_RADIO_FATAL_REGISTERED, 1);
  g_radio.resource = coap_CreateResource(API_RADIO_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET, 0},
                                         HandleRadioStatus, api_RadioStatusNotifier, COAP_REFRESH_INTERVAL_S);
  if (g_radio.resource == nullptr) SYS_FATAL(API_RADIO_FATAL_NO_RESOURCE, 1);
  iotxrx_SetOwnerRequest(api_OnRfStateChange, kRfChangeFlag, kRfChangeMode, 0);
  if (g_radio.poll_timer != nullptr) SYS_FATAL(API_RADIO_FATAL_REGISTERED, 2);
  g_radio.poll_timer = sys_TimerCreate(api_RadioPollTimerExpired);
}

int HandleRadioStatus(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code != COAP_CODE_GET) SYS_FATAL(API_RADIO_FATAL_ENTRY, request->code);
  ++g_radio.served;
  return GetRadioStatus(request, response);
}

int api_RadioStatusNotifier(const CoapObserver*, CoapMessage* response) {
  EntryChecks();
  return GetRadioStatus(nullptr, response);
}

int GetRadioStatus(const CoapMessage* request, CoapMessage* response) {
  pb_RadioStatus& s = g_radio.status;
  const uint8_t flag = g_status_byte();
  if ((flag != 0) == s.statusFlag) {
    const int16_t r = g_rssi();
    const uint8_t q = g_quality();
    s.has_rssi = r != API_RSSI_INVALID;
    s.rssi = s.has_rssi ? r : 0;
    s.has_quality = s.has_rssi && q != API_QUALITY_INVALID;
    s.quality = s.has_quality ? q : 0;
  } else {
    // The flag turned on or off since the last report.
    s.has_rssi = false;
    s.rssi = 0;
    s.has_quality = false;
    s.quality = 0;
  }
  s.has_statusFlag = true;
  s.statusFlag = flag != 0;
  pb_RadioStatus out = s;
  if (g_radio.fail_pass != 0) out.spareText.funcs.encode = FailingField;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (!api_EncodeMessage(&pb_RadioStatus_msg, &out, kMessage, response, kFunction, API_RADIO_LINE_SIZING,
                         API_RADIO_LINE_ENCODING, &buffer, &size)) {
    return COAP_HANDLER_FAILED;
  }
  const bool set = api_SetPayload(request, response, buffer, size, kFunction, API_RADIO_LINE_PAYLOAD);
  sys_Free(buffer);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

void api_OnRfStateChange(int16_t, uint32_t frequency, uint32_t, uint32_t) {
  const RfChange change = {frequency, iotxrx_GetCurrentClientWord(nullptr)};
  sys_PostValue(TASK_PERS, RadioStateChanged, change);
}

void api_RadioPollTimerExpired() {
  sys_PostValue(TASK_PERS, PollRadioStatus, sys_StartCountNow(&g_radio.poll_count));
}

void api_CopyRadioPath(char* buffer, uint32_t size) {
  if (sys_StrlCpy(buffer, API_RADIO_PATH, size) >= size) SYS_FATAL(API_RADIO_FATAL_PATH, size);
}

ApiRadioStatusView api_RadioStatusView() {
  const pb_RadioStatus& s = g_radio.status;
  return {s.has_rfClient,
          s.has_rfEventClient,
          s.has_statusFlag,
          s.has_rssi,
          s.has_quality,
          s.rfClient,
          s.rfEventClient,
          s.statusFlag,
          s.rssi,
          s.quality,
          g_radio.poll_timer != nullptr && sys_TimerIsRunning(g_radio.poll_timer) != 0,
          g_radio.resource,
          g_radio.poll_count.stale,
          g_radio.served};
}

void api_RadioStatusTestFailEncoding(uint32_t pass) { g_radio.fail_pass = pass; }

void api_RadioStatusTestReaders(uint8_t (*status_byte)(), int16_t (*rssi)(), uint8_t (*quality)()) {
  g_status_byte = status_byte != nullptr ? status_byte : iotxrx_GetRadioStatusByte;
  g_rssi = rssi != nullptr ? rssi : call_GetSignalValue;
  g_quality = quality != nullptr ? quality : call_GetQualityPercent;
}

void api_RadioStatusTestReset() {
  g_radio = RadioState{};
  api_RadioStatusTestReaders(nullptr, nullptr, nullptr);
}
