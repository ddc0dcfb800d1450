// What the P25 transmit request queue and sequencer ask of trunking that
// trunking does not offer yet: the transmit inhibit, the transmit permission
// value and the encryption test. Stand-ins with their final names: the
// answers are what the tests set (trk_TxFake). (An inbound signalling
// request's two callbacks are the inbound request queue's:
// trunking/isp_queue.h.)
//
// CP task only.
#pragma once

#include <cstdint>
#include <vector>

// True while trunking forbids transmitting.
bool trk_IsTransmitInhibited();
// 0 makes a control-channel transmit start use start mode 0 (stand-in: 1).
uint32_t trk_TxPermissionValue();
// Non-zero sends the DSP's secure flag as 1 (stand-in: 0).
uint32_t trk_EncryptionTestGet();

struct TrkTxFake {
  bool inhibited = false;
  uint32_t permission = 1;
  uint32_t encryption_test = 0;
};
TrkTxFake* trk_TxFake();
void trk_TxFakeReset();
