// The OTAP entity's bearer list as the data links' up and down notices leave
// it, read on its task: one text per entry, "<id hex> <kind> <mtu> <rate>
// <metric> <profile>", in list order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/task.h"
#include "otap/udp_bearer_test_hooks.h"
#include "otap/udp_bearer.h"
#include "tests/core/boot_fixture.h"

namespace otap_bearers {

// An empty list on the FS_CLIENT task: the one the radio's start made,
// emptied, or (a start that granted no operation permission) a new one, as
// that permission would make it.
inline void Fresh() {
  RunOnTask(TASK_FS_CLIENT, [] {
    if (!otap_BearerListExists()) otap_BearerListInit();
    while (otap_BearerListCount() != 0) (void)otap_BearerListRemove(otap_BearerListTestAt(0)->id);
  });
}

inline std::vector<std::string> Listed() {
  std::vector<std::string> out;
  RunOnTask(TASK_FS_CLIENT, [&out] {
    for (uint32_t i = 0; i < otap_BearerListCount(); ++i) {
      const OtapBearerRecord* r = otap_BearerListTestAt(i);
      char text[96];
      std::snprintf(text, sizeof text, "%x %u %u %u %u %u", static_cast<unsigned>(r->id), r->info.kind,
                    r->info.mtu, static_cast<unsigned>(r->info.rate), static_cast<unsigned>(r->info.metric),
                    r->info.profile);
      out.push_back(text);
    }
  });
  return out;
}

}  // namespace otap_bearers
