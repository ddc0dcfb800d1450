#include "mmi/engine/remote_display.h"

#include "platform/hal/hal.h"

void mmi_RemoteDisplayKick(uint8_t) { PLACEHOLDER("mmi_RemoteDisplayKick"); }

void mmi_RemotePeerReset() { PLACEHOLDER("mmi_RemotePeerReset"); }

bool mmi_RemoteUpdateStart(QwWindow*) {
  PLACEHOLDER("mmi_RemoteUpdateStart");
  return false;
}

void mmi_RemoteUpdateEnd(QwWindow*) { PLACEHOLDER("mmi_RemoteUpdateEnd"); }

void mmi_RemoteTextPosition(QwWindow*, uint32_t, int32_t, int32_t) { PLACEHOLDER("mmi_RemoteTextPosition"); }

void mmi_RemoteText(QwWindow*, const char*, int32_t, int32_t) { PLACEHOLDER("mmi_RemoteText"); }

void mmi_PostHeadStatus(const char*, const char*, const char*) { PLACEHOLDER("mmi_PostHeadStatus"); }

bool mmi_RemoteUpdateOpen() {
  PLACEHOLDER("mmi_RemoteUpdateOpen");
  return false;
}
