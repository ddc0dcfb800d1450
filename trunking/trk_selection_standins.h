// Trunking's services that the selected talkgroup and call target module
// calls and whose owners are not built yet: the registration and site
// events module's talkgroup hint and channel group identity, the
// talkgroup encryption state's unit-call key selection and clear selection.
// Stand-ins with
// their final names (marked PLACEHOLDER) that record their calls in
// trk_SelectionFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trunking/trk_channel_context.h"  // Sgid

// The talkgroup hint (network field 0x1E604).
void trk_SetTalkgroupHint(uint16_t hint);
// The channel's group identity (today the channel's home identity).
Sgid trk_GetChannelGroupSgid(uint16_t channel);
// The unit call's key selection: the main key selection cleared, made
// secure with key when key is not 0, then the capability and state reports
// and the PERS notification.
void trk_SetUnitCallKeySelection(uint16_t key);
// The main key selection cleared (mode 0 forced with forceClear), then the
// same reports.
void trk_ClearKeySelection(uint8_t forceClear);

struct TrkSelectionFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
TrkSelectionFake* trk_SelectionFake();
void trk_SelectionStandinsTestReset();
