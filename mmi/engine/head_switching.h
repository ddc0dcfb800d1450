// Head switching and head control (not built yet, marked PLACEHOLDER).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

// The start-up of the second control head, once the first has settled.
void mmi_HeadSecondStart();
// The head's link quality is 3 or 4 (not built yet: false).
bool mmi_HeadLinkIsThreeOrFour(uint8_t slot);
// The label (up to 10 characters) of the head with the given node.
void mmi_HeadLabelSet(const uint8_t* text, uint8_t node);
