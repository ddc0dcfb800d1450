#include "Bluetooth/bt_pers_services.h"

#include "platform/hal/hal.h"

void bt_Message1D23(TaskMessage*) { PLACEHOLDER("bt_Message1D23"); }
void bt_OnPersRestart() { PLACEHOLDER("bt_OnPersRestart"); }
