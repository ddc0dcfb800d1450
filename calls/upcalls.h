// What the call services need of the layers above them. Each function here
// is bound at link time; "(folder: file)" on its line, in the comment above
// it or in its section's heading names the file that defines it (the layer
// check holds both to the symbol tables). One declaration per call.
#pragma once

#include <cstdint>

// ---- The request gate (pers: status/request_gate.cpp) --------------------------------

// PERS task: takes a session slot's request back while the gate still holds
// it in its queue (it never reaches the CP task): its done C call-back runs
// before this returns and the request slot is released. False when none of
// the slot's waits there. The slot layer's withdrawal of a cancelled data
// request.
bool pers_RequestWithdrawQueued(uint8_t slot);
