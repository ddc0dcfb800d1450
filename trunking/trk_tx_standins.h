// What the P25 transmit request queue asks of trunking that trunking does
// not offer yet: the transmit inhibit and the two callbacks of an inbound
// signalling request. Stand-ins with their final names: the inhibit answers
// what the tests set (false by default), the callbacks record the items
// they are given (trk_TxFake).
//
// CP task only.
#pragma once

#include <cstdint>
#include <vector>

// True while trunking forbids transmitting.
bool trk_IsTransmitInhibited();
// An inbound signalling request was sent (Done) or could not be (Failed).
// The item is an identity only: the link may have released it already.
void trk_InboundSignallingDone(void* item);
void trk_InboundSignallingFailed(void* item);

struct TrkTxFake {
  bool inhibited = false;
  std::vector<void*> done;
  std::vector<void*> failed;
};
TrkTxFake* trk_TxFake();
void trk_TxFakeReset();
