// The simulated radio's serial ports on TCP connections to 127.0.0.1.
//
// Logical port p of the serial port manager is reachable at port base + p:
//   0, 1, 2  UART channels 0..2, on the serial block model's controllers as
//            the board wires them (channel 0 on controller 2, channel 1 on 0,
//            channel 2 on 1, or on 2 with the alternate strap). Bytes from
//            the client enter the controller's receive FIFO one character
//            time apart at the controller's current rate (a byte arriving on
//            an idle line enters at once); bytes the controller transmits
//            (its FIFO drains at the same rate) go to the client.
//            While the Bluetooth module is enabled and powered
//            (platform/board/bt_controller_model.h), controller 0's line is
//            the controller model's: what the controller sends goes to the
//            model and the model's answers come in; bytes from port 1's
//            client are dropped meanwhile.
//   10       the far end of the Bluetooth serial pipe, as if a Bluetooth
//            serial connection were up while a client is connected.
// Ports 3 and 4 (the buffer pipes, trusted by the programming protocol) and
// the network ports 5..9 are never exposed. Every listener binds 127.0.0.1
// only. A port takes one client; a further connection is closed at once.
//
// Threads: one host thread (the I/O thread) accepts, reads and writes the
// sockets. It never touches firmware or model state: it queues what a client
// sent and injects a call into the kernel (kern_Inject), which feeds the
// receive FIFO in device-event context, or, for port 10, posts to the PERS
// task through a DSR, where the bytes enter the pipe. Bytes going out are
// queued by the kernel side and written by the I/O thread. Both queues are
// bounded: a client that sends faster than the line takes is held back by
// TCP; bytes for a client that does not read are dropped past 1 MiB.
//
// Restarts: the listening sockets and the connected clients are kept across
// the re-execution of a restart (their descriptors are handed to the next
// image, which alone inherits them: they are close-on-exec otherwise); bytes
// queued in either direction at that moment are lost. The I/O thread runs
// with the stop signals blocked (sim/restart.h).
//
// Output lines: "kr5100: port P tcp 127.0.0.1:N owner O" once per exposed port
// when the port manager has started, and "kr5100: port P owner O" on each
// later change of a port's owner.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

// The highest logical port exposed (the Bluetooth far end): a port base is
// usable while base + this is still a TCP port.
constexpr int SIM_PORT_HIGHEST_EXPOSED = 10;
constexpr int SIM_PORT_BASE_MIN = 1;
// The board control line (sim/board_control.h) listens at base + 20, the
// device API's UDP bridge row (sim/udp_bridge.h) at base + 30 and the OTAP
// server's row at base + 31.
constexpr int SIM_PORT_BASE_MAX = 65535 - 31;

// Before sim_SerialPortsOpen (each boot, as the options are): UART channel
// `logical` belongs to a device model of the simulator: no listener, the
// port map names it "port P <name> owner O", and the model's bytes enter
// the receive FIFO paced as a client's; what the radio sends there is
// dropped (the model has no receiver).
void sim_SerialPortsModelOwn(int logical, const char* name);
// Kernel side (device events): the model's bytes for its channel.
void sim_SerialPortsModelFeed(int logical, const uint8_t* data, size_t n);
// Binds the listeners at port_base + p, or takes over those of the previous
// image. Prints the reason and returns false when a port cannot be bound.
bool sim_SerialPortsOpen(int port_base);
// After board_Init: hooks the sockets into the machine and starts the I/O
// thread. hold_clock (--wait-console on the virtual clock) holds the clock
// from the moment port 0 is open in this boot until port 0's client sends a
// byte (bytes it sent earlier were taken in before).
void sim_SerialPortsAttach(bool hold_clock);
// --wait-console: blocks until a client is connected to port 0; false when a
// signal (stop set) ended the wait.
bool sim_SerialPortsWaitConsole(const volatile sig_atomic_t* stop);
// Driver, from the run predicate: prints the port map once the manager is
// up; true while the clock is to be held.
bool sim_SerialPortsHolding();
// Driver, while holding: waits up to 100 ms of host time for port 0's client.
void sim_SerialPortsHoldWait();
// Driver, once the start-up has ended: the Bluetooth far end may post now.
void sim_SerialPortsStartupEnded();
// Before the restart's exec: hands the descriptors to the next image.
void sim_SerialPortsHandOver();
// At exit: stops the I/O thread and closes everything.
void sim_SerialPortsClose();
