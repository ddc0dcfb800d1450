#include "cp/network/data_service.h"

#include "platform/hal/hal.h"

uint32_t pd_ServiceRegister(uint32_t, uint32_t, uint32_t, PdConfirmFn, PdReceiveFn) {
  PLACEHOLDER("pd_ServiceRegister");
  return 0;
}
void pd_ServiceUnregister(uint32_t, uint32_t) { PLACEHOLDER("pd_ServiceUnregister"); }
void pd_ServiceStateSet(uint32_t, uint32_t, uint32_t) { PLACEHOLDER("pd_ServiceStateSet"); }
void pd_ServiceGateSet(uint8_t) { PLACEHOLDER("pd_ServiceGateSet"); }
void pd_ServiceSend(uint32_t, uint32_t, ByteStream*, uint32_t, uint32_t, uint32_t) { PLACEHOLDER("pd_ServiceSend"); }
void pd_ServiceConfirm(uint32_t, uint32_t, ByteStream*, uint32_t) { PLACEHOLDER("pd_ServiceConfirm"); }
void pd_ServiceDeliver(uint32_t, uint32_t, ByteStream*, uint32_t, uint32_t, uint32_t) {
  PLACEHOLDER("pd_ServiceDeliver");
}
void pd_DatagramRelease(ByteStream*, uint32_t) { PLACEHOLDER("pd_DatagramRelease"); }
uint32_t pd_LinkClientRegister(uint32_t, PdLinkClientFn, PdLinkClientFn, PdLinkClientFn) {
  PLACEHOLDER("pd_LinkClientRegister");
  return 0;
}
void pd_LinkClientUnregister(uint32_t) { PLACEHOLDER("pd_LinkClientUnregister"); }
void pd_LinkAcquire(uint32_t) { PLACEHOLDER("pd_LinkAcquire"); }
void pd_LinkFlush(uint32_t) { PLACEHOLDER("pd_LinkFlush"); }
void pd_LinkCommand(uint32_t, uint32_t) { PLACEHOLDER("pd_LinkCommand"); }
void pd_LinkStateNotify(uint32_t) { PLACEHOLDER("pd_LinkStateNotify"); }
void pd_ServiceLinkEventPost(uint32_t) { PLACEHOLDER("pd_ServiceLinkEventPost"); }
void pd_LinkFlushNotify(uint32_t) { PLACEHOLDER("pd_LinkFlushNotify"); }
void pd_ServiceDeliveryMessage(TaskMessage*) { PLACEHOLDER("pd_ServiceDeliveryMessage"); }
void pd_ServiceConfirmMessage(TaskMessage*) { PLACEHOLDER("pd_ServiceConfirmMessage"); }
const DataServiceEntry* pd_ServiceEntryGet(uint32_t, uint32_t) { return nullptr; }
uint32_t pd_LinkHolderGet() { return 0; }
void pd_ServiceReset() {}
