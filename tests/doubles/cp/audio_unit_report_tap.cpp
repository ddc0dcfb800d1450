#include "tests/doubles/cp/audio_unit_report_tap.h"

namespace {

CpAudioUnitReportTap g_tap;

void Send(const TaskMessage* report) {
  if (g_tap != nullptr) g_tap(report);
  cp_AudioUnitReportSendOwn()(report);
}

}  // namespace

void cp_AudioUnitReportTap(CpAudioUnitReportTap tap) {
  g_tap = tap;
  (void)cp_AudioUnitReportSendTestSet(tap != nullptr ? Send : nullptr);
}
