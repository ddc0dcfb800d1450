// The structured event logs on a booted radio (factory codeplug: file mode,
// logs 0, 1, 5, 6, 7 and the global switch on by default), and the write
// position search over file images.
#include "drivers/structured_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "core/heap.h"
#include "drivers/rtc_test_hooks.h"
#include "drivers/structured_log_test_hooks.h"
#include "core/time_base.h"
#include "drivers/rtc.h"
#include "location/gps/gps_fix.h"
#include "storage/factory_codeplug.h"
#include "storage/nv_store.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

// The boot starts the logs before codeplug instance 1 exists (test boots
// carry no codeplug): the fixture builds the factory instance 1 and starts
// them again, as the next power-up of a programmed radio would.
class StructuredLogTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    gps_SetLatestFix(nullptr);
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    log_SmlogTestReset();
    log_SmlogStart();
    ASSERT_EQ(tk::RunUntil([] { return log_SmlogStateOf(&LOG_SMLOG_KEY_PRESS)->active != 0; }, 10'000),
              KERN_RUN_CONDITION);
  }
  void TearDown() override {
    gps_SetLatestFix(nullptr);
    DriverTest::TearDown();
  }

  static std::vector<uint8_t> ReadLog(const SmlogDescriptor& d) {
    FsFile* f = nullptr;
    EXPECT_EQ(fs_Open(&f, d.path), 0u);
    std::vector<uint8_t> bytes(f != nullptr ? fs_GetSize(f) : 0);
    if (!bytes.empty()) {
      EXPECT_EQ(fs_Read(f, 0, static_cast<uint32_t>(bytes.size()), bytes.data()), 0u);
    }
    fs_Close(&f);
    return bytes;
  }
};

TEST_F(StructuredLogTest, StartsTheLogsTheCodeplugDefaultsEnableAndAppliesThemOnce) {
  for (uint32_t i = 0; i < LOG_SMLOG_COUNT; i++) {
    const SmlogDescriptor* d = log_SmlogDescriptor(i);
    const bool on = d->id == 0 || d->id >= 5;
    EXPECT_EQ(log_SmlogStateOf(d)->active, on ? 1 : 0) << d->name;
  }
  EXPECT_TRUE(log_SmlogIsActive());
  EXPECT_TRUE(log_SmlogAnyLogOpen());
  EXPECT_FALSE(log_SmlogIsStreamMode());
  uint8_t marker = 0;
  EXPECT_TRUE(nv_Read(NV_SMLOG_DEFAULTS_APPLIED, &marker, 1));
  EXPECT_EQ(marker, 1);

  // A changed bit survives the next start: the defaults are not applied again.
  log_SmlogSetLogEnabled(5, 0);
  log_SmlogStop();
  EXPECT_FALSE(log_SmlogIsActive());
  log_SmlogStart();
  tk::RunFor(100);
  EXPECT_EQ(log_SmlogStateOf(&LOG_SMLOG_KEY_PRESS)->active, 0);
  EXPECT_EQ(log_SmlogStateOf(&LOG_SMLOG_DIAGNOSTICS)->active, 1);

  log_SmlogSetLogEnabled(40, 1);
  EXPECT_EQ(log_SmlogIsLogEnabled(40), 0);
  EXPECT_TRUE(tk::Logged(LOG_SMLOG_LOG_BAD_ID_WRITE));
  EXPECT_TRUE(tk::Logged(LOG_SMLOG_LOG_BAD_ID_READ));
}

