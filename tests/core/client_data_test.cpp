// Client data regions: new layouts and their reasons, kept layouts, and
// layouts read back from memory that may hold anything.
#include <cstring>

#include "core/client_data.h"
#include "platform/testkit/testkit.h"

namespace {

using ClientDataTest = tk::MachineTest;

uint8_t* Journal(uint32_t* size = nullptr, uint32_t* zeroed = nullptr) {
  uint32_t s = 0;
  uint32_t z = 0;
  auto* p = static_cast<uint8_t*>(sys_ClientDataFind(SYS_EVENT_JOURNAL, &s, &z));
  if (size != nullptr) *size = s;
  if (zeroed != nullptr) *zeroed = z;
  return p;
}

uint8_t* AreaByte(uint32_t offset) { return static_cast<uint8_t*>(hal_BootAddr(HAL_CLIENT_DATA_AREA + offset)); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

constexpr uint32_t kHeader = HAL_CLIENT_DATA_SIZE - 40;

// The journal's record in the table (the table's first record).
uint8_t* Record() { return AreaByte(Get32(AreaByte(kHeader + 24)) - HAL_CLIENT_DATA_AREA); }

TEST_F(ClientDataTest, PowerUpLaysOutAnewAndAWarmStartKeeps) {
  sys_ClientDataRegister(0);
  EXPECT_EQ(sys_ClientDataReason(), CLIENT_REASON_POWER_UP);
  uint32_t size = 0;
  uint32_t zeroed = 0;
  uint8_t* j = Journal(&size, &zeroed);
  EXPECT_EQ(size, 512u);
  EXPECT_EQ(zeroed, 1u);
  for (uint32_t i = 0; i < size; i++) ASSERT_EQ(j[i], 0) << i;
  EXPECT_EQ(Get32(AreaByte(kHeader)), SYS_CLIENT_MAGIC);
  EXPECT_EQ(Get32(AreaByte(kHeader + 4)), HAL_CLIENT_DATA_AREA);  // a target address, not a host pointer
  EXPECT_EQ(Get32(Record()), hal_BootTarget(j));
  EXPECT_EQ(Get32(j - 4), 0xC0FFEEEEu);
  EXPECT_EQ(Get32(j + 512 + 4), 0xDECAFBADu);
  std::memset(j, 0x5A, 512);

  sys_ClientDataRegister(1);
  EXPECT_EQ(sys_ClientDataReason(), CLIENT_REASON_KEPT);
  j = Journal(&size, &zeroed);
  EXPECT_EQ(zeroed, 0u);
  EXPECT_EQ(j[0], 0x5A);
  EXPECT_EQ(j[511], 0x5A);
  ClientDataCursor c = sys_ClientDataFirst();
  EXPECT_STREQ(c.name, SYS_EVENT_JOURNAL);
  EXPECT_EQ(c.remaining, 0u);
  EXPECT_EQ(sys_ClientDataNext(&c), 0);
  EXPECT_EQ(sys_ClientDataExists("other"), 0);
}

TEST_F(ClientDataTest, ReasonsOfANewLayout) {
  struct Case {
    const char* what;
    void (*damage)();
    uint32_t reason;
  };
  const Case cases[] = {
      {"damaged back guard", [] { Journal()[512 + 7] ^= 1; }, CLIENT_REASON_INVALID},
      {"damaged front guard", [] { Journal()[-1] ^= 1; }, CLIENT_REASON_INVALID},
      {"other layout version", [] { Put32(AreaByte(kHeader + 16), 3); }, CLIENT_REASON_INVALID},
      {"unterminated name", [] { Record()[4 + 29] = 'x'; }, CLIENT_REASON_INVALID},
      {"data pointer outside the area", [] { Put32(Record(), 0x10000000); }, CLIENT_REASON_INVALID},
      {"data pointer into the header", [] { Put32(Record(), HAL_CLIENT_DATA_AREA + kHeader); }, CLIENT_REASON_INVALID},
      {"size running past the area", [] { Put32(Record() + 36, 0x20000000); }, CLIENT_REASON_INVALID},
      {"table pointer outside the area", [] { Put32(AreaByte(kHeader + 24), 0xFFFFFFF0); }, CLIENT_REASON_INVALID},
      {"region count beyond the area", [] { Put32(AreaByte(kHeader + 28), 0x40000000); }, CLIENT_REASON_INVALID},
      {"wipe requested", [] { sys_ClientDataWipeAll(); }, CLIENT_REASON_WIPE},
      {"fewer regions than clients", [] { Put32(AreaByte(kHeader + 28), 0); }, CLIENT_REASON_TOO_FEW},
      {"no region of the client's name", [] { Record()[4] = 'E'; }, CLIENT_REASON_MISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys_ClientDataRegister(0);
    std::memset(Journal(), 0x77, 512);
    c.damage();
    sys_ClientDataRegister(1);
    EXPECT_EQ(sys_ClientDataReason(), c.reason);
    uint32_t zeroed = 0;
    uint8_t* j = Journal(nullptr, &zeroed);
    EXPECT_EQ(zeroed, 1u);
    EXPECT_EQ(j[0], 0);
    sys_ClientDataRegister(1);  // the new layout is kept by the next start
    EXPECT_EQ(sys_ClientDataReason(), CLIENT_REASON_KEPT);
  }
}

TEST_F(ClientDataTest, SmallerRegionAndSmallerClientSizes) {
  // A region smaller than its client: reason 171. Made by laying out a
  // smaller client first under the same name.
  alignas(8) static uint8_t area[4096];
  const ClientDataClient small[] = {{"eventJournal", 0, 64, 0}};
  const ClientDataClient big[] = {{"eventJournal", 0, 512, 0}};
  sys_ClientDataInit(area, 0x50000000, sizeof area / 8, small, 1, 0);
  sys_ClientDataInit(area, 0x50000000, sizeof area / 8, big, 1, 1);
  EXPECT_EQ(sys_ClientDataReason(), CLIENT_REASON_TOO_SMALL);
  sys_ClientDataInit(area, 0x50000000, sizeof area / 8, small, 1, 1);  // a bigger region is kept
  EXPECT_EQ(sys_ClientDataReason(), CLIENT_REASON_KEPT);
}

TEST_F(ClientDataTest, SpareSpaceGoesByWeight) {
  alignas(8) static uint8_t area[8192];
  const ClientDataClient clients[] = {{"a", 0, 16, 1}, {"b", 0, 16, 3}};
  sys_ClientDataInit(area, 0x50000000, sizeof area / 8, clients, 2, 0);
  uint32_t sa = 0;
  uint32_t sb = 0;
  uint32_t z = 0;
  sys_ClientDataFind("a", &sa, &z);
  sys_ClientDataFind("b", &sb, &z);
  // 1024 units; header 5, table 11, clients 2 x 4: spare 1000, shared 936.
  EXPECT_EQ(sa, (2 + 936 * 1 / 4) * 8u);
  EXPECT_EQ(sb, (2 + 936 * 3 / 4) * 8u);
}

TEST_F(ClientDataTest, InvalidateAndVersionChangeZeroInPlace) {
  alignas(8) static uint8_t area[2048];
  const ClientDataClient v0[] = {{"x", 0, 32, 0}, {"y", 0, 32, 0}};
  const ClientDataClient v1[] = {{"x", 1, 32, 0}, {"y", 0, 32, 0}};
  sys_ClientDataInit(area, 0x50000000, sizeof area / 8, v0, 2, 0);
  uint32_t s = 0;
  uint32_t z = 0;
  auto* x = static_cast<uint8_t*>(sys_ClientDataFind("x", &s, &z));
  auto* y = static_cast<uint8_t*>(sys_ClientDataFind("y", &s, &z));
  x[0] = 1;
  y[0] = 2;
  EXPECT_EQ(sys_ClientDataInvalidate("y"), 1);
  EXPECT_EQ(sys_ClientDataInvalidate("nope"), 0);
  sys_ClientDataInit(area, 0x50000000, sizeof area / 8, v1, 2, 1);
  EXPECT_EQ(sys_ClientDataReason(), CLIENT_REASON_KEPT);
  EXPECT_EQ(sys_ClientDataFind("x", &s, &z), x);  // same place
  EXPECT_EQ(z, 1u);
  EXPECT_EQ(x[0], 0);
  sys_ClientDataFind("y", &s, &z);
  EXPECT_EQ(z, 1u);
  EXPECT_EQ(y[0], 0);
  x[0] = 3;
  sys_ClientDataInit(area, 0x50000000, sizeof area / 8, v1, 2, 1);
  sys_ClientDataFind("x", &s, &z);
  EXPECT_EQ(z, 0u);
  EXPECT_EQ(x[0], 3);
}

TEST_F(ClientDataTest, MisuseIsFatal) {
  alignas(8) static uint8_t area[64];
  const ClientDataClient one[] = {{"x", 0, 8, 0}};
  const ClientDataClient too_big[] = {{"x", 0, 4096, 0}};
  const ClientDataClient long_name[] = {{"a-name-of-thirty-characters-xx", 0, 8, 0}};
  EXPECT_FATAL(sys_ClientDataInit(area, 0, 5, one, 1, 0), 0u, 0u);
  EXPECT_FATAL(sys_ClientDataInit(area, 0, sizeof area / 8, too_big, 1, 0), 0u, 0u);
  EXPECT_FATAL(sys_ClientDataInit(area, 0, sizeof area / 8, long_name, 1, 0), 0u, 0u);
  sys_ClientDataRegister(0);
  uint32_t s = 0;
  uint32_t z = 0;
  EXPECT_FATAL(sys_ClientDataFind("nope", &s, &z), 0u, 0u);
  kern_Start();
  EXPECT_FATAL(sys_ClientDataRegister(1), 0u, 0u);  // a second set-up while running
}

}  // namespace
