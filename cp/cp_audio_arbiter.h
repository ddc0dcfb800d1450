// Call processing's audio arbiter: decides which user owns the radio's audio
// resource and calls the users' call-backs on the CP task. Its operations are
// declared where the radio hardware layer calls them (radio_hw/upcalls.h).
#pragma once

#include "radio_hw/upcalls.h"
