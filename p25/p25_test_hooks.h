// Test hook: the P25 transmit pipeline and packet data as a fresh start finds
// them. Forgets what the previous machine held (its heap and timers went with
// it) without freeing anything.
#pragma once

#include "p25/link/channel_access.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_queue.h"
#include "p25/link/tx_sequencer.h"
#include "p25/link/tx_session.h"
#include "p25/packet_data/pd_receive.h"
#include "p25/packet_data/pd_transmit.h"

inline void p25_TestPowerUpAll() {
  p25_LinkTestForgetTimers();
  p25_TxQueueTestPowerUp();
  p25_AccessTestReset();
  p25_TxSessionTestReset();
  p25_TxSequencerTestPowerUp();
  pd_TxTestPowerUp();
  pd_RxTestPowerUp();
}
