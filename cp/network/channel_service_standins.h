// The CP channel service's settings and indications that the short data
// bridge (calls/short_data.h) hands on: the bridge's flags and mode, the
// refusal test of a frame form, the channel's service index and the three
// notices of a received frame. The channel service kind the bridge reads is
// the in-band data service's mode (cp_InbandModeGet).
//
// Not built yet: stand-ins with their final names (marked PLACEHOLDER) that
// record their calls in cp_ChannelServiceFake and answer from it (no form
// refused, service index 0).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bridge's settings: flags C and D, field 0x14513, field 0x10906 is 0,
// field 0x10915 is not 0.
void cp_ChannelServiceSettingsSet(uint8_t flagC, uint8_t flagD, uint32_t field14513, uint8_t field10906Zero,
                                  uint8_t field10915Set);
// The bridge's data path mode.
void cp_ChannelServiceModeSet(uint8_t mode);
// True when the channel service refuses a frame of this form: 1 the
// one-byte status form, 2 a plain send of kind 0.
bool cp_ChannelServiceRefusesForm(uint32_t form);
// The service index a transmit descriptor carries for the current channel.
uint32_t cp_ChannelServiceIndex();
// A received short data frame was taken: the notice (flag E), the receive
// indication, and the report of a frame received on a service of kind 2.
void cp_ChannelServiceRxNotice();
void cp_ChannelServiceRxIndication();
void cp_ChannelServiceRxReport();

struct ChannelServiceFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;
  uint32_t refused_forms;  // bit n: form n refused
  uint32_t service_index;
};
ChannelServiceFake* cp_ChannelServiceFake();
void cp_ChannelServiceTestReset();
