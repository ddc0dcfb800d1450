#include "trunking/trk_selection_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "trunking/trk_config.h"

namespace {
TrkSelectionFake g;
}  // namespace

TrkSelectionFake* trk_SelectionFake() { return &g; }
void trk_SelectionStandinsTestReset() { g = {}; }

