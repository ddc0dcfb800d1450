// The shared codeplug of the record, member, unit, system, text, composite,
// level, pairing and store list tests, on a booted radio whose list service
// a list client on (5, 3) drives; the messages the lists send to the PERS
// task are heard as hex.
//
// Nodes of table 0x149 (name, type, value; rings by next links):
//   10..17  "E0".."E7" type 2: the names of zone-channel entries 0..7 (all in
//           zone 1; entries 0, 1, 3..7 on channels 0/1, entry 2 on the trunked
//           channel 2)
//   20, 21  "R0", "R1" type 9: zone-list records 0 and 1
//   25 -> ring 22 "U1" (35, unit 0), 23 "U2" (36, unit 1): unit services
//   26 -> ring 27 "G1" (39, 5), 28 "G2" (40, 6): group rings
//   29 "S1" (2, system 0), 30 "S2" (2, system 1): the systems of network 0
//   31 -> ring 32 "T1" (31, 9), 33 "T2" (30, 10): the record ring
//   34 -> ring 35 "UNIT A" (33, unit 0), 36 "SELF" (33, unit 1): units
//   37 "ALPHA": group alias of unit 100
//   38 -> ring 39 "I1" (37, 11), 40 "I2" (36, 12): the id ring
//   41 "BOSS" type 33: the unit alias of unit id 1
//   42..44 "TX0".."TX2": texts of table 0x15D
//   45 "C1" (3, 7), 46 "C2" (5, 8): channel ring of channel 0; 47 "K1" (14,
//           3): network 0's key ring; 48 "L1" (4, 2): entry ring of entry 0
//   50 "V0" (0), 51 "V50" (50), 52 "V100" (100): the level ring (record 10)
//   53 "P0" (0), 54 "P1" (21), 55 "P2" (22): the pairing ring (record 23)
// Zone-list record 1 (zone 1): six members naming entries 2, 3, 4, 5, 6, 3
// (member nodes 3..8), entry 4 its first-pair member (mode 1).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "pers/pers_post.h"
#include "tests/cp/network_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/pers/list_client.h"
#include "trunking/report_hooks.h"
#include "ui/lists/list_kinds.h"
#include "ui/lists/list_slots.h"
#include "ui/lists/store_lists.h"
#include "ui/lists/system_lists.h"
#include "ui/lists/unit_lists.h"

class ListKindsTest : public NetworkFixture {
 protected:
  using Strings = std::vector<std::string>;
  static constexpr uint8_t kListNode = 5, kListPort = 3;  // the list client
  struct Node {
    uint16_t record;
    const char* text;
    uint8_t type;
    uint16_t next, value;
  };

  void SetUp() override {
    NetworkFixture::SetUp();
    Plug({});
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    OnPers(Reset);
    NetworkFixture::TearDown();
  }

