#include "ui/dialogs/info_screens.h"

#include "platform/hal/hal.h"
#include "ui/framework/screens.h"

uint32_t ui_InfoFlagGet() {
  PLACEHOLDER("ui_InfoFlagGet");
  return 0;
}
