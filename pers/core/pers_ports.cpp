#include "pers/core/pers_ports.h"

#include "calls/call_pers_services.h"
#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/reboot.h"
#include "cp/core/boot_identity.h"
#include "drivers/serial_port_manager.h"
#include "drivers/structured_log.h"
#include "keymgmt/keyfill/kfd_link.h"
#include "location/loc_pers_reporting.h"
#include "otap/operation_requests.h"
#include "otap/otap_entity.h"
#include "packet_data/data_port/serial_transport.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_services.h"
#include "pers/timed_switch.h"
#include "platform/hal/hal.h"
#include "prog/prog_protocol.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "test_console/console_transport.h"

namespace {

constexpr uint32_t kApiTypeMax = 12;

// The structured log output as a port owner: the stream attaches to the
// port's device and detaches when the port is taken away.
uint32_t LogOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  log_SmlogStreamAttach(device);
  return 0;
}
void LogClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { log_SmlogStreamDetach(); }
constexpr PortOwnerOps kLogPortOps = {LogOpen, LogClose};

const PortOwnerOps* OpsOf(uint32_t kind) {
  switch (kind) {
    case PERS_PORT_KIND_CONSOLE:
      return &cctm_PortOps;
    case PERS_PORT_KIND_PROGRAMMING:
      return &g_prog_PortOps;
    case PERS_PORT_KIND_KEYFILL:
      return &kmm_KeyfillPortOps;
    case PERS_PORT_KIND_SERIAL_COMMAND:
      return &scp_PortOps;
    case PERS_PORT_KIND_GPS:
      return &gps_PortOps;
    case PERS_PORT_KIND_DATA:
      return &pd_PortOwnerOps;
    case PERS_PORT_KIND_REMOTE:
      return &call_RemotePortOps;
    case PERS_PORT_KIND_LOG:
      return &kLogPortOps;
    default:
      SYS_FATAL(kind, 0);
  }
}

// A codeplug API type as a port; a type above 12 is logged and gives none.
uint8_t PortOf(uint32_t api_type, uint32_t kind) {
  if (api_type > kApiTypeMax) {
    log_Error(PERS_LOG_API_TYPE, HAL_HERE(), api_type, kind);
    api_type = PERS_API_TYPE_NONE;
  }
  return static_cast<uint8_t>(io_PortIndexFromApiType(api_type));
}

uint32_t ReadField(uint32_t id, uint32_t width) {
  if (!db_IsInstanceOpen(1)) SYS_FATAL(id, 1);
  return db_ReadField(nullptr, id, 0, 0, width, 0, 0);
}

uint8_t ConsolePort() { return PortOf(pers_ConsolePortType(), PERS_PORT_KIND_CONSOLE); }

}  // namespace

void pers_AssignPort(uint32_t kind, uint8_t port) { io_PortPostAssign(port, kind, OpsOf(kind)); }

uint32_t pers_ConsolePortType() {
  switch (sys_BootImageLetter()) {
    case 'B':
      return 1;
    case 'C':
      return 2;
    default:
      return 4;
  }
}

void pers_AssignPortsService() { pers_AssignPort(PERS_PORT_KIND_PROGRAMMING, ConsolePort()); }

void pers_AssignPortsKeyfill() { pers_AssignPort(PERS_PORT_KIND_KEYFILL, ConsolePort()); }

void pers_AssignPortsTest() {
  const uint8_t console = ConsolePort();
  pers_AssignPort(PERS_PORT_KIND_CONSOLE, console);
  uint32_t type = PERS_API_TYPE_NONE;
  if (db_IsInstanceOpen(1) && ReadField(PERS_FIELD_TEST_GPS_ON, 1) != 0) type = ReadField(PERS_FIELD_TEST_GPS_TYPE, 32);
  const uint8_t gps = PortOf(type, PERS_PORT_KIND_GPS);
  if (gps == IO_PORT_NONE || gps == console) return;
  pers_AssignPort(PERS_PORT_KIND_GPS, gps);
  call_LocationSettingsLoad(1);
}

bool pers_DataPortEnabled() {
  uint16_t v[1] = {0};
  if (!db_IsInstanceOpen(1)) SYS_FATAL(PERS_FIELD_DATA_ENABLE, 1);
  return db_ReadArray(nullptr, PERS_FIELD_DATA_ENABLE, 0, 1, DB_ARRAY_U16, v, 0) != 0 && v[0] != 0;
}

uint32_t pers_PortUpdatePending() {
  uint8_t flag = 0;
  return nv_Read(PERS_NV_PORT_UPDATE, &flag, sizeof flag) ? flag : 0;
}

void pers_AssignPortsRadio() {
  const uint32_t mode = pers_GetMode();
  const bool radio = mode == PERS_MODE_RADIO || mode == PERS_MODE_RADIO_LOCATION;
  if (!radio) log_Error(PERS_LOG_PORTS_MODE, HAL_HERE(), mode, 0);
  const bool scp_on = radio && ReadField(PERS_FIELD_SCP_ENABLE, 16) != 0;
  const uint32_t scp_type = scp_on ? ReadField(PERS_FIELD_SCP_API_TYPE, 32) : 0;
  struct Source {
    uint32_t kind;
    uint32_t api_type;
  };
  const Source sources[] = {
      {PERS_PORT_KIND_SERIAL_COMMAND, scp_on ? scp_type : PERS_API_TYPE_NONE},
      {PERS_PORT_KIND_GPS, PERS_API_TYPE_GPS},
      {PERS_PORT_KIND_DATA, pers_DataPortEnabled() ? ReadField(PERS_FIELD_DATA_API_TYPE, 32) : PERS_API_TYPE_NONE},
      {PERS_PORT_KIND_REMOTE, call_RemotePortWanted() ? call_RemotePortApiType() : PERS_API_TYPE_NONE},
      {PERS_PORT_KIND_LOG, log_SmlogIsStreamMode() ? log_SmlogStreamPort() : PERS_API_TYPE_NONE},
  };
  if (pers_PortUpdatePending() != 0) {
    if (nv_BeginUpdate()) {
      nv_Write(PERS_NV_SCP_API_TYPE, &scp_type, sizeof scp_type);
      nv_EndUpdate(nullptr);
    }
    pers_ApplyBootPortLetter();
  }
  // The owner kind each port was given here; IO_PORT_OWNER_FREE while free.
  uint32_t owner[IO_PORT_COUNT];
  for (uint32_t& o : owner) o = IO_PORT_OWNER_FREE;
  for (const Source& s : sources) {
    const uint8_t port = PortOf(s.api_type, s.kind);
    if (port >= IO_PORT_COUNT) continue;
    if (owner[port] != IO_PORT_OWNER_FREE) {
      log_Error(PERS_LOG_PORT_TAKEN, HAL_HERE(), port, owner[port] << 16 | s.kind);
      continue;
    }
    owner[port] = s.kind;
    pers_AssignPort(s.kind, port);
  }
  cp_NodeTableInit();  // the radio identity record: entry 0 is this radio
  const uint8_t dump_saved = log_ErrorDumpSaved() != 0 ? 1 : 0;
  otap_SetOperationPermission(pers_GetSavedMode() == 0 && pers_GetNv58Cached() == 0 && dump_saved == 0 ? 1 : 0);
  sys_IntervalServiceInit();
}

void pers_ApplyBootPortLetter() {
  uint32_t v = 0;
  if (!nv_Read(PERS_NV_SCP_API_TYPE, &v, sizeof v)) return;
  sys_SetNextBootLetter(v == 1 ? 'B' : v == 2 ? 'C' : 'A');
}
