// A tap on the talkgroup encryption state's entries, for the tests of its
// callers: the tap sees each entry as a text ("name args", e.g.
// "trk_LoadGroupKeySelection 3 1 0", "trk_NoteEmergencyStart"), then the
// entry runs. It goes in through the state's entry notice hook; null takes
// it off.
#pragma once

#include "trunking/group_crypto_state.h"

using TrkCryptoTap = void (*)(const char* call);
void trk_GroupCryptoTestTap(TrkCryptoTap tap);
