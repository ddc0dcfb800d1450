#include "pers/pers_task_services.h"

#include "trunking/unit_monitor.h"

void pers_RadioUnitMonitorHandOff(const ServiceRequest* event) {
  const int32_t own = trk_RadioUnitMonitorArbiterHandler();
  if (own < 0) {
    call_ArbiterRequestService(event);
    return;
  }
  call_ArbiterRequestServiceExcept(event, static_cast<uint32_t>(own));
}
