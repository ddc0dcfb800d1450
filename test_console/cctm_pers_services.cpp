#include "test_console/cctm_pers_services.h"

#include "platform/hal/hal.h"

const PortOwnerOps cctm_PortOps = {cctm_PortOpen, cctm_PortClose};

void cctm_StoreTestCallInfo(TaskMessage*) { PLACEHOLDER("cctm_StoreTestCallInfo"); }
void cctm_PrintErrorDumpReply(TaskMessage*) { PLACEHOLDER("cctm_PrintErrorDumpReply"); }
void cctm_ReplyIntList(TaskMessage*) { PLACEHOLDER("cctm_ReplyIntList"); }
void cctm_Cmd519(TaskMessage*) { PLACEHOLDER("cctm_Cmd519"); }
void cctm_Cmd802(uint32_t, uint32_t) { PLACEHOLDER("cctm_Cmd802"); }
uint32_t cctm_PortOpen(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  PLACEHOLDER("cctm_PortOpen");
  return 0;
}
void cctm_PortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { PLACEHOLDER("cctm_PortClose"); }