TEST_F(StructuredLogTest, DropsWhileFiveAreInFlightBecomeOneSummary) {
  const SmlogDescriptor& d = LOG_SMLOG_KEY_PRESS;
  const uint32_t base = log_SmlogStateOf(&d)->offset;
  for (uint8_t i = 0; i < 5; i++) {
    uint8_t* c = nullptr;
    SmlogRecord* r = log_SmlogRecordAlloc(&d, &c);
    ASSERT_NE(r, nullptr);
    log_SmlogPutU8(&c, i);
    log_SmlogRecordSubmit(r);
  }
  for (int i = 0; i < 3; i++) {
    uint8_t* c = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(log_SmlogRecordAlloc(&d, &c), nullptr);
    EXPECT_EQ(c, nullptr);
  }
  EXPECT_EQ(log_SmlogStateOf(&d)->dropped, 3);
  tk::RunUntilQuiescent();
  const SmlogState* s = log_SmlogStateOf(&d);
  EXPECT_EQ(s->busy, 0);
  EXPECT_EQ(s->dropped, 0);
  uint32_t free_count = 0;
  for (const SmlogRecord* r = s->free_list; r != nullptr; r = r->next) free_count++;
  EXPECT_EQ(free_count, 5u);

  const std::vector<uint8_t> file = ReadLog(d);
  ASSERT_GE(file.size(), base + 6u * 21 + 1);
  for (uint32_t i = 0; i < 5; i++) {
    EXPECT_EQ(file[base + i * 21] & 0xDF, 0x1F) << i;
    EXPECT_EQ(file[base + i * 21 + 7], i);
  }
  const uint8_t* summary = &file[base + 5 * 21];
  EXPECT_EQ(summary[0] & 0xDF, 0x0F);
  EXPECT_EQ(summary[7], 0);
  EXPECT_EQ(summary[8], 0);
  EXPECT_EQ(summary[9], 3);
  EXPECT_EQ(file[base + 6 * 21], 0xFF) << "the end marker";
  EXPECT_EQ(s->offset, base + 6u * 21);
}

