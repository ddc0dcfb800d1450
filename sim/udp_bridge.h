// The simulator's host UDP bridge: the one way the host reaches the UDP
// services of the radio's own IP stack. Each row binds a host UDP socket on
// 127.0.0.1 to one radio UDP port (sim/udp_bridge_link.h has the radio side
// and the packet rules). Rows: the device API, radio port 5683, at port base
// + 30 or --api-port; with --otap-server P the programming server's, radio
// port P, at port base + 31 (the radio sees its peer as 10.254.0.2, the
// server's profile address, and is told of the bridge as an OTAP bearer once
// the link is up).
//
// Threads: one host thread (the I/O thread) owns the sockets: it reads host
// datagrams into the link's bounded queue and pokes the machine
// (kern_Inject), and writes what the link queued for the host. It never
// touches firmware or model state.
//
// Restarts: the sockets are kept across the re-execution of a restart (their
// descriptors handed to the next image); datagrams queued at that moment are
// lost. A socket that cannot be bound stops the start.
//
// Output: "kr5100: device API coap://127.0.0.1:<host port>/" once per boot,
// when the device API's socket is bound; with the OTAP row
// "kr5100: otap registered entity <id> server <a.b.c.d:port>" each time
// registration becomes registered, and the progress of a database update
// sequence: "kr5100: otap db update <SUFI> patching", then at its end
// "kr5100: otap db update <SUFI> result <r>" or
// "kr5100: otap db rollback result <r>".
#pragma once

constexpr int SIM_API_PORT_OFFSET = 30;
constexpr int SIM_OTAP_PORT_OFFSET = 31;

// Binds the rows' sockets (api_port: the device API row's host port, 0 for
// port_base + 30; otap_port: the radio's OTAP port, 0 for no such row) or
// takes over the previous image's. Prints the reason and returns false when
// a socket cannot be bound.
bool sim_UdpBridgeOpen(int port_base, int api_port, int otap_port);
// After board_Init: the rows into the link, the line of the device API's
// address armed, the I/O thread started.
void sim_UdpBridgeAttach();
// Driver, once the start-up has ended: h0 is added on the CP task.
void sim_UdpBridgeStartupEnded();
// Before the restart's exec: hands the descriptors to the next image.
void sim_UdpBridgeHandOver();
// At exit: stops the I/O thread and closes the sockets.
void sim_UdpBridgeClose();
