// The serial command protocol's reports that the call services' status
// values and message commands hand over (PERS task):
// - scp_PeriodicStatusReport: the diagnostic line "D:..." (scp_DiagLine) of
//   the three u16 values in the argument block, host order: signal, quality
//   (0xB0FF absent), quality limit (0xF0FF absent);
// - scp_FrequencyReport: the "TxRx:" line (scp_TxRxLine) with rx as the
//   first and tx as the second frequency;
// - scp_ShortDataReplyReport: event report 38 (0x26) with (a, b), the code
//   the protocol gives the call services' notices.
// - scp_MessageCommandDone / 2: the ends of the message commands of kinds 0
//   (data) and 1 (text) that the d command sent. The device had its answer
//   when the command was taken and the protocol gives their end no frame: a
//   command that did not go (result 1 failed, 2 cancelled) is logged, so the
//   failure is not lost.
#pragma once

#include <cstdint>

enum : uint32_t {
  SCP_LOG_MESSAGE_COMMAND = 17121,  // a d command's message did not go (kind 0 or 1, result)
};

// A deferred call on the PERS task.
void scp_PeriodicStatusReport(void* args);
void scp_FrequencyReport(uint32_t rx, uint32_t tx);
void scp_ShortDataReplyReport(uint32_t a, uint32_t b);
// The message commands' completions: (result) for kind 0 and kind 1.
void scp_MessageCommandDone(uint32_t result);
void scp_MessageCommandDone2(uint32_t result);
