// The board control line: one more TCP listener on 127.0.0.1, at port base
// + 20, that takes the commands of sim/board_commands.h, one text line each,
// and answers each with one line ("ok" or "bad <reason>").
//
// One client at a time (a further connection is closed at once). The
// listener and the client are kept across restarts like the serial ports
// (their descriptors handed to the next image); lines not yet carried out at
// that moment are lost. Absent in the factory codeplug generator's boots.
//
// Threads: a host thread of its own accepts, reads and writes the socket; it
// never touches firmware or model state. Each complete line is queued and a
// kernel injection carries it out in the machine; the answer is queued for
// the host thread. A line longer than 256 bytes is answered "bad line too
// long" and dropped up to its end; bytes queued from the client are bounded
// (reading pauses, TCP holds the rest).
//
// Output: "kr5100: board control tcp 127.0.0.1:<port>" once at start.
#pragma once

constexpr int SIM_BOARD_CONTROL_OFFSET = 20;

// Binds the listener at port_base + 20, or takes over the previous image's.
// Prints the reason and returns false when it cannot be bound.
bool sim_BoardControlOpen(int port_base);
// After board_Init: prints the line's address and starts the host thread.
void sim_BoardControlAttach();
// Before the restart's exec: hands the descriptors to the next image.
void sim_BoardControlHandOver();
// At exit: stops the host thread and closes everything.
void sim_BoardControlClose();
