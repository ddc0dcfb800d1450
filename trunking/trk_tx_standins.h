// Trunking answers the P25 transmit sequencer reads that trunking does not
// build yet: its transmit permission value and its encryption test. Each is
// a stand-in with its final name whose answer a test sets.
//
// CP task only.
#pragma once

#include <cstdint>

// 0 makes a control-channel transmit start use start mode 0 (stand-in: 1).
uint32_t trk_TxPermissionValue();
// Non-zero sends the DSP's secure flag as 1 (stand-in: 0).
uint32_t trk_EncryptionTestGet();

struct TrkTxFake {
  uint32_t permission = 1;
  uint32_t encryption_test = 0;
};
TrkTxFake* trk_TxFake();
void trk_TxFakeReset();
