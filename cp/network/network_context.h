// The network context: the owner of the physical channel whenever a
// conventional or network channel of the codeplug is selected. Selecting a
// channel stores it as the pending channel and registers the context's owner
// operations through the channel client adapter; the channel link then
// fetches a network record (get_config), prepares it, runs it, hands it over
// and releases it. The context also answers talkaround requests and handles
// the CP messages that select and deselect channels.
//
// Messages (body after the TaskMessage head, big-endian):
//   CP 0x1800  u16 channel, u8 flag (clear the transmit-event flag first),
//              u8 talkaround
//   CP 0x1801  none: deselect
//   PERS 0x0C10 event (value 0): the channel runs, or nothing is selected
//              any more when a record is released
//   PERS 0x0C11 (8 bytes, no body): a selection was registered
//   PERS 0x0C12 u32 0 (refused, put back) or 1 (refused while busy)
//   CP 0x1028 u32 0 / CP event 0x1029 value 1 or 0: the same for a scan
//              that holds the channel
//
// Ownership: NetSelectParams stay the selector's (read only, kept until the
// next selection replaces them). The talkaround result block lives for the
// call of the result function only.
//
// CP task only, except cp_TalkaroundRequest (posts).
//
// Fatal stops (info1, info2): a registration result other than 0..3 (result,
// channel); prepare with a null self reference (0, 0); in-band data settings
// neither 0 nor 1 (value, channel).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/channel/phys_channel.h"
#include "cp/network/network_record.h"
#include "messages/cp.h"
#include "messages/pers.h"

struct NetSelectParams {
  void (*on_running)();
  // Non-zero: the hand-over is complete at once; else done is called later.
  uint32_t (*on_handover)(ChannelOwnerDoneFn done);
};

enum : uint16_t {
  CP_MSG_CHANNEL_SELECT = MSG_ID_CHANNEL_SELECT,
  CP_MSG_CHANNEL_DESELECT = MSG_ID_CHANNEL_DESELECT,
  CP_EVT_CHANNEL_RUNNING = 0x0C10,
  CP_MSG_CHANNEL_REGISTERED = 0x0C11,
  CP_MSG_CHANNEL_REFUSED = MSG_ID_CHANNEL_REFUSED,
};

enum : uint32_t {
  CP_LOG_NET_TAKEOVER_IDLE = 5192,  // a takeover refused while the link is idle (3, channel): handled as result 1
  CP_LOG_NET_TYPE = 5193,           // prepare on a network type 4, 5 or above 6 (type, channel)
  CP_LOG_NET_RELEASE_SELF = 5194,   // release_config with a null self reference (0, 0)
  CP_LOG_NET_SHORT = 5195,          // a 0x1800 body too short (size, 0)
};

struct TalkaroundResult {
  uint32_t status;       // 0 done, 1 busy
  NetworkRecord record;  // channel, network and signalling only
};
using TalkaroundResultFn = void (*)(const TalkaroundResult* result);

uint32_t cp_NetworkChannelSelect(uint16_t channel, uint8_t talkaround, const NetSelectParams* params);
void cp_NetworkSelectRequest(uint16_t channel, uint8_t talkaround);
// Test mode entry's reset of call processing's channel selection: the
// selected channel becomes `channel` (0xFFFF: none) and talkaround is
// cleared when `talkaround` is 0, as a selection leaves them, but no
// selection is requested: the tuned channel stays as it is, since the test
// commands tune the radio themselves. CP task.
void cp_ChannelSelectionReset(uint16_t channel, uint8_t talkaround);
struct CpSelectionResetView {
  uint32_t resets;  // since the last cp_NetworkContextTestReset
  uint16_t channel;
  uint8_t talkaround;
};
CpSelectionResetView cp_ChannelSelectionResetView();
void cp_OnChannelSelectMessage(TaskMessage* m);
void cp_OnChannelDeselectMessage(TaskMessage* m);
// mode 0: talkaround on, else off. From any task: posts to the CP task.
void cp_TalkaroundRequest(uint32_t mode, TalkaroundResultFn result);
void cp_OnTalkaroundRequest(uint32_t mode, TalkaroundResultFn result);

// The owner operations.
const ChannelOwnerOps* cp_NetworkOwnerOps();
void cp_NetworkOwnerPrepare(ChannelConfigRecord* record);
void cp_NetworkOwnerRunning(ChannelConfigRecord* record);
uint32_t cp_NetworkOwnerHandover(ChannelConfigRecord* record, ChannelOwnerDoneFn done);
void cp_NetworkRecordRelease(ChannelConfigRecord* record);

// Selection state.
uint16_t cp_NetworkPendingGet(uint8_t* talkaround);
void cp_NetworkLastBuiltSet(uint16_t channel, uint16_t network, uint32_t tx_frequency);
uint16_t cp_LastChannelGet();
uint16_t cp_LastNetworkGet();
uint32_t cp_LastTxFrequencyGet();
uint32_t cp_LastNetworkSubtypeGet();

void cp_NetworkContextInit();

// The test that decides whether a received call is accepted (set by the
// trunking configuration): kept; nothing reads it yet.
using CpReceiveAcceptFn = uint8_t (*)();
void cp_SetReceiveAcceptTest(CpReceiveAcceptFn test);
CpReceiveAcceptFn cp_ReceiveAcceptTestGet();
// Tells the channel listeners and the data service endpoints of a channel
// change. None is registered with the context: the notices are counted.
void cp_ChannelListenersNotify();
uint32_t cp_ChannelListenersNotifyCount();
// Whether the conventional channel plan accepts the frequency (Hz): 150 MHz
// to below 174 MHz and 421 MHz to below 470 MHz, less the fourteen
// frequencies the plan keeps for other services (exact matches).
bool cp_FrequencyAllowed(uint32_t hz);
// Tells the channel-load set-up, after a traffic channel tune, whether the
// channel is a multi-slot one (1) or not (0): kept (the last value) and
// counted; nothing reads it yet.
void cp_ChannelLoadNotify(uint32_t multi_slot);
uint32_t cp_ChannelLoadNotifyCount();
uint32_t cp_ChannelLoadNotifyLast();

// The registration with the channel client adapter (type 0 select, 1
// takeover), as the selection reaches it: at start-up the own
// (cp_NetworkRegisterOwn: the adapter's registrations); a test that plays the
// adapter puts its own here (null, or the context's test reset: the own
// again); the one in place before is returned.
using NetworkRegisterFn = uint32_t (*)(uint32_t type, const ChannelOwnerOps* ops);
NetworkRegisterFn cp_NetworkRegisterOwn();
NetworkRegisterFn cp_NetworkRegisterTestSet(NetworkRegisterFn reg);
void cp_NetworkContextTestReset();
