// What the P25 transmit request queue and sequencer ask of trunking that
// trunking does not offer yet: the transmit inhibit, the two callbacks of an
// inbound signalling request, the transmit permission value and the
// encryption test. Stand-ins with their final names: the answers are what
// the tests set, the callbacks record the items they are given (trk_TxFake).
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
// 0 makes a control-channel transmit start use start mode 0 (stand-in: 1).
uint32_t trk_TxPermissionValue();
// Non-zero sends the DSP's secure flag as 1 (stand-in: 0).
uint32_t trk_EncryptionTestGet();

struct TrkTxFake {
  bool inhibited = false;
  std::vector<void*> done;
  std::vector<void*> failed;
  uint32_t permission = 1;
  uint32_t encryption_test = 0;
};
TrkTxFake* trk_TxFake();
void trk_TxFakeReset();
