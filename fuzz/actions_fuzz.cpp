// Fuzz target of the programmable actions' requests: action record runs and
// labels (0x1C78), describe lists (0x1C76) with any count, key requests
// (0x1D21, 0x1D52) with any key, channel and parameters, the 0x280F
// sub-commands and the listen request, of any length, to the PERS task of a
// running radio. Every stop is a finding: no connected device may restart
// the radio.
#include <iterator>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/services/programmable_actions.h"
#include "platform/testkit/machine.h"

namespace {

constexpr size_t kBodyMax = 300;  // a describe list of 70 entries
constexpr uint16_t kIds[] = {PERS_MSG_ACTION_RUN, PERS_MSG_ACTION_DESCRIBE, PERS_MSG_ACTION_KEY,
                             PERS_MSG_ACTION_KEY_PARAMS, PERS_MSG_ACTION_SUBCOMMAND, 0x1C08,
                             0x1CCB, 0x2C03};

constexpr fz::ReplyPlace kReplies[] = {{PERS_MSG_ACTION_RESULT, "actions: result sent"},
                                       {PERS_MSG_ACTION_DESCRIPTION, "actions: described"},
                                       {PERS_MSG_ACTION_KEY_RESULT, "actions: key result sent"}};

// Records: u16 selector (the id: kIds[selector % 8]), u16 length, the body
// (bytes from 8 on), each posted to the PERS task.
void RunMessages(const uint8_t* data, size_t size) {
  const size_t subs = tk::LogCount(PERS_LOG_ACTION_SUBCOMMAND), many = tk::LogCount(PERS_LOG_ACTION_DESCRIBE_MANY);
  fz::PostRequestsToPers("actions", data, size, kIds, std::size(kIds), kBodyMax, kReplies, std::size(kReplies));
  if (tk::LogCount(PERS_LOG_ACTION_DESCRIBE_MANY) > many) fz::Reach("actions: long list cut");
  if (tk::LogCount(PERS_LOG_ACTION_SUBCOMMAND) > subs) fz::Reach("actions: sub-command logged");
}

}  // namespace

int kr_FuzzActions(const uint8_t* data, size_t size) {
  fz::RunOnCopy("actions", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}
