// The serial command protocol's services the in-band data service and the
// short data bridge use that are not built yet: the session request with
// the protocol's operation table and the data path notices. Stand-ins that
// record their calls in scp_InbandFake. The session, its port, the event
// reports and the completion are the session's and the reports' own
// (scp_session.h, scp_reports.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"

struct ScpSessionOps;

// The protocol's session operation table, and a session request with it.
const ScpSessionOps* scp_SessionOps();
void scp_SessionRequest(const ScpSessionOps* ops, uint16_t* buffer, uint16_t word_a, uint16_t word_b);

// The short data bridge's notices: a frame of `length` bytes went into the
// data modem buffer; the port busy flag (0 when a short data send ended).
void scp_DataPathNotify(uint32_t length);
void scp_DataPathBusySet(uint32_t value);

struct ScpInbandFake {
  std::vector<std::string> calls;
};
ScpInbandFake* scp_InbandFake();
