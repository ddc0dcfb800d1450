// What the P25 air interface needs of the layers above it. Each function
// here is bound at link time; "(folder: file)" on its line, in the comment
// above it or in its section's heading names the file that defines it (the
// layer check holds both to the symbol tables). One declaration per call,
// each the only one.
#pragma once

struct ByteStream;

// ---- The conventional data link (location: datalink/link_manager.cpp) ----------------

// CP task: takes a request still queued for the link (waiting for the
// grant) out of the queue, unconfirmed: true when it was there (nothing of
// it was sent; the datagram is the sender's again). A datagram already
// handed to the data service, or not queued there, answers false. The data
// bridge's withdrawal of a cancelled send.
bool loc_LinkWithdraw(const ByteStream* datagram);
