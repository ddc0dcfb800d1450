// Fuzz target of the location protocol service's receive side, as a
// location server's datagram reaches it on the PERS task of a radio started
// as in the field (PERS mode 2) whose service has registered: the target
// first hands the service a Location-Protocol-Report with "1HOURS" (so the
// sink is installed and the triggered request table loaded), then the
// input. The first byte picks the latest fix's status (byte & 3) and
// whether the GPS receiver is in use (bit 0x04); the rest is one datagram
// (at most 1024 bytes, the endpoint's limit), copied into a heap block as
// the endpoint does and given to loc_HandleDatagram: decode, every handler,
// the answers built (the endpoint is closed, so none is sent) and freed.
// The handled-roots counter shows that inputs reach the handlers. A
// libxml2 block left alive is a finding, as is any stop.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/xml_alloc_count.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/protocol/exi_bridge.h"
#include "location/protocol/location_service.h"

namespace {

std::vector<uint8_t> g_datagram;
bool g_done;
bool g_registered;

// The registration answer, EXI-encoded with the radio's own bridge.
std::vector<uint8_t> RegistrationDatagram() {
  static const char kXml[] =
      "<Location-Protocol-Report><application>31484F555253</application><result result-code=\"0\"></result>"
      "</Location-Protocol-Report>";
  xmlDocPtr doc = xmlReadMemory(kXml, sizeof kXml - 1, "reg.xml", nullptr, XML_PARSE_NOBLANKS);
  uint8_t out[EXI_STREAM_BYTES];
  const int32_t n = doc != nullptr ? exi_EncodeFromXml(doc, out) : 0;
  xmlFreeDoc(doc);
  return n > 0 ? std::vector<uint8_t>(out, out + n) : std::vector<uint8_t>();
}

void Hand(const std::vector<uint8_t>& bytes) {
  auto* block = static_cast<uint8_t*>(sys_Malloc(bytes.empty() ? 1 : static_cast<uint32_t>(bytes.size())));
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  loc_HandleDatagram(0x0A000001, 4002, block, static_cast<uint32_t>(bytes.size()));
}

void Register(void*) {
  RegistrationDatagram().swap(g_datagram);
  (void)loc_ProtocolStart(2);
  Hand(g_datagram);
  g_registered = loc_ProtocolTestView().regState == LOC_REG_REGISTERED;
  g_done = true;
}

void OnPers(void*) {
  const long live = xml_LiveBlocks();
  const uint32_t before = loc_ProtocolTestView().handledRoots;
  Hand(g_datagram);
  if (loc_ProtocolTestView().handledRoots != before) fz::Reach("location_protocol: handled root");
  for (const LocTriggeredRequest& r : loc_ProtocolTestView().table)
    if ((r.flags & LOC_TRIGGERED_ACTIVE) != 0) fz::Reach("location_protocol: triggered request kept");
  if (loc_ProtocolTestView().regState != LOC_REG_REGISTERED) fz::Reach("location_protocol: registration left");
  if (xml_LiveBlocks() != live) fz::Finding("location_protocol", "free", "libxml2 blocks left alive");
  g_done = true;
}

bool RunOnPers(DeferredFn fn) {
  g_done = false;
  sys_PostCallNoArgs(TASK_PERS, fn);
  tk::RunUntil([] { return g_done; }, 1'000);
  return g_done;
}

void RunInput(const uint8_t* data, size_t size) {
  static bool counting = false;
  if (!counting) {
    counting = true;
    xml_CountAllocations();
    exi_BridgeStart();
  }
  if (size == 0) return;
  GpsFix fix{};
  fix.status = data[0] & 3;
  fix.hasRmc = 1, fix.latHemisphere = GPS_HEMISPHERE_NORTH, fix.lonHemisphere = GPS_HEMISPHERE_EAST;
  fix.year = 26, fix.month = 3, fix.day = 1;
  gps_SetLatestFix(&fix);
  if ((data[0] & 4) != 0) gps_RequestFlagSet();
  try {
    if (!RunOnPers(Register) || !g_registered) {
      fz::Finding("location_protocol", "start", "the service did not register");
      return;
    }
    const size_t n = size - 1 > LOC_DATAGRAM_MAX ? LOC_DATAGRAM_MAX : size - 1;
    g_datagram.assign(data + 1, data + 1 + n);
    if (!RunOnPers(OnPers)) fz::Finding("location_protocol", "handlers", "the PERS task did not run the input");
    tk::RunFor(50);  // the work the handlers posted
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("location_protocol", "handlers", stop);
  }
  gps_SetLatestFix(nullptr);
}

}  // namespace

int kr_FuzzLocationProtocol(const uint8_t* data, size_t size) {
  fz::RunOnCopy("location_protocol", fz::kRadioLocation, RunInput, data, size);
  return 0;
}
