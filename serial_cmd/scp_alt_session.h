// The serial command protocol's alternate session: while it runs, the P25
// receive path delivers every block's output and link reports are forwarded.
//
// Not built yet: a stand-in with its final name answering what a test set
// (false at start).
#pragma once

bool scp_IsAltSessionActive();

// Test support.
void scp_AltSessionFakeSet(bool active);
