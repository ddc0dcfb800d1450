// The serial command protocol's services the in-band data service, the short
// data bridge and the request services use: the session, its port, the event
// reports and the completion (scp_session.h, scp_reports.h), and the
// transparent data path's length, flag and data request
// (transparent_mode.h).
#pragma once

#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/transparent_mode.h"
