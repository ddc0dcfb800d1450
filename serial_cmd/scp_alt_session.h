// The serial command protocol's alternate session (the remote control
// session, remote_session.h): while it runs, the P25 receive path delivers
// every block's output and link reports are forwarded.
#pragma once

bool scp_IsAltSessionActive();

// Test support: forces the active flag (no session records are made).
void scp_AltSessionFakeSet(bool active);
