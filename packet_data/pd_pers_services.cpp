#include "packet_data/pd_pers_services.h"

#include "platform/hal/hal.h"

const PortOwnerOps pd_DataPortOps = {pd_DataPortOpen, pd_DataPortClose};

void net_Start(uint32_t, bool) { PLACEHOLDER("net_Start"); }
void net_SocketTableReset() { PLACEHOLDER("net_SocketTableReset"); }
void ipnat_LoadMappings() { PLACEHOLDER("ipnat_LoadMappings"); }
void pd_DataPortInit() { PLACEHOLDER("pd_DataPortInit"); }
void net_SetStackOption(bool) { PLACEHOLDER("net_SetStackOption"); }
void pd_DataPortRefresh() { PLACEHOLDER("pd_DataPortRefresh"); }
void pd_OnMsg1D62(TaskMessage*) { PLACEHOLDER("pd_OnMsg1D62"); }
void pd_OnMsg1D63(TaskMessage*) { PLACEHOLDER("pd_OnMsg1D63"); }
void pd_OnMsg1D64(TaskMessage*) { PLACEHOLDER("pd_OnMsg1D64"); }
uint32_t pd_DataPortOpen(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  PLACEHOLDER("pd_DataPortOpen");
  return 0;
}
void pd_DataPortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { PLACEHOLDER("pd_DataPortClose"); }
