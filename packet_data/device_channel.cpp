#include "packet_data/device_channel.h"

#include "core/fatal.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kChannels = 4;
PdDeviceChannel g_channels[kChannels];
PdChannelSink g_sink;

void RegisterInPers(void* args) {
  const auto* c = static_cast<const PdDeviceChannel*>(args);
  PdDeviceChannel* free_slot = nullptr;
  for (PdDeviceChannel& e : g_channels) {
    if (e.device == c->device) {
      e = *c;
      return;
    }
    if (e.device == nullptr && free_slot == nullptr) free_slot = &e;
  }
  if (free_slot != nullptr) *free_slot = *c;
}

}  // namespace

void pd_SetDeviceChannelSink(PdChannelSink sink) { g_sink = sink; }

void pd_DeviceChannelTestReset() {
  for (PdDeviceChannel& e : g_channels) e = PdDeviceChannel{};
  g_sink = nullptr;
}

void pd_DeviceChannelOpen(const PdDeviceChannel* channel) {
  PLACEHOLDER("pd_DeviceChannelOpen");
  *static_cast<PdDeviceChannel*>(sys_PostCall(TASK_PERS, RegisterInPers, sizeof(PdDeviceChannel))) = *channel;
  sys_PostCommit(TASK_PERS);
}

void pd_DeviceChannelSend(const PdChannelSend* send) {
  PLACEHOLDER("pd_DeviceChannelSend");
  const PdDeviceChannel* channel = nullptr;
  for (const PdDeviceChannel& e : g_channels) {
    if (e.device != nullptr && e.device == send->endpoint) channel = &e;
  }
  if (channel == nullptr) SYS_FATAL(0, 0);
  if (g_sink != nullptr) g_sink(send->endpoint, static_cast<const uint8_t*>(send->data), send->length);
  if (send->hand_over && channel->sent != nullptr) {
    const PdSent sent{send->data, send->length, 0};
    channel->sent(&sent);
  }
}
