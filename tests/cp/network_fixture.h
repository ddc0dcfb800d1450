// A booted radio (SeqToneFixture) whose codeplug instance 1 can also have
// more records in some tables, with the scan, network and trunking stand-ins
// back to their defaults, and helpers to lay out scan list member rings.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "core/identity.h"
#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/scan/conv_scan.h"
#include "cp/scan/scan_list.h"
#include "cp/scan/scan_router.h"
#include "cp/scan/vote_scan.h"
#include "platform/board/factory_image.h"
#include "tests/cp/seq_tone_fixture.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"
#include "trunking/trk_traffic_clients.h"
#include "ui/lists/zone_lists.h"
#include "tests/core/boot_resets.h"

class NetworkFixture : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    // The band of the factory platform name (receiver option 1 reads the raster).
    sys_PlatformNameSet(FACTORY_PLATFORM_NAME);
    OnCp([] {
      cp_ScanListClear();
      cp_NetworkRecordTestReset();
      cp_NetworkContextTestReset();
      cp_ScanRouterTestReset();
      trk_ConfigTestReset();
      trk_ChannelRequestInit();  // idle: no selection of the boot waits for its channel
      trk_ClientInit();          // no traffic channel client registered
    });
    cp_ConvScanTestReset();
    ResetVoteScan();
    ui_ZoneOverrideSet(ZONE_NONE);
  }

  // The factory codeplug with numbers replaced or added and tables grown.
  // Tables in `replaced` take the given table rows (runs) instead.
  void Build(const Rows& rows, const Tables& tables = {}, const Arrays& arrays = {},
             const std::vector<FcTable>& replaced = {}) {
    Plug(rows, arrays, tables, replaced);
  }

  // Runs f on the PERS task and lets it settle.
  template <class F>
  static void OnPers(F f) {
    static std::function<void()> fn;
    fn = f;
    RunOnTask(TASK_PERS, [] { fn(); });
    tk::RunFor(20);
  }

  struct Member {
    uint16_t item;
    uint16_t kind;
  };
  // List `list` with its ring on nodes first.. (0x11019 = first, or 0 for no
  // members); the last node's next is the first.
  static void Ring(Rows* rows, uint16_t list, uint16_t first, const std::vector<Member>& members) {
    (*rows)[{0x11019, list}] = members.empty() ? 0 : first;
    for (size_t i = 0; i < members.size(); ++i) {
      const auto node = static_cast<uint16_t>(first + i);
      (*rows)[{0x11201, node}] = members[i].item;
      (*rows)[{0x11202, node}] = i + 1 < members.size() ? node + 1 : first;
      (*rows)[{0x11205, node}] = members[i].kind;
    }
  }
};
