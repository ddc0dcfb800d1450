#include "mmi/engine/head_switching.h"

#include "platform/hal/hal.h"

void mmi_HeadSecondStart() { PLACEHOLDER("mmi_HeadSecondStart"); }

void mmi_HeadLabelSet(const uint8_t*, uint8_t) { PLACEHOLDER("mmi_HeadLabelSet"); }

bool mmi_HeadLinkIsThreeOrFour(uint8_t) {
  PLACEHOLDER("mmi_HeadLinkIsThreeOrFour");
  return false;
}
