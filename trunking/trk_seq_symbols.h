// The configuration accessor layer's sequential tone symbol characters.
#pragma once

#include "radio_hw/upcalls.h"  // cfg_SeqSymbolToChar
