// Fuzz target of the location areas: codeplug area tables of any shape,
// range and value into the loader and the query, and PERS messages of the
// pre-filter's ids with any size and bytes, on a running radio.
// Input: u8 areas (mod 8), u8 vertices (mod 16), u8 area rules (mod 8), u8
// global rules (mod 4); per area 8 bytes {shape, first vertex, vertex count,
// radius, entry first, entry count, exit first, exit count}; per vertex 8
// bytes {s32 longitude, s32 latitude}; per rule 3 bytes {code, u16
// parameter}; per global rule the same; u8 positions (mod 8) of 8 bytes
// {s32 longitude, s32 latitude} queried for all matches; then message
// records to the PERS task (fz::PostMessageRecords), the pre-filter's ids
// and the programmed requests' start messages 0x1C16 and 0x2828 (table 0x150
// holds two rows). No stop is allowed and no table or message may be read
// out of its bounds.
#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "core/msg.h"
#include "core/task.h"
#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "location/areas/area_tables.h"
#include "location/requests/request_sequencer.h"
#include "platform/testkit/machine.h"
#include "platform/testkit/testkit.h"
#include "storage/factory_codeplug.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t U8() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
  uint32_t U32() { return uint32_t{U16()} << 16 | U16(); }
};

std::vector<FcTable> g_tables;
std::vector<FcValue> g_values;
uint32_t g_matches;
bool g_done;

void BuildTables(void* status) {
  FcInstance inst = fc_FactoryInstance(1);
  inst.tables = g_tables.data();
  inst.tableCount = static_cast<uint32_t>(g_tables.size());
  inst.values = g_values.data();
  inst.valueCount = static_cast<uint32_t>(g_values.size());
  *static_cast<uint32_t*>(status) = fc_BuildInstance(1, inst);
}

// The instance-1 schema with the tables the input describes; r reads on.
void Describe(Reader* r) {
  const FcInstance& factory = fc_FactoryInstance(1);
  g_tables.assign(factory.tables, factory.tables + factory.tableCount);
  g_values.assign(factory.values, factory.values + factory.valueCount);
  const uint16_t areas = r->U8() % 8, vertices = r->U8() % 16, rules = r->U8() % 8, globals = r->U8() % 4;
  for (FcTable& t : g_tables) {
    if (t.table == 0x61) t.records = areas;
    if (t.table == 0x62) t.records = vertices;
    if (t.table == 0x29) t.records = rules;
    if (t.table == 0x2B) t.records = globals;
    if (t.table == 0x50) t.records = 2;
  }
  auto add = [](uint32_t id, uint16_t record, uint32_t v) { g_values.push_back({id, record, v, nullptr, nullptr, 0}); };
  // Per area, in the input's order: shape, first vertex, count, radius, the
  // entry range, the exit range.
  static constexpr uint32_t kAreaFields[8] = {0x16104, 0x16102, 0x16103, 0x16105, 0x16106, 0x16107, 0x16108, 0x16109};
  for (uint16_t a = 0; a < areas; ++a)
    for (uint32_t f : kAreaFields) add(f, a, r->U8());
  for (uint16_t v = 0; v < vertices; ++v) add(0x16201, v, r->U32()), add(0x16200, v, r->U32());
  for (uint16_t k = 0; k < rules; ++k) add(0x12901, k, r->U8()), add(0x12902, k, r->U16());
  for (uint16_t k = 0; k < globals; ++k) add(0x12B00, k, r->U8()), add(0x12B01, k, r->U16());
  // The programmed requests: a status request of addressing kind 0 and a
  // call of kind 2 to entry 0.
  static constexpr uint32_t kRequestRows[2][5] = {{0, 0, 1, 5, 3}, {2, 0, 4, 0, 100}};
  for (uint16_t k = 0; k < 2; ++k)
    for (uint32_t f = 0; f < 5; ++f) add(0x15000 + f, k, kRequestRows[k][f]);
}

void RunInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  try {
    Describe(&r);
    uint32_t status = 1;
    if (!fz::InThread(BuildTables, &status, 60'000) || status != 0) {
      fz::Finding("location_areas", "codeplug", "the area tables could not be written");
      return;
    }
    g_done = false;
    sys_PostCallNoArgs(TASK_PERS, [](void*) { loc_AreasStart(0, 0, 0); });
    tk::RunFor(200);
    if (loc_AreasLoaded()) fz::Reach("areas: loaded");
    // The positions, each queried for all matches once the last is done.
    const uint8_t positions = r.U8() % 8;
    for (uint8_t i = 0; i < positions && loc_AreasLoaded(); ++i) {
      static int32_t lon, lat;
      lon = static_cast<int32_t>(r.U32());
      lat = static_cast<int32_t>(r.U32());
      g_done = false;
      sys_PostCallNoArgs(TASK_PERS, [](void*) {
        const GpsCoordParts none{};
        if (!loc_AreaQuery(&none, &none, lon, lat, 1, 0, nullptr,
                           [](const uint16_t*, uint16_t count, const GpsCoordParts*, const GpsCoordParts*) {
                             g_matches += count;
                             g_done = true;
                           }))
          g_done = true;
      });
      if (tk::RunUntil([] { return g_done; }, 2'000) != KERN_RUN_CONDITION)
        fz::Finding("location_areas", "query", "a query did not complete");
    }
    if (g_matches != 0) fz::Reach("areas: match");
    const uint32_t inputs = loc_AreaTablesView().gateInputs;
    const uint32_t starts = loc_RequestSeqView().starts;
    static constexpr uint16_t kIds[] = {0x1C0F, 0x1C13, 0x1C14, 0x1C17, 0x1C1C, 0x1C1D,
                                        0x1C3D, 0x1C48, 0x1C82, 0x1C84, 0x1C16, 0x2828};
    fz::PostMessageRecords(r.p, r.left, kIds, sizeof kIds / sizeof kIds[0], 220, TASK_PERS);
    tk::RunFor(200);
    if (loc_AreaTablesView().gateInputs != inputs) fz::Reach("prefilter: gate input");
    if (loc_RequestSeqView().starts != starts) fz::Reach("requests: started");
  } catch (const tk::FatalStop& stop) {
    fz::StopFinding("location_areas", "input", stop);
  }
}

}  // namespace

int kr_FuzzLocationAreas(const uint8_t* data, size_t size) {
  fz::RunOnCopy("location_areas", fz::kRadioRunning, RunInput, data, size);
  return 0;
}
