#include "otap/update_scheduler.h"

#include "platform/hal/hal.h"

void otap_SchedStart(OtapSchedNotifyFn) { PLACEHOLDER("otap_SchedStart"); }
void otap_SchedStop() { PLACEHOLDER("otap_SchedStop"); }
uint8_t otap_SchedNotify(uint8_t is_manifest, uint32_t) {
  PLACEHOLDER("otap_SchedNotify");
  return is_manifest;
}
uint8_t otap_SchedHasFile(uint32_t) {
  PLACEHOLDER("otap_SchedHasFile");
  return 0;
}
