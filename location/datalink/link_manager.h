// The conventional data link manager on the CP task: the one path through
// which services send datagrams that may need a data link first
// (loc_PostLinkRequest, location/loc_data_link.h). While the link is up a
// request goes to the data service registry at once; otherwise it is queued,
// the link is asked for from the packet-data call feature, and the queue is
// sent when the link is granted. A second of silence gives the link up.
//
// Link states: 0 off, 1 closing, 2 releasing, 3 requesting, 4 idle,
// 5 granted.
//
// The packet-data call feature's client API (calls/data_bearer.h) stands for
// the link events, one mapping for both of its clients:
//   register            pd_DataClientOpen
//   access request      pd_DataAttach {slot, token 0, PD_MODE_CONVENTIONAL,
//                       options 0, extra 0}
//   channel release     pd_DataRelease {slot, 0}
//   ready acknowledgement pd_DataHoldSet {slot, 1}
//   unregister          pd_DataClientClose
//   slot 0 accessDone   access result: result = failed, sap4-mode flag =
//                       clearData, refuse-without-channel flag = groupKey,
//                       channel word = keyRef
//   slot 1 releaseDone  link closed
//   slot 2 bearerUp     ready indication
//   slot 3 tornDown     link ended (code)
//   slot 8 linkStatus   hold event (code 0..4)
//   slots 4..7          no action
// The client is held only while the link is wanted outside trunked scope and
// is given back when the link closes, so on a trunked network the SNDCP
// engine keeps client 0.
//
// Ownership: a request's datagram travels with it; the registry confirms it
// to the handler registered for (sap, mfid) (status 1 link closed, 2 refused
// when it never left). Queued requests are heap copies owned by the queue.
//
// Tasks: every entry posts to the CP task; only the CP task touches the
// state.
#pragma once

#include <cstdint>

#include "calls/data_bearer.h"  // DataClientOps and the request records
#include "location/loc_data_link.h"

struct ByteStream;

constexpr uint32_t LOC_LINK_RETRY_MS = 500;
constexpr uint32_t LOC_LINK_IDLE_MS = 1000;

enum : uint32_t {
  LOC_LINK_OFF = 0,
  LOC_LINK_CLOSING = 1,
  LOC_LINK_RELEASING = 2,
  LOC_LINK_REQUESTING = 3,
  LOC_LINK_IDLE = 4,
  LOC_LINK_GRANTED = 5,
};

enum : uint32_t {
  LOC_LINK_STATUS_CLOSED = 1,
  LOC_LINK_STATUS_REFUSED = 2,
};

enum : uint32_t {
  LOC_LOG_LINK_QUEUE = 13501,     // a request with no queue (sap, 0)
  LOC_LOG_LINK_REFUSED = 13502,   // the link may not be asked for (P25 digital, trunked scope)
  LOC_LOG_LINK_STATE = 13503,     // an event the state does not expect (event, state)
};

struct LinkSendRequest {
  uint32_t sap;
  uint32_t mfid;
  ByteStream* stream;
  uint32_t mode;
  uint32_t destination;  // 24-bit logical link id, 0xFFFFFF all
  uint32_t extra;        // e.g. a key reference
  uint8_t needsLink;     // the IP bearer's: follows the grant's rules
};

// Posted to the CP task.
void loc_LinkEnable();
void loc_LinkDisable();
// CP task.
void loc_LinkClose();

// Tests: the state as the CP task holds it.
struct LinkManagerView {
  uint32_t state;
  uint8_t handle;  // 0xFF none
  uint32_t queued;
  uint8_t holdA, holdB;
  uint8_t sap4Mode, refuseWithoutChannel;
  uint32_t channel;
  bool timerRunning;
};
LinkManagerView loc_LinkView();
// Back to power-up at a new machine.
void loc_LinkTestReset();
// Tests: the packet-data call feature's client API as the link manager uses
// it, so a test can play the feature's events; null: the real one.
struct LinkClientApi {
  uint8_t (*open)(const DataClientOps* ops, uint8_t* slot);
  void (*close)(uint8_t slot);
  void (*attach)(const DataAttachRequest* request);
  void (*release)(const DataReleaseRequest* request);
  void (*holdSet)(const DataHoldRequest* request);
};
void loc_LinkClientApiTestSet(const LinkClientApi* api);
