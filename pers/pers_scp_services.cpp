#include "pers/pers_scp_services.h"

#include "platform/hal/hal.h"

void pers_ServiceRequestPost(uint32_t, uint32_t, uint32_t) { PLACEHOLDER("pers_ServiceRequestPost"); }

namespace {
PersLinkListenerFn g_link_listener;
}  // namespace

void pers_LinkListenerSetPost(PersLinkListenerFn fn) {
  PLACEHOLDER("pers_LinkListenerSetPost");
  g_link_listener = fn;
}
PersLinkListenerFn pers_LinkListener() { return g_link_listener; }