TEST_F(StructuredLogTest, TheOffsetWrapsWhenTheNextRecordWouldNotFit) {
  const SmlogDescriptor& d = LOG_SMLOG_P25_TRUNK_QOS;
  const SmlogState* s = log_SmlogStateOf(&d);
  ASSERT_EQ(s->offset, 0u);
  const uint8_t pass = s->pass;
  for (uint32_t n = 0; n < 2000; n++) {
    uint8_t* c = nullptr;
    SmlogRecord* r = log_SmlogRecordAlloc(&d, &c);
    ASSERT_NE(r, nullptr) << n;
    log_SmlogRecordSubmit(r);
    if (n == 1998) {
      ASSERT_EQ(tk::RunUntil([s] { return s->busy == 0; }, 10'000), KERN_RUN_CONDITION);
      EXPECT_EQ(s->offset, 1999u * 75) << "p + 2 x size < limit: no wrap";
      EXPECT_EQ(s->pass, pass);
    }
    // Drain before the buffers run out; the file system's own flushes may
    // wait, the log only needs its writes done.
    if (n % 4 == 3) {
      ASSERT_EQ(tk::RunUntil([s] { return s->busy == 0; }, 10'000), KERN_RUN_CONDITION) << n;
    }
  }
  tk::RunUntilQuiescent();
  EXPECT_EQ(s->offset, 0u);
  EXPECT_EQ(s->pass, pass ^ 1);
  const std::vector<uint8_t> file = ReadLog(d);
  EXPECT_EQ(file.size(), 2000u * 75) << "no end marker after the last slot";
}

TEST_F(StructuredLogTest, SubmitBeforeStartIsReportedAndABrokenPendingListIsFatal) {
  uint8_t* c = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_DIAGNOSTICS, &c);
  ASSERT_NE(r, nullptr);
  log_SmlogStop();
  log_SmlogRecordSubmit(r);
  EXPECT_TRUE(tk::Logged(LOG_SMLOG_LOG_NOT_STARTED));
  EXPECT_EQ(log_SmlogRecordAlloc(&LOG_SMLOG_DIAGNOSTICS, &c), nullptr);

  log_SmlogStart();
  tk::RunFor(100);
  SmlogRecord* a = log_SmlogRecordAlloc(&LOG_SMLOG_LOCATION, &c);
  SmlogRecord* b = log_SmlogRecordAlloc(&LOG_SMLOG_LOCATION, &c);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  log_SmlogRecordSubmit(a);  // in flight
  log_SmlogRecordSubmit(b);  // pending
  b->next = a;               // a damaged list
  SmlogRecord* e = log_SmlogRecordAlloc(&LOG_SMLOG_LOCATION, &c);
  EXPECT_FATAL(log_SmlogRecordSubmit(e), 6, 0);
}

TEST_F(StructuredLogTest, TimeStampsAndPositions) {
  io_RtcTestReset();  // no valid clock
  uint8_t out[8] = {};
  uint8_t* c = out;
  log_SmlogPutTime(&c, 0x01, 0x23456789);
  EXPECT_EQ(c - out, 6);
  const uint8_t uptime[] = {0xFF, 0x01, 0x23, 0x45, 0x67, 0x89};
  EXPECT_EQ(std::memcmp(out, uptime, 6), 0);

  struct tm t {};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = 22;
  t.tm_min = 45;
  t.tm_sec = 7;
  ASSERT_NE(io_RtcSetTime(&t), -1);
  c = out;
  log_SmlogPutTime(&c, 0, 0);
  const uint8_t calendar[] = {0x81, 0xAC, 0x65, 0xAD, 0x1C, 0x00};  // not synchronised
  EXPECT_EQ(std::memcmp(out, calendar, 6), 0);

  c = out;
  log_SmlogPutPosition(&c);
  const uint8_t none[] = {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(out, none, 8), 0);

  struct Case {
    GpsFix fix;
    uint8_t want[8];
  };
  tk::RunFor(6'000);  // an uptime above the oldest fix's age
  const uint64_t now = sys_NowMs();
  // status, received, latitude (degrees, minutes, fraction, hemisphere),
  // longitude (the same).
  auto fixOf = [](uint32_t status, uint64_t received, uint16_t latD, uint16_t latM, uint16_t latF, uint32_t latH,
                  uint16_t lonD, uint16_t lonM, uint16_t lonF, uint32_t lonH) {
    GpsFix f{};
    f.status = status, f.receivedMs = received;
    f.latDegrees = latD, f.latMinutes = latM, f.latMinuteFraction = latF, f.latHemisphere = latH;
    f.lonDegrees = lonD, f.lonMinutes = lonM, f.lonMinuteFraction = lonF, f.lonHemisphere = lonH;
    return f;
  };
  const Case cases[] = {
      // 45 deg 30' N, 90 deg W, 5 s old.
      {fixOf(1, now - 5000, 45, 30, 0, 1, 90, 0, 0, 4), {0x40, 0xB6, 0x0B, 0xC0, 0x00, 0x00, 0x00, 0x05}},
      // 10 deg 0.0006' S, 0 deg E: rounds to the nearest step.
      {fixOf(1, now, 10, 0, 6, 2, 0, 0, 0, 1), {0xF1, 0xC7, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // The pole stays inside the range (never the no-fix value).
      {fixOf(1, 0, 90, 0, 0, 1, 180, 0, 0, 4), {0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x01, 0xFF, 0xFF}},
      // Status 3: no fix.
      {fixOf(3, now, 45, 30, 0, 1, 90, 0, 0, 4), {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      // Stale (status 2): no position either.
      {fixOf(2, now, 45, 30, 0, 1, 90, 0, 0, 4), {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
  };
  for (const Case& k : cases) {
    gps_SetLatestFix(&k.fix);
    uint8_t got[8] = {};
    c = got;
    log_SmlogPutPosition(&c);
    EXPECT_EQ(c - got, 8);
    for (int i = 0; i < 8; i++) {
      if (k.fix.receivedMs == 0 && i >= 6) continue;  // the age follows the boot's uptime
      EXPECT_EQ(got[i], k.want[i]) << k.fix.latDegrees << " byte " << i;
    }
  }

  c = out;
  log_SmlogPutS16(&c, -1300);
  log_SmlogPutU16(&c, 0x1234);
  EXPECT_EQ(out[0], 0xFA);
  EXPECT_EQ(out[1], 0xEC);
  EXPECT_EQ(out[2], 0x12);
  EXPECT_EQ(out[3], 0x34);
}

TEST_F(StructuredLogTest, AStreamFrameIsLengthPathSlashRecord) {
  uint8_t* c = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_DIAGNOSTICS, &c);
  ASSERT_NE(r, nullptr);
  for (uint32_t i = 0; i < 20; i++) r->buffer[i] = static_cast<uint8_t>(i);
  uint8_t* f = log_SmlogStreamFrame(&LOG_SMLOG_DIAGNOSTICS, r);
  const char path[] = "SMLOG/1/DIAGNOSTICS-2/";
  const uint32_t rest = 20 + sizeof path - 1;
  EXPECT_EQ(f[0] << 8 | f[1], static_cast<int>(rest));
  EXPECT_EQ(std::memcmp(f + 2, path, sizeof path - 1), 0);
  for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(f[2 + sizeof path - 1 + i], i);
  sys_Free(f);
}

// ---- Write position over file images ------------------------------------------------

struct Image {
  std::vector<uint8_t> bytes;
  uint32_t fail_at = 0xFFFFFFFFu;
};
bool ReadImage(void* ctx, uint32_t offset, uint8_t* out) {
  const auto* im = static_cast<const Image*>(ctx);
  if (offset >= im->bytes.size() || offset == im->fail_at) return false;
  *out = im->bytes[offset];
  return true;
}

// slots records of size bytes, each pass bit given; the slot at end_at (if
// below slots) is an end marker.
Image Slots(uint32_t slots, uint32_t size, uint8_t pass_before, uint32_t change_at, uint32_t end_at = ~0u) {
  Image im;
  im.bytes.assign(static_cast<size_t>(slots) * size, 0x00);
  for (uint32_t i = 0; i < slots; i++) {
    const uint8_t pass = i < change_at ? pass_before : static_cast<uint8_t>(pass_before ^ 1);
    im.bytes[i * size] = static_cast<uint8_t>(0x1F | pass << 5);
    if (i == end_at) im.bytes[i * size] = 0xFF;
  }
  return im;
}

TEST(StructuredLogPosition, FindsTheSlotAfterTheLastRecordOrAsksForANewFile) {
  struct Case {
    const char* what;
    Image image;
    uint32_t record_size;
    uint32_t limit;
    bool ok;
    uint32_t offset;
    uint8_t pass;
  };
  Image end12 = Slots(13, 21, 1, ~0u, 12);
  end12.bytes.resize(12 * 21 + 1);  // a log of 12 records and its end marker
  Image skipped = Slots(60, 21, 0, 30);
  for (uint32_t i = 20; i < 30; i++) skipped.bytes[i * 21] = 0x5F;
  Image all_skipped = Slots(4, 21, 0, ~0u);
  for (uint32_t i = 0; i < 4; i++) all_skipped.bytes[i * 21] = 0x7F;
  Image head_rewritten = Slots(60, 21, 1, ~0u);
  head_rewritten.bytes[0] = 0xFF;
  Image failing = Slots(60, 21, 0, 40);
  failing.fail_at = 30 * 21;
  const Case cases[] = {
      {"empty", Image{}, 21, 42496, true, 0, 0},
      {"12 records, slot 12 absent", Slots(12, 21, 1, ~0u), 21, 42496, true, 252, 1},
      {"12 records and the end marker", end12, 21, 42496, true, 252, 1},
      {"the pass changes at slot 40", Slots(100, 21, 0, 40), 21, 42496, true, 40 * 21, 0},
      {"records not written are passed over", skipped, 21, 42496, true, 30 * 21, 0},
      {"a full pass goes on at the start", Slots(2000, 75, 0, ~0u), 75, 150016, true, 0, 1},
      {"shorter than a record", Image{std::vector<uint8_t>(20, 0x1F)}, 21, 42496, false, 0, 0},
      {"longer than the limit", Slots(2024, 21, 0, ~0u), 21, 42496, false, 0, 0},
      {"no slot holds a record", all_skipped, 21, 42496, false, 0, 0},
      {"the first block rewritten: the pass past it, inverted", head_rewritten, 21, 42496, true, 0, 0},
      {"the first block rewritten in a short file", Slots(25, 21, 1, ~0u, 0), 21, 42496, false, 0, 0},
      {"a failed read", failing, 21, 42496, false, 0, 0},
  };
  for (const Case& k : cases) {
    Image im = k.image;
    uint32_t offset = 0xDEAD;
    uint8_t pass = 9;
    const bool ok = log_SmlogFindPosition(static_cast<uint32_t>(im.bytes.size()), k.record_size, k.limit,
                                          ReadImage, &im, &offset, &pass);
    EXPECT_EQ(ok, k.ok) << k.what;
    if (ok && k.ok) {
      EXPECT_EQ(offset, k.offset) << k.what;
      EXPECT_EQ(pass, k.pass) << k.what;
    }
  }
}

}  // namespace
