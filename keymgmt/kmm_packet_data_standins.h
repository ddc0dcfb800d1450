// What the packet data services ask of key management's timed services not
// built yet: a stand-in with its final name (marked PLACEHOLDER) that counts
// its calls and posts nothing. Key management owns the behaviour: a pending
// key management message goes out once packet data leaves the data channel.
#pragma once

#include <cstdint>

void kmm_PacketDataStandbyNotify();

uint32_t kmm_PacketDataStandbyNotifyCount();
void kmm_PacketDataStandinsTestReset();