  // The shared codeplug with `more` rows and `more_arrays` on top and `zones`
  // records in table 0x108.
  void Plug(Rows more, uint16_t zones = 2, Arrays more_arrays = {}) {
    static const Node kNodes[] = {
        {10, "E0", 2, 10, 0},    {11, "E1", 2, 11, 1},    {12, "E2", 2, 12, 2},     {13, "E3", 2, 13, 3},
        {14, "E4", 2, 14, 4},    {15, "E5", 2, 15, 5},    {16, "E6", 2, 16, 6},     {17, "E7", 2, 17, 7},
        {20, "R0", 9, 20, 0},    {21, "R1", 9, 21, 1},    {22, "U1", 35, 23, 0},    {23, "U2", 36, 22, 1},
        {25, "HEAD", 0, 25, 22}, {26, "HEAD", 0, 26, 27}, {27, "G1", 39, 28, 5},    {28, "G2", 40, 27, 6},
        {29, "S1", 2, 30, 0},    {30, "S2", 2, 29, 1},    {31, "HEAD", 0, 31, 32},  {32, "T1", 31, 33, 9},
        {33, "T2", 30, 32, 10},  {34, "HEAD", 0, 34, 35}, {35, "UNIT A", 33, 36, 0}, {36, "SELF", 33, 35, 1},
        {37, "ALPHA", 0, 37, 0}, {38, "HEAD", 0, 38, 39}, {39, "I1", 37, 40, 11},   {40, "I2", 36, 39, 12},
        {41, "BOSS", 33, 41, 0}, {42, "TX0", 0, 42, 0},   {43, "TX1", 0, 43, 0},    {44, "TX2", 0, 44, 0},
        {45, "C1", 3, 46, 7},    {46, "C2", 5, 45, 8},    {47, "K1", 14, 47, 3},    {48, "L1", 4, 48, 2},
        {50, "V0", 0, 51, 0},    {51, "V50", 0, 52, 50},  {52, "V100", 0, 50, 100}, {53, "P0", 0, 54, 0},
        {54, "P1", 0, 55, 21},   {55, "P2", 0, 53, 22},
    };
    Rows rows;
    Arrays texts;
    for (const Node& n : kNodes) {
      rows[{0x14901, n.record}] = n.type;
      rows[{0x14902, n.record}] = n.next;
      rows[{0x14904, n.record}] = n.value;
      texts[{0x14900, n.record}] = std::vector<uint32_t>(n.text, n.text + strlen(n.text));
    }
    for (const Node& n : kNodes) rows[{0x14903, n.next}] = n.record;
    // Zone-channel entries 0..7 in zone 1 with their names and numbers.
    for (uint16_t e = 0; e < 8; e++) {
      rows[{0x10700, e}] = 1;
      rows[{0x10701, e}] = e == 2 ? 2 : e % 2;
      rows[{0x10703, e}] = 10 + e;
      rows[{0x10704, e}] = 100 + e;
    }
    // Zone-list records: 0 (zone 1, "R0"), 1 (zone 1, "R1", members).
    for (uint16_t r = 0; r < 2; r++) {
      rows[{0x11021, r}] = 1;
      rows[{0x1101F, r}] = 20 + r;
      rows[{0x11020, r}] = 50 + r;
    }
    rows[{0x11002, 1}] = 2;
    rows[{0x11007, 1}] = 1;
    rows[{0x11016, 1}] = 4;
    rows[{0x1100A, 1}] = 1;
    rows[{0x11031, 1}] = 0;
    Ring(&rows, 1, 3, {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {3, 0}});
    for (uint16_t m = 3; m <= 8; m++) rows[{0x11204, m}] = 1;
    // Network 0: unit services, units and their alias sets, systems, the key
    // ring; sub-type 1 (record 0) for the entry ring.
    rows[{0x1156A, 0}] = 1;
    rows[{0x1156B, 0}] = 0;
    rows[{0x1CD01, 0}] = 25;
    rows[{0x1CE05, 0}] = 2;
    rows[{0x1CE05, 1}] = 5;
    rows[{0x1DF05, 0}] = 26;
    rows[{0x1E622, 0}] = 29;
    rows[{0x1E625, 0}] = 7;
    rows[{0x1E800, 0}] = 7;
    rows[{0x1E803, 0}] = 2;
    rows[{0x1E800, 1}] = 7;
    rows[{0x1E803, 1}] = 1;
    rows[{0x1C901, 0}] = 31;
    rows[{0x1CA04, 0}] = 33;
    rows[{0x11551, 0}] = 4;
    rows[{0x11552, 0}] = 0;
    rows[{0x1CB01, 0}] = 34;
    rows[{0x1CC02, 0}] = 100;
    rows[{0x1CC03, 0}] = 4;
    rows[{0x1CC04, 0}] = 37;
    rows[{0x1CC03, 1}] = 4;
    rows[{0x1154D, 0}] = 1;
    rows[{0x1CF01, 0}] = 38;
    rows[{0x1D002, 0}] = 40;
    rows[{0x1D002, 1}] = 41;
    rows[{0x15D00, 0}] = 42;
    rows[{0x15D00, 1}] = 43;
    rows[{0x15D00, 2}] = 44;
    rows[{0x1051C, 0}] = 45;
    rows[{0x1153A, 0}] = 47;
    rows[{0x11527, 0}] = 1;
    rows[{0x11D0E, 0}] = 48;
    rows[{0x11523, 1}] = 1;
    rows[{0x14D00, 0}] = 5;  // level 5's alias: "BOSS"
    rows[{0x14D01, 0}] = 41;
    rows[{0x14F00, 10}] = 50;
    rows[{0x14F00, 23}] = 53;
    rows[{0x12803, 1}] = 1;
    rows[{0x12804, 1}] = 2;
    rows[{0x12801, 1}] = 3;
    rows[{0x12802, 1}] = 4;
    for (const auto& [k, v] : more) rows[k] = v;
    for (const auto& [k, v] : more_arrays) texts[k] = v;
    Build(rows, {{0x49, 56}, {0x07, 8}, {0x10, 2}, {0x12, 12}, {0x08, zones}, {0xCC, 2}, {0xE8, 2}, {0x5D, 3},
                 {0x28, 2}, {0xCE, 2}, {0x4D, 1}},
          texts);
    OnPers(Reset);
    Heard().clear();
    pers_SetPostTap([](const TaskMessage* m) {
      static constexpr uint16_t kLists[] = {0x2821, 0x1CB0, 0x2807, 0x2804, 0x2808, 0x2809, 0x281A,
                                            0x1CBD, 0x2801, 0x2802, 0x1D56, 0x2806, 0x1CEC, 0x2815};
      if (std::find(std::begin(kLists), std::end(kLists), m->id) == std::end(kLists)) return;
      // The head as it goes on the wire (big-endian), then the body.
      char hex[32];
      snprintf(hex, sizeof hex, "%02X %02X %02X %02X %02X %02X %02X %02X", m->size >> 8, m->size & 0xFF, m->id >> 8,
               m->id & 0xFF, m->kind >> 24, m->kind >> 16 & 0xFF, m->kind >> 8 & 0xFF, m->kind & 0xFF);
      std::string s = hex;
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      for (uint32_t i = 8; i < m->size; i++) {
        snprintf(hex, sizeof hex, " %02X", b[i]);
        s += hex;
      }
      Heard().push_back(s);
    });
  }

  // The lists, the views and the histories they show back to start.
  static void Reset() {
    ui_ListSlotsTestReset();
    ui_ChanViewReset();
    ui_PairingTestReset();
    ui_UnitListsTestReset();
    trk_ClearCallerHistory();
    trk_ClearRecentClients();
  }
  // The messages the lists sent to the PERS task, in hex, forgotten.
  static Strings& Heard() {
    static Strings heard;
    return heard;
  }
  // Expected messages with "LL" standing for the local node.
  static Strings G(Strings expected) {
    char local[4];
    snprintf(local, sizeof local, "%02X", sys_LocalNodeId());
    for (std::string& e : expected)
      for (size_t at = e.find("LL"); at != std::string::npos; at = e.find("LL")) e.replace(at, 2, local);
    return expected;
  }
  static Strings Sent() {
    Strings out = Heard();
    Heard().clear();
    return out;
  }
};
