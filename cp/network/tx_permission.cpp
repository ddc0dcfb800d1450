#include "cp/network/tx_permission.h"

#include "platform/hal/hal.h"

uint32_t cp_NetTxPermissionCheck(TxPermissionRequest) {
  PLACEHOLDER("cp_NetTxPermissionCheck");
  return 0;
}

void cp_NetTxPermissionCancel() { PLACEHOLDER("cp_NetTxPermissionCancel"); }
