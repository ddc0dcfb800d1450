// Trunking's channel-activity check as the vote hold asks it: whether the
// trunking activity verdict applies to the current channel. The trunking
// layer is not built yet: the stand-in (marked PLACEHOLDER) answers from the
// shared radio state as trunking will, true when its LinkMode is 1 or 2.
//
// CP task only.
#pragma once

bool trk_ActivityCheckApplies();
