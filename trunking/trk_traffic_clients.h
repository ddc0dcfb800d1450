// Traffic channel clients: services that need a trunked traffic channel
// register here once (from any task) and then ask, by posting to the CP
// task, to be moved to a granted traffic channel or back to the control
// channel. The module has the hunt module tune, tracks which client holds
// the channel and tells each client every change through its operations.
//
// TrafficRequest (16 bytes, posted by the client):
//   OFFSET SIZE FIELD
//   0      1    client slot
//   1      1    1 when channel R is given
//   2      4    channel R {identifier, unused, u16 number}
//   6      1    explicit: channel R is a separate inbound channel
//   7      1    unused
//   8      4    channel T
//   12     4    traffic kind (1 a group call)
//
// Statuses {class, code, value}: {0, 0, TDMA mode} on the granted channel;
// {1, 0} superseded or a return asked for; {1, 1} not a P25 trunked
// channel; {1, 2} tuning failed; {1, 3} grant refused. Return results
// {class, code}: {0, 0} back on the control channel; {1, 0} cancelled by a
// new request; {1, 1} not trunked; {1, 2} not back within 1000 ms; {1, 3}
// the return failed; {1, 4} the return was refused.
//
// Fatal stops (info1, info2): a full client table (0x7B20, 0); the module
// lock not taken (0x7B21, 0).
//
// Registration under the module lock (any task); everything else on the CP
// task.
#pragma once

#include <cstdint>

#include "trunking/trk_event.h"
#include "trunking/trk_iden.h"
#include "cp/network/trunking_types.h"  // the records the CP core shares with trunking
#include "cp/upcalls.h"  // its calls the CP core makes are declared there

struct TrafficControl {
  uint8_t slot;
  uint8_t no_timeout;
};
static_assert(sizeof(TrafficControl) == 2);

constexpr uint32_t TRK_TRAFFIC_CLIENTS = 8;
constexpr uint32_t TRK_TRAFFIC_RETURN_MS = 1000;
// The reasons the hunt module is given for a return.
constexpr uint32_t TRK_RETURN_CLIENT = 94;
constexpr uint32_t TRK_RETURN_RELEASED = 17;
// The network released the traffic channel.
constexpr uint32_t TRK_EVENT_CHANNEL_RELEASE = 0x42;

// Log codes.
enum : uint32_t {
  TRK_LOG_TRAFFIC_SLOT = 7130,        // a request, return or unregistration naming no client (slot, what)
  TRK_LOG_TRAFFIC_SUBSCRIBE = 7131,   // the release event not subscribed (event id, handle)
  TRK_LOG_TRAFFIC_NO_RETURN = 7132,   // a return run without one pending (slot, 0)
};

// Fatal stop codes.
constexpr uint32_t TRK_FATAL_TRAFFIC_FULL = 0x7B20;
constexpr uint32_t TRK_FATAL_TRAFFIC_LOCK = 0x7B21;

void trk_UnregisterClient(uint8_t slot);
// Copy the record into a deferred call to the CP task (any task).
void trk_PostClientControl(const TrafficControl* control);

// The hunt module's hooks (CP task): hunt state 2 entered, state 4 entered,
// state 4 left.
void trk_ClientOnControlChannel();
void trk_ClientOnTrafficChannel();
void trk_ClientLeftTrafficChannel();

// The CP-task handlers the posted calls run.
void trk_ClientRequest(const TrafficRequest& request);
void trk_ClientControl(const TrafficControl& control);
void trk_ClientReleaseEvent(const TrkEvent* event);

// For tests.
struct TrafficClientView {
  const TrafficClientOps* ops[TRK_TRAFFIC_CLIENTS];
  uint8_t return_active[TRK_TRAFFIC_CLIENTS];
  uint8_t holds[TRK_TRAFFIC_CLIENTS];
  uint8_t released;
};
TrafficClientView trk_ClientView();
// The posts of trk_PostClientRequest and trk_PostClientControl, a start-up
// hook: the module's own posts each record to the CP task
// (trk_ClientPostsOwn); a test that plays the CP task puts its own in
// through trk_ClientPostsTestSet (null: the own again), which returns the
// one before. Kept over trk_ClientInit and the test reset.
struct TrafficClientPosts {
  void (*request)(const TrafficRequest* request);
  void (*control)(const TrafficControl* control);
};
const TrafficClientPosts* trk_ClientPostsOwn();
const TrafficClientPosts* trk_ClientPostsTestSet(const TrafficClientPosts* posts);
void trk_ClientTestReset();
