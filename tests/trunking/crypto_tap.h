// Routes the talkgroup encryption state's entries (its test tap) into the
// records of the stand-ins they replaced, so that a test of a caller sees
// them in order among its other calls: the talkgroup selections and the
// group applied in trk_GroupCallFake, the unit call's key selections in
// trk_SelectionFake, the emergency start in trk_EmergencyFake (the
// talkgroup override is left out).
#pragma once

#include <string>

#include "core/standin_calls.h"
#include "trunking/group_crypto_state.h"
#include "trunking/trk_emergency_standins.h"
#include "trunking/trk_group_call_standins.h"
#include "trunking/trk_selection_standins.h"

inline void CryptoTapIntoStandins() {
  trk_GroupCryptoTestTap([](const char* text) {
    const std::string call = text;
    auto starts = [&call](const char* prefix) { return call.rfind(prefix, 0) == 0; };
    if (starts("trk_GroupOverride")) return;  // counted by the tests that read them
    if (starts("trk_ApplySelectedGroup") || starts("trk_LoadGroupKeySelection")) {
      sys_StandinRecord(*trk_GroupCallFake(), call);
    } else if (starts("trk_NoteEmergencyStart")) {
      sys_StandinRecord(*trk_EmergencyFake(), call);
    } else {
      sys_StandinRecord(*trk_SelectionFake(), call);
    }
  });
}

inline void CryptoTapOff() { trk_GroupCryptoTestTap(nullptr); }
