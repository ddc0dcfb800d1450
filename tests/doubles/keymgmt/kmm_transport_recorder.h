// A recorder in place of the key management transports' routing, for the
// tests of the engine: each send and release the engine makes is kept as a
// text ("kmm_SendMessage <frame hex> <delivery> <rsi> <word> <key>",
// "kmm_ReleaseStream <result>"; a released stream is freed) and handed to no
// transport, so a test reads the frames and confirms them itself.
#pragma once

#include <string>
#include <vector>

struct KmmTransportRecorder {
  std::vector<std::string> calls;
};
KmmTransportRecorder* kmm_TransportRecorder();
// on: the recorder takes the engine's sends and releases (the record is kept);
// off: the transports' own routing again.
void kmm_TransportRecorderSet(bool on);
