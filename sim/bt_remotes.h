// The simulator's remote Bluetooth devices: the board control line's
// `bt remote ...` commands drive the host stack stand-in's air model
// (Bluetooth/host_stack/host_stack_test.h), and what the radio does to a
// remote prints as a line. The remotes the line added are kept in a table
// here (at most SIM_BT_REMOTES), in the order added; a remote's index in it
// picks its serial TCP port.
//
// Commands (the words after "bt remote"; <addr> is 12 hex digits, not all
// zero; <text> is one word or a double-quoted text without '"'):
//   add <addr> name <text> profiles <p>[,<p>...] [pin <text>] [never-pair] [serial-tcp]
//                          p: hsp, hfp (the audio gateway's service), spp
//                          (the serial port's); name 1..32 characters, PIN
//                          1..16; an address added before is replaced
//   remove <addr>          out of the air and the table
//   range <addr> in|out    out of range also drops its link
//   drop <addr>            the link is lost
//   refuse <addr> pair|connect|audio|serial|search on|off
//   close <addr> audio|serial   the remote ends the audio link or its serial port
//   send <addr> <hex>|"<text>"  the remote sends on its serial port (1..128 bytes)
// Each answers "ok" or "bad <reason>".
//
// Lines (printed on the stack's threads as the air model tells them):
//   kr5100: bt remote <ADDR> serial <HEX>    bytes the radio sent it
//   kr5100: bt remote <ADDR> audio open|closed
//   kr5100: bt remote <ADDR> linked|unlinked
//   kr5100: bt remote <ADDR> paired pin '<text>'   (bytes outside 0x20..0x7E
//                                                   and "'" as \xNN)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t SIM_BT_REMOTES = 8;  // remotes the board line keeps (serial TCP ports + 21 .. + 28)

// One `bt remote` command: the text after "bt remote".
std::string sim_BtRemoteCommand(std::string_view rest);

// Forgets every remote (out of the air model too): a fresh machine in the
// tests and fuzz targets.
void sim_BtRemotesReset();

// Installs the air model's watch that prints the lines above; once, before
// the machine starts.
void sim_BtRemotesStart();

// The serial TCP side of a remote (sim/bt_remote_ports.cpp in the
// simulator; none in the tests): open answers the listener's port for the
// remote at index (0..SIM_BT_REMOTES-1), or -1; send hands it the radio's
// bytes; taken says that the bytes of the last sim_BtRemoteSerialFromPeer
// of that remote are in the air model (so the next may come: at most one
// is on its way). Called in the machine (open from a board command, send on
// a stack thread, taken on the BLUETOOTH_MAIN task).
struct SimBtRemotePorts {
  int (*open)(uint32_t index, uint64_t address);
  void (*send)(uint32_t index, const uint8_t* data, size_t length);
  void (*taken)(uint32_t index);
};
void sim_BtRemotePortsSet(const SimBtRemotePorts* ports);

constexpr size_t SIM_BT_REMOTE_CHUNK = 128;  // bytes at most per sim_BtRemoteSerialFromPeer

// Bytes (1..SIM_BT_REMOTE_CHUNK) a serial TCP client sent: the remote's
// serial-port sends, in the machine (as injected). False when not taken
// (no such remote, or a bad length): then no taken call follows.
bool sim_BtRemoteSerialFromPeer(uint32_t index, const uint8_t* data, size_t length);

// Every `bt remote` change of the air model is carried out on the
// BLUETOOTH_MAIN task (a firmware thread, between the stack's steps): its
// effect follows the "ok" once the machine runs.
