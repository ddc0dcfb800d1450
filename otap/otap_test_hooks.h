// Test support only: forgets the event log record and the commit state, as
// a power-up does (their file handles and buffers belonged to the earlier
// boot's heap).
#pragma once

void otap_TestPowerUp();
void otap_LogTestPowerUp();
void otap_CommitTestPowerUp();
