// The serial command protocol's alternate session (the remote control
// session, remote_session.h): while it runs, the P25 receive path delivers
// every block's output and link reports are forwarded.
#pragma once

#include <cstdint>

bool scp_IsAltSessionActive();

// Test support: forces the active flag (no session records are made) and
// the link report switch (the UZC command's).
void scp_AltSessionTestSet(bool active, uint8_t link_reports = 0);
