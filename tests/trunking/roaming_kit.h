// Codeplug instance 1 with a roaming system list, for the tests of the
// list and of its readers: the factory instance with record counts of
// tables changed and values replaced or added.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "storage/factory_codeplug.h"

// The factory's instance 1 with tables resized (table number -> records)
// and rows replaced or added (same id and record: replaced). Valid until
// the next call.
inline const FcInstance& RoamingKitInstanceWith(const std::map<uint8_t, uint16_t>& records,
                                                const std::vector<FcValue>& rows) {
  static std::vector<FcTable> tables;
  static std::vector<FcValue> values;
  static FcInstance inst;
  const FcInstance& f = fc_FactoryInstance(1);
  tables.assign(f.tables, f.tables + f.tableCount);
  for (FcTable& t : tables) {
    const auto it = records.find(t.table);
    if (it != records.end()) t.records = it->second;
  }
  values.assign(f.values, f.values + f.valueCount);
  for (const FcValue& r : rows) {
    bool replaced = false;
    for (FcValue& v : values) {
      if (v.id != r.id || v.record != r.record) continue;
      v = r;
      replaced = true;
    }
    if (!replaced) values.push_back(r);
  }
  inst = f;
  inst.tables = tables.data();
  inst.tableCount = static_cast<uint32_t>(tables.size());
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  return inst;
}

struct RoamingKitSystem {
  uint32_t wacn;
  uint16_t systemId;
  uint32_t systemClass;
  uint32_t registrationOption;
};

// Network `network` lists the systems (list key 5), in order.
inline const FcInstance& RoamingKitInstance(uint16_t network, const std::vector<RoamingKitSystem>& systems) {
  std::vector<FcValue> rows = {{0x1E62C, network, 1, nullptr, nullptr, 0}, {0x11526, network, 5, nullptr, nullptr, 0}};
  for (uint16_t i = 0; i < systems.size(); ++i) {
    const RoamingKitSystem& s = systems[i];
    rows.push_back({0x1E200, i, 5, nullptr, nullptr, 0});
    rows.push_back({0x1E201, i, i, nullptr, nullptr, 0});
    rows.push_back({0x1E202, i, s.systemClass, nullptr, nullptr, 0});
    rows.push_back({0x1E302, i, s.wacn, nullptr, nullptr, 0});
    rows.push_back({0x1E303, i, s.systemId, nullptr, nullptr, 0});
    rows.push_back({0x1E308, i, s.registrationOption, nullptr, nullptr, 0});
  }
  const auto n = static_cast<uint16_t>(systems.size());
  return RoamingKitInstanceWith({{0xE2, n}, {0xE3, n}}, rows);
}
