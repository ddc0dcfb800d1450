#include "Bluetooth/bt_pers_services.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "messages/pers.h"
#include "platform/hal/hal.h"

void bt_Message1D23(TaskMessage* m) {
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  if (m->size < 18) {
    log_Error(BT_PERS_LOG_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const uint8_t pinLength = m->size >= BT_MSG_COMMAND_SIZE ? b[MODE_DIALOG_REQUEST_AT_LENGTH] : 0;
  bt_ManagerCommand(sys_GetBe32(b + MODE_DIALOG_REQUEST_AT_KIND), b[MODE_DIALOG_REQUEST_AT_VALUE],
                    pinLength != 0 ? reinterpret_cast<const char*>(b + MODE_DIALOG_REQUEST_AT_TEXT) : nullptr, pinLength);
}
