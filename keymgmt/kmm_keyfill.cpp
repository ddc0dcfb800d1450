#include "keymgmt/kmm_keyfill.h"

#include "platform/hal/hal.h"

const PortOwnerOps kmm_KeyfillPortOps = {kmm_KeyfillPortOpen, kmm_KeyfillPortClose};

void kmm_KeyfillPrepare() { PLACEHOLDER("kmm_KeyfillPrepare"); }
void kmm_Message1CBE() { PLACEHOLDER("kmm_Message1CBE"); }
uint32_t kmm_KeyfillPortOpen(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  PLACEHOLDER("kmm_KeyfillPortOpen");
  return 0;
}
void kmm_KeyfillPortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { PLACEHOLDER("kmm_KeyfillPortClose"); }
