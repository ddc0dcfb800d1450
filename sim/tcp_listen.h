// A TCP listener of the simulator on 127.0.0.1.
#pragma once

// A listening socket bound to 127.0.0.1:port, close-on-exec (a restart hands
// it over explicitly; the factory codeplug's generator, a child image, must
// not keep the port bound). -1 when it cannot be made; the reason is printed.
int sim_TcpListenLoopback(int port);
