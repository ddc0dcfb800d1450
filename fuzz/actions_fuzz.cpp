// Fuzz target of the programmable actions' requests: action record runs and
// labels (0x1C78), describe lists (0x1C76) with any count, key requests
// (0x1D21, 0x1D52) with any key, channel and parameters, the 0x280F
// sub-commands and the listen request, of any length, to the PERS task of a
// running radio. Every stop is a finding: no connected device may restart
// the radio.
#include <iterator>

#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "pers/core/pers_routing.h"
#include "pers/services/programmable_actions.h"
#include "platform/testkit/machine.h"

namespace {

constexpr size_t kBodyMax = 300;  // a describe list of 70 entries
constexpr uint16_t kIds[] = {PERS_MSG_ACTION_RUN, PERS_MSG_ACTION_DESCRIBE, PERS_MSG_ACTION_KEY,
                             PERS_MSG_ACTION_KEY_PARAMS, PERS_MSG_ACTION_SUBCOMMAND, 0x1C08,
                             0x1CCB, 0x2C03};

uint32_t g_results, g_descriptions, g_key_results;

// Records: u16 selector (the id: kIds[selector % 8]), u16 length, the body
// (bytes from 8 on), each posted to the PERS task.
void RunMessages(const uint8_t* data, size_t size) {
  g_results = g_descriptions = g_key_results = 0;
  const size_t subs = tk::LogCount(PERS_LOG_ACTION_SUBCOMMAND), many = tk::LogCount(PERS_LOG_ACTION_DESCRIBE_MANY);
  pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
    if (id == PERS_MSG_ACTION_RESULT) g_results++;
    if (id == PERS_MSG_ACTION_DESCRIPTION) g_descriptions++;
    if (id == PERS_MSG_ACTION_KEY_RESULT) g_key_results++;
  });
  try {
    fz::PostMessageRecords(data, size, kIds, std::size(kIds), kBodyMax, TASK_PERS);
    tk::RunFor(100);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("actions", "requests", stop);
  }
  pers_MessageTap(nullptr);
  if (g_results != 0) fz::Reach("actions: result sent");
  if (g_descriptions != 0) fz::Reach("actions: described");
  if (g_key_results != 0) fz::Reach("actions: key result sent");
  if (tk::LogCount(PERS_LOG_ACTION_DESCRIBE_MANY) > many) fz::Reach("actions: long list cut");
  if (tk::LogCount(PERS_LOG_ACTION_SUBCOMMAND) > subs) fz::Reach("actions: sub-command logged");
}

}  // namespace

int kr_FuzzActions(const uint8_t* data, size_t size) {
  fz::RunOnCopy("actions", fz::kRadioRunning, RunMessages, data, size);
  return 0;
}
