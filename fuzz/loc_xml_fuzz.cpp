// Fuzz target of the location protocol readers and the Immediate-Location-
// Report builder, as a location server's datagram reaches them on the PERS
// task of a radio started as in the field (PERS mode 2): the first byte
// picks the latest fix's status (valid, stale, invalid, none: byte & 3),
// the rest is one datagram (at most one datagram's worth, in a buffer of
// exactly its length) decoded by exi_DecodeToXml; a document that results
// goes through every reader, for every name the radio reads, and to
// loc_BuildImmediateReport, whose document must encode again. Both
// documents are freed; a libxml2 block left alive is a finding, as is any
// stop.
#include <libxml/tree.h>

#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/xml_alloc_count.h"
#include "location/gps/gps_fix.h"
#include "location/protocol/exi_bridge.h"
#include "location/protocol/loc_messages.h"
#include "location/protocol/loc_xml_read.h"

namespace {

const char* const kNames[] = {"request-id",   "request-speed-hor", "request-heading-hor", "request-direction-hor",
                              "ret-info",     "periodic-trigger",  "oneshot-trigger",     "trg-condition",
                              "interval",     "trg-distance",      "result",              "application",
                              "query-info",   "info-data"};
const char* const kAttributes[] = {"ret-info-time", "ret-info-accuracy", "result-code", "application-id"};

std::vector<uint8_t> g_input;
bool g_done;

void ReadAll(xmlDocPtr doc) {
  char root[LOC_XML_ROOT_MAX + 1];
  loc_XmlRootName(doc, root);
  if (root[0] != 0) fz::Reach("loc_xml: root name");
  for (const char* name : kNames) {
    if (loc_XmlFind(doc, name) != nullptr) fz::Reach("loc_xml: element found");
    char text[LOC_XML_TEXT_MAX + 1];
    if (loc_XmlText(doc, name, text)) fz::Reach("loc_xml: text read");
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    uint64_t v64 = 0;
    const bool n16 = loc_XmlNumber16(doc, name, &v16);
    const bool n32 = loc_XmlNumber32(doc, name, &v32);
    const bool h16 = loc_XmlHex16(doc, name, &v16);
    const bool h32 = loc_XmlHex32(doc, name, &v32);
    const bool h64 = loc_XmlHex64(doc, name, &v64);
    if (n16 && n32 && h16 && h32 && h64) fz::Reach("loc_xml: number read");
    if (loc_ApplicationHours(v64) != 0) fz::Reach("loc_xml: re-registration hours");
    for (const char* attr : kAttributes) {
      if (loc_XmlAttrText(doc, name, attr, text)) fz::Reach("loc_xml: attribute read");
      (void)loc_XmlAttrEquals(doc, name, attr, "YES");
      (void)loc_XmlAttrNumber16(doc, name, attr, &v16);
    }
  }
  LocProtocolReport report;
  loc_ReadProtocolReport(doc, &report);
  LocTriggeredRequestFields request;
  loc_ReadTriggeredRequest(doc, &request);
}

void OnPers(void*) {
  const long live = xml_LiveBlocks();
  xmlDocPtr doc = exi_DecodeToXml(g_input.data(), static_cast<uint32_t>(g_input.size()));
  if (doc != nullptr) {
    fz::Reach("loc_xml: document");
    ReadAll(doc);
    xmlDocPtr answer = loc_BuildImmediateReport(doc);
    xmlFreeDoc(doc);
    xmlNodePtr root = xmlDocGetRootElement(answer);
    const bool position = root != nullptr && root->children != nullptr && loc_XmlHas(answer, "info-data");
    fz::Reach(position ? "loc_xml: position report" : "loc_xml: operation error");
    uint8_t out[EXI_STREAM_BYTES];
    if (exi_EncodeFromXml(answer, out) <= 0) fz::Finding("loc_xml", "answer", "the built report does not encode");
    xmlFreeDoc(answer);
  }
  exi_MessageCleanup();
  if (xml_LiveBlocks() != live) fz::Finding("loc_xml", "free", "libxml2 blocks left alive");
  g_done = true;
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
  const size_t n = size - 1 > EXI_STREAM_BYTES ? EXI_STREAM_BYTES : size - 1;
  g_input.assign(data + 1, data + 1 + n);
  g_done = false;
  try {
    sys_PostCallNoArgs(TASK_PERS, OnPers);
    tk::RunUntil([] { return g_done; }, 1'000);
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("loc_xml", "readers", stop);
  }
  if (!g_done) fz::Finding("loc_xml", "readers", "the PERS task did not run the input");
  gps_SetLatestFix(nullptr);
}

}  // namespace

int kr_FuzzLocXml(const uint8_t* data, size_t size) {
  fz::RunOnCopy("loc_xml", fz::kRadioLocation, RunInput, data, size);
  return 0;
}
