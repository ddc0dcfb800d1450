// Serial command protocol services of the PERS dispatch: the CP events it
// takes. Those not built yet are stand-ins with their final names; the port
// owner operations, the PERS message entry and the b handler's registration
// are the session's and the handlers' (scp_session.h, scp_commands.h); the b
// frames are long_reports.h's scp_PostDataPortFrame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"
#include "drivers/serial_port_manager.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"

void scp_OnEvent0C06();
void scp_OnEvent0C24();

// Test support: the stand-ins above record their calls here ("name args").
struct ScpPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;    // when set, the calls also go here
};
ScpPersFake* scp_PersFake();
void scp_PersFakeReset();
