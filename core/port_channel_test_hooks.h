// Test support only, for the data-port channel registry. On the board every start finds its
// statics fresh; a test process that boots the firmware several times
// puts them back first (the boot fixture's reset list runs the reset).
// Only port_channel.cpp defines these; no other firmware file includes this.
#pragma once

// The platform entries, call-back pair and data-port channel slots.
void sys_PortChannelTestReset();
// The registry's kind 1 played by the test's own operations (null: the real
// kind); a reset puts the real one back.
struct PortChannelOps;
void sys_PortChannelTestLocationOps(const PortChannelOps* ops);
