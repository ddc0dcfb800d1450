// The serial command protocol's reports that the call services' status
// values and message commands hand over: the periodic status report, the
// frequency report, the short data reply notice and the completions of the
// message commands of kinds 0 and 1. The protocol's reports are not built
// yet: stand-ins with their final names that record their calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A deferred call on the PERS task: three u16 values (signal, quality,
// quality limit) in the argument block, in host order.
void scp_PeriodicStatusReport(void* args);
void scp_FrequencyReport(uint32_t rx, uint32_t tx);
void scp_ShortDataReplyReport(uint32_t a, uint32_t b);
// The message commands' completions: (result) for kind 0 and kind 1.
void scp_MessageCommandDone(uint32_t result);
void scp_MessageCommandDone2(uint32_t result);

struct ScpStatusReportsFake {
  std::vector<std::string> calls;  // "name args"
};
ScpStatusReportsFake* scp_StatusReportsFake();
