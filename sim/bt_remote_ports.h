// The serial side of the remote Bluetooth devices as TCP listeners: a
// remote added on the board control line with `serial-tcp` gets a listener
// on 127.0.0.1 at --port-base + SIM_BT_REMOTE_PORT_OFFSET + its index
// (sim/bt_remotes.h). Its one client's bytes are the remote's serial-port
// sends; the radio's sends to the remote go to the client (dropped while
// none is connected). Listeners and clients end with the image: a restart
// starts without remotes.
#pragma once

// + 21 .. + 28: inside the 32 ports a test kit slot gives one simulator, beside
// the board control line (+ 20); --port-base's range covers them.
constexpr int SIM_BT_REMOTE_PORT_OFFSET = 21;

// Before the machine starts: installs the ports in sim/bt_remotes.h. The
// listeners are made when the board line asks for them.
void sim_BtRemotePortsOpen(int port_base);
void sim_BtRemotePortsClose();
