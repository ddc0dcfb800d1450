#include "calls/emergency/location_setup.h"

#include <cstring>

#include "calls/call_pending.h"
#include "calls/call_requests.h"
#include "calls/message_service.h"
#include "calls/session_machine.h"
#include "core/fault_log.h"
#include "cp/network/signalling_session.h"
#include "location/report/loc_report.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "trunking/cfg_network.h"

namespace {

constexpr uint32_t kShortDataSent = 1;

struct Setup {
  uint8_t lastOption;
  uint8_t configured;
  LocReportConfig config;
};
Setup g;

void ReportDone(uint32_t result) {
  if (g.configured != 0) loc_ReportResult(result == kShortDataSent ? LOC_RESULT_DELIVERED : LOC_RESULT_FAILED);
  call_NotifySelectionUnusable(result);
}

// The report engine's sink: each report is one short data packet.
const LocReportSink kShortReportSink = {
    [](const LocReportTriggers*, const GpsFix*) { call_LocationShortReport(); }, nullptr, nullptr};

}  // namespace

void call_LocationOptionChanged(uint16_t network, uint32_t enable) {
  const auto option = static_cast<uint8_t>(cfg_GetNetworkOption11553(network));
  if (option == g.lastOption) return;
  g.lastOption = option;
  std::memset(&g.config, 0, sizeof g.config);
  bool built = false;
  if (enable == 1) {
    built = loc_ReportProfileLoad(&g.config, option, pers_IsLocationReportingOn(), true);
    if (built) g.config.emergencyEnabled = 0;
  }
  if (enable == 0 || built) loc_ReportSinkClear();
  if (built) {
    if (!loc_ReportConfigure(&g.config)) {
      log_Error(CALL_LOG_LOCATION_APPLY, HAL_HERE(), option, 1);
    } else if (!loc_ReportSinkSet(&kShortReportSink)) {
      log_Error(CALL_LOG_LOCATION_APPLY, HAL_HERE(), option, 2);
    }
    g.configured = 1;
  } else {
    if (!loc_ReportConfigure(nullptr)) log_Error(CALL_LOG_LOCATION_CLEAR, HAL_HERE(), option, 0);
    g.configured = 0;
  }
  path_NotifyEventListeners(CALL_PATH_EVENT_LOCATION);
}

void call_LocationShortReport() {
  if (call_IsCallPending() || call_MsgServiceReady() || call_OwnCallRunning() || cp_ChannelServiceCallRunning()) {
    loc_ReportResult(LOC_RESULT_BUSY);
    return;
  }
  pers_QueueShortData(ReportDone, CALL_SHORT_REPORT_KIND, pers_Option1093E() ? 1 : 0, 0, nullptr);
}

LocationSetupView call_LocationSetupView() { return {g.lastOption, g.configured, g.config.emergencyEnabled}; }

void call_LocationSetupTestReset() { g = {}; }
