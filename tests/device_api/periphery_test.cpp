// The device API's small resources in a booted radio: the empty group
// subscriptions list and its refresh, the audio output's claim, release and
// the gateway's reports, and the clock's read and set with the clock report
// to the PERS services.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/flash_regions.h"
#include "core/identity.h"
#include "core/serial_flash.h"
#include "core/text.h"
#include "core/upcalls.h"
#include "cp/audio/audio_clients.h"
#include "cp/core/boot_identity.h"
#include "device_api/resources/audio_output.h"
#include "device_api/resources/subscriptions.h"
#include "device_api/resources/time_resource.h"
#include "device_api/resources/versions.h"
#include "storage/codeplug_db.h"
#include "drivers/rtc.h"
#include "drivers/rtc_test_hooks.h"
#include "pers/pers_post.h"
#include "pers/status/clock_messages.h"
#include "device_api/api_response.h"
#include "tests/device_api/api_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tools/otap_file/otap_file.h"

namespace periphery_test {

using Octets = coapt::Bytes;

struct PeripheryAnswer {
  uint32_t code;
  Octets payload;
  std::string Text() const { return std::string(payload.begin(), payload.end()); }
};

std::vector<Octets>& ClockReports() {
  static std::vector<Octets> v;
  return v;
}

class PeripheryTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    apitest::ApiTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ClockReports().clear();
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id != PERS_MSG_CLOCK_REPORT) return;
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      ClockReports().emplace_back(b, b + m->size);
    });
    RunOnTask(TASK_PERS, [] { io_RtcTestReset(); });
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    apitest::ApiTest::TearDown();
  }
  // One request handed to a handler on PERS.
  // One request handed to a handler; on PERS.
  static PeripheryAnswer Handle(int (*handler)(const CoapMessage*, CoapMessage*), uint32_t method, const Octets& payload = {}) {
    PeripheryAnswer a{};
    {
      CoapMessage* request = coap_NewMessage(COAP_TYPE_CON, method, 1, payload.data(),
                                             static_cast<uint16_t>(payload.size()),
                                             static_cast<uint16_t>(payload.size()), 0, 0);
      CoapMessage* response = coap_NewMessage(COAP_TYPE_ACK, 0, 1, nullptr, 0, 128, 0, 0);
      handler(request, response);
      a.code = response->code;
      a.payload.assign(response->payload, response->payload + response->payload_length);
      coap_FreeMessage(request);
      coap_FreeMessage(response);
    }
    return a;
  }
  static PeripheryAnswer Call(int (*handler)(const CoapMessage*, CoapMessage*), uint32_t method, const Octets& payload = {}) {
    PeripheryAnswer a{};
    RunOnTask(TASK_PERS, [&] { a = Handle(handler, method, payload); });
    return a;
  }
  static void SetClock(int year, int month, int day, int hour, int minute, int second) {
    RunOnTask(TASK_PERS, [=] {
      struct tm t = {};
      t.tm_year = year - 1900;
      t.tm_mon = month - 1;
      t.tm_mday = day;
      t.tm_hour = hour;
      t.tm_min = minute;
      t.tm_sec = second;
      ASSERT_NE(io_RtcSetTime(&t), -1);
    });
  }
  // Notifications the peer got (distinct ids), each acknowledged.
  size_t Notifications(std::vector<Octets>* payloads) {
    for (const coapt::Parsed& p : apitest::Answers()) {
      if (p.type != COAP_TYPE_CON || !p.Has(COAP_OPTION_OBSERVE) || !seen_.insert(p.mid).second) continue;
      payloads->push_back(p.payload);
      FromPeer(Octets{0x60, 0x00, static_cast<uint8_t>(p.mid >> 8), static_cast<uint8_t>(p.mid)});
    }
    return seen_.size();
  }
  std::set<uint16_t> seen_;
};

// pb_Time 2030-01-02 03:04:05 (tags 1 to 6) and the same with tag 7.
const Octets kTime2030 = {0x08, 0xEE, 0x0F, 0x10, 0x01, 0x18, 0x02, 0x20, 0x03, 0x28, 0x04, 0x30, 0x05};

TEST_F(PeripheryTest, SubscriptionsAnswerEmptyAndObserversGetOnlyTheRefresh) {
  const PeripheryAnswer a = Call(HandleGetSubscriptionsResource, COAP_CODE_GET);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_TRUE(a.payload.empty());

  FromPeer(Get(0x900, API_SUBSCRIPTIONS_PATH, true));
  tk::RunFor(50);
  ASSERT_EQ(apitest::Answers().size(), 1u);
  EXPECT_EQ(apitest::Answers()[0].code, COAP_CODE_CONTENT);
  EXPECT_TRUE(apitest::Answers()[0].payload.empty());
  std::vector<Octets> payloads;
  tk::RunFor(14'000);
  EXPECT_EQ(Notifications(&payloads), 0u);
  tk::RunFor(1'500);
  ASSERT_EQ(Notifications(&payloads), 1u);
  EXPECT_TRUE(payloads[0].empty());
}

TEST_F(PeripheryTest, AudioOutputFollowsTheGatewaysReports) {
  // Both PUTs are answered before the gateway reports anything.
  uint32_t first = 0;
  uint32_t second = 0;
  RunOnTask(TASK_PERS, [&] {
    first = Handle(HandleOutput, COAP_CODE_PUT).code;
    second = Handle(HandleOutput, COAP_CODE_PUT).code;
    EXPECT_EQ(Handle(HandleOutput, COAP_CODE_GET).payload, (Octets{0x08, 0x00}));
  });
  EXPECT_EQ(first, 65u);
  EXPECT_EQ(second, 65u);
  const Octets kDisabled = {0x08, 0x00};
  const Octets kEnabled = {0x08, 0x01};
  tk::RunFor(200);  // the gateway's grant
  EXPECT_TRUE(api_AudioEnabled());
  EXPECT_EQ(Call(HandleOutput, COAP_CODE_PUT).code, API_CODE_CHANGED);
  const PeripheryAnswer held = Call(HandleOutput, COAP_CODE_GET);
  EXPECT_EQ(held.code, COAP_CODE_CONTENT);
  EXPECT_EQ(held.payload, kEnabled);

  // DELETE answers at once; enabled drops only with the release report.
  RunOnTask(TASK_PERS, [&] {
    EXPECT_EQ(Handle(HandleOutput, COAP_CODE_DELETE).code, API_CODE_DELETED);
    EXPECT_EQ(Handle(HandleOutput, COAP_CODE_GET).payload, kEnabled);
  });
  tk::RunFor(200);
  EXPECT_EQ(Call(HandleOutput, COAP_CODE_GET).payload, kDisabled);
  // DELETE without holding still answers 2.02.
  EXPECT_EQ(Call(HandleOutput, COAP_CODE_DELETE).code, API_CODE_DELETED);

  // Reports other than started, released and taken away change nothing;
  // taken away by another audio user, the output is no longer held.
  RunOnTask(TASK_PERS, [] { api_AudioOnStatus(CP_CLIENT_STARTED); });
  for (const uint32_t other : {2u, 3u, 4u, 9u}) {
    RunOnTask(TASK_PERS, [other] { api_AudioOnStatus(other); });
    EXPECT_TRUE(api_AudioEnabled()) << other;
  }
  RunOnTask(TASK_PERS, [] { api_AudioOnStatus(CP_CLIENT_STOPPED); });
  EXPECT_FALSE(api_AudioEnabled());
}

TEST_F(PeripheryTest, AudioOutputClaimReachesTheGatewayAndItsReportComesBack) {
  EXPECT_EQ(Call(HandleOutput, COAP_CODE_PUT).code, 65u);
  tk::RunFor(200);
  EXPECT_TRUE(api_AudioEnabled());
  EXPECT_EQ(Call(HandleOutput, COAP_CODE_DELETE).code, API_CODE_DELETED);
  tk::RunFor(200);
  EXPECT_FALSE(api_AudioEnabled());
}

TEST_F(PeripheryTest, TimeGetAnswersTheClockAndItsSynchronisation) {
  const PeripheryAnswer invalid = Call(HandleTime, COAP_CODE_GET);
  EXPECT_EQ(invalid.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_NE(invalid.Text().find("GetTime"), std::string::npos);
  EXPECT_NE(invalid.Text().find("IOTS_ERROR"), std::string::npos);

  SetClock(2030, 1, 2, 3, 4, 5);
  RunOnTask(TASK_PERS, [] {
    io_RtcSetSyncReporting(1);
    io_RtcSetSynchronised(1);
  });
  Octets golden = {0x0A, 0x0D};
  golden.insert(golden.end(), kTime2030.begin(), kTime2030.end());
  const Octets synced_tail = {0x10, 0x01, 0x38, 0x00};
  PeripheryAnswer a = Call(HandleTime, COAP_CODE_GET);
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  Octets expected = golden;
  expected.insert(expected.end(), synced_tail.begin(), synced_tail.end());
  EXPECT_EQ(a.payload, expected);

  // Reporting on but not synchronised, and reporting off: false, no detail.
  for (const uint8_t reporting : {1, 0}) {
    RunOnTask(TASK_PERS, [reporting] {
      io_RtcSetSynchronised(0);
      io_RtcSetSyncReporting(reporting);
    });
    a = Call(HandleTime, COAP_CODE_GET);
    expected = golden;
    expected.insert(expected.end(), {0x10, 0x00});
    EXPECT_EQ(a.payload, expected) << int(reporting);
  }
}

TEST_F(PeripheryTest, TimePutSetsTheClockAndReportsIt) {
  SetClock(2026, 6, 1, 12, 0, 0);
  RunOnTask(TASK_PERS, [] {
    io_RtcSetSyncReporting(1);
    io_RtcSetSynchronised(1);
  });
  Octets with_tag7 = kTime2030;
  with_tag7.insert(with_tag7.end(), {0x38, 0x63});
  const PeripheryAnswer put = Call(HandleTime, COAP_CODE_PUT, with_tag7);
  EXPECT_EQ(put.code, API_CODE_CHANGED);
  EXPECT_TRUE(put.payload.empty());

  Octets expected = {0x0A, 0x0D};
  expected.insert(expected.end(), kTime2030.begin(), kTime2030.end());
  expected.insert(expected.end(), {0x10, 0x00});
  EXPECT_EQ(Call(HandleTime, COAP_CODE_GET).payload, expected);

  tk::RunFor(10);
  ASSERT_EQ(ClockReports().size(), 1u);
  const Octets& r = ClockReports()[0];
  ASSERT_EQ(r.size(), PERS_CLOCK_REPORT_BYTES);
  // 03:04:05, 2 January (20)30, weekday 0, kind 1 (reporting, not synchronised), valid.
  const Octets body = {0x03, 0x04, 0x05, 0x00, 0x02, 0x01, 0x00, 0x1E, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(Octets(r.begin() + 12, r.end()), body);
}

TEST_F(PeripheryTest, TimePutRefusalsLeaveTheClockAlone) {
  SetClock(2026, 6, 1, 12, 0, 0);
  const PeripheryAnswer before = Call(HandleTime, COAP_CODE_GET);
  // year INT32_MAX and INT32_MIN as pb_Time (zig-zag free int32 varints).
  auto with_year = [](std::initializer_list<uint8_t> year) {
    Octets b = {0x08};
    b.insert(b.end(), year);
    b.insert(b.end(), kTime2030.begin() + 3, kTime2030.end());
    return b;
  };
  struct Case {
    const char* name;
    Octets payload;
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"no payload", {}, COAP_CODE_BAD_REQUEST, "pb_Time decoding error"},
      {"date only", {0x08, 0xEE, 0x0F, 0x10, 0x01, 0x18, 0x02}, COAP_CODE_BAD_REQUEST, "pb_Time decoding error"},
      {"truncated", {0x08, 0xEE}, COAP_CODE_BAD_REQUEST, "pb_Time decoding error"},
      {"year max", with_year({0xFF, 0xFF, 0xFF, 0xFF, 0x07}), COAP_CODE_SERVICE_UNAVAILABLE, "IOTS_ERROR"},
      {"year min",
       with_year({0x80, 0x80, 0x80, 0x80, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       COAP_CODE_SERVICE_UNAVAILABLE,
       "IOTS_ERROR"},
      {"month 13", {0x08, 0xEE, 0x0F, 0x10, 0x0D, 0x18, 0x02, 0x20, 0x03, 0x28, 0x04, 0x30, 0x05},
       COAP_CODE_SERVICE_UNAVAILABLE, "IOTS_ERROR"},
  };
  for (const Case& c : cases) {
    const PeripheryAnswer a = Call(HandleTime, COAP_CODE_PUT, c.payload);
    EXPECT_EQ(a.code, c.code) << c.name;
    EXPECT_NE(a.Text().find(c.text), std::string::npos) << c.name << ": " << a.Text();
    EXPECT_NE(a.Text().find("SetTime"), std::string::npos) << c.name;
  }
  EXPECT_EQ(Call(HandleTime, COAP_CODE_GET).payload, before.payload);
  tk::RunFor(10);
  EXPECT_TRUE(ClockReports().empty());
}

TEST(PeripheryTime, FieldsThatDoNotFitTheBrokenDownTimeAreRefused) {
  struct tm t = {};
  EXPECT_FALSE(api_TimeToTm(INT32_MIN, 1, 1, 0, 0, 0, &t));
  EXPECT_FALSE(api_TimeToTm(INT32_MIN + 1899, 1, 1, 0, 0, 0, &t));
  EXPECT_FALSE(api_TimeToTm(2030, 0x80000001u, 1, 0, 0, 0, &t));
  EXPECT_FALSE(api_TimeToTm(2030, 1, 1, 0, 0, UINT32_MAX, &t));
  ASSERT_TRUE(api_TimeToTm(INT32_MIN + 1900, 0x80000000u, 1, 0, 0, 0, &t));
  EXPECT_EQ(t.tm_year, INT_MIN);
  EXPECT_EQ(t.tm_mon, INT_MAX);
  ASSERT_TRUE(api_TimeToTm(2030, 0, 2, 3, 4, 5, &t));
  EXPECT_EQ(t.tm_year, 130);
  EXPECT_EQ(t.tm_mon, -1);
  EXPECT_EQ(t.tm_isdst, -1);
}

}  // namespace periphery_test

namespace periphery_test {

// The one entry's fields of a pb_SystemVersions answer, by tag; entries
// counts the tag-1 entries.
struct VersionFields {
  int entries = 0;
  std::map<uint32_t, std::string> texts;
};

uint64_t Varint(const Octets& b, size_t* at) {
  uint64_t v = 0;
  for (int shift = 0; *at < b.size(); shift += 7) {
    const uint8_t c = b[(*at)++];
    v |= uint64_t{c & 0x7Fu} << shift;
    if ((c & 0x80) == 0) break;
  }
  return v;
}

VersionFields ParseVersions(const Octets& payload) {
  VersionFields f;
  size_t at = 0;
  while (at < payload.size()) {
    const uint64_t key = Varint(payload, &at);
    const size_t length = Varint(payload, &at);
    if (key != 0x0A || at + length > payload.size()) return {};
    ++f.entries;
    const Octets entry(payload.begin() + at, payload.begin() + at + length);
    at += length;
    size_t e = 0;
    while (e < entry.size()) {
      const uint64_t k = Varint(entry, &e);
      const size_t n = Varint(entry, &e);
      if ((k & 7) != 2 || e + n > entry.size()) return {};
      f.texts[static_cast<uint32_t>(k >> 3)] = std::string(entry.begin() + e, entry.begin() + e + n);
      e += n;
    }
  }
  return f;
}

uint16_t g_name_calls;
uint16_t GrowingName(uint8_t, uint16_t size, char* buffer) {
  // Each read is longer than the one before.
  ++g_name_calls;
  const std::string name(std::min<size_t>(size - 1u, 10u * g_name_calls), 'N');
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<uint16_t>(name.size());
}

class VersionsTest : public PeripheryTest {
 protected:
  void SetUp() override {
    PeripheryTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // The node table as the PERS ports' start builds it: entry 0 this radio.
    RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
  }
  void TearDown() override {
    api_VersionsTestNameReader(nullptr);
    RunOnTask(TASK_PERS, [] { cp_NodeTableTestReset(); });
    PeripheryTest::TearDown();
  }
};

TEST_F(VersionsTest, AnswersOneEntryWithEverySource) {
  // Crafted image trailer and region-8 text: 31 bytes each, one of them
  // 0xE9, and no terminator of their own.
  std::string image(31, 'I');
  image[3] = static_cast<char>(0xE9);
  const std::string flash(31, 'F');
  RunOnTask(TASK_PERS, [&] {
    const uint32_t at = sys_ImageSlotOffset(sys_ImageBank()) + sys_ImageSlotSize() - API_VERSIONS_IMAGE_TRAILER;
    sys_SpiFlashProgram(at, image.data(), 31);
    const uint32_t shift = sys_FlashRegionBlockShift(API_VERSIONS_FLASH_REGION);
    ASSERT_EQ(sys_FlashWrite(API_VERSIONS_FLASH_REGION, API_VERSIONS_FLASH_OFFSET >> shift,
                             API_VERSIONS_FLASH_OFFSET & ((1u << shift) - 1), 31, flash.data()),
              1);
  });
  const PeripheryAnswer a = Call(HandleVersion, COAP_CODE_GET);
  ASSERT_EQ(a.code, COAP_CODE_CONTENT) << a.Text();
  const VersionFields f = ParseVersions(a.payload);
  EXPECT_EQ(f.entries, 1);
  std::string expected_image = image;
  expected_image[3] = '_';
  EXPECT_EQ(f.texts.at(3), expected_image);
  EXPECT_EQ(f.texts.at(6), flash);
  EXPECT_EQ(f.texts.at(7), std::to_string(db_GetRadioSerialNumber()));
  char digits[5] = {};
  sys_FormatDecimalN(db_GetInstanceVersion(1), 4, digits);
  EXPECT_EQ(f.texts.at(8), digits);
  EXPECT_EQ(f.texts.count(1) + f.texts.count(4), 0u);
  const auto variant = static_cast<uint8_t>(io_GetPlatformVariant());
  ASSERT_NE(sys_BootInfoEntryGet(variant), nullptr);
  EXPECT_EQ(f.texts.at(2), sys_BootInfoEntryGet(variant));
  EXPECT_EQ(f.texts.at(5), cp_BootInfoEntryFind(variant));
}

TEST_F(VersionsTest, ImageAndFlashTextsOfAnUpdateImage) {
  // The boot information blocks of images the OTAP tool makes, where an
  // update leaves them: target 0's 256 bytes before the end of the running
  // slot, target 2's at the start of flash region 8. The radio shows the
  // texts the tool put in them.
  const std::string image_text = kr_otap_file::kDefaultImageText;
  const std::string flash_text = "QKR5100_9.99.99.9999 flash text";  // the longest, 31
  const kr_otap_file::Bytes image = kr_otap_file::TargetImage(0, 0x7FFFC, 4, image_text);
  const kr_otap_file::Bytes flash = kr_otap_file::TargetImage(2, 4096, 5, flash_text);
  ASSERT_FALSE(image.empty() || flash.empty());
  RunOnTask(TASK_PERS, [&] {
    constexpr uint32_t kBlock = 0x7FF00;
    constexpr uint32_t kBlockBytes = 252;
    sys_SpiFlashProgram(sys_ImageSlotOffset(sys_ImageBank()) + kBlock, image.data() + kBlock, kBlockBytes);
    ASSERT_EQ(sys_FlashWrite(API_VERSIONS_FLASH_REGION, 0, 0, kBlockBytes, flash.data()), 1);
  });
  const PeripheryAnswer a = Call(HandleVersion, COAP_CODE_GET);
  ASSERT_EQ(a.code, COAP_CODE_CONTENT) << a.Text();
  const VersionFields f = ParseVersions(a.payload);
  EXPECT_EQ(f.texts.at(3), image_text);
  EXPECT_EQ(f.texts.at(6), flash_text);
}

TEST_F(VersionsTest, ReadsEachSourceOnceSoAChangeBetweenPassesIsHarmless) {
  g_name_calls = 0;
  api_VersionsTestNameReader(GrowingName);
  const PeripheryAnswer a = Call(HandleVersion, COAP_CODE_GET);
  ASSERT_EQ(a.code, COAP_CODE_CONTENT) << a.Text();
  EXPECT_EQ(g_name_calls, 1);
  EXPECT_EQ(ParseVersions(a.payload).texts.at(11), std::string(10, 'N'));
}

TEST_F(VersionsTest, IncompleteBootInformationIsRefused) {
  RunOnTask(TASK_PERS, [] {
    cp_NodeTableTestReset();
    // A peer variant the table waits for: located but incomplete.
    const uint8_t peer = 7;
    cp_NodeTableExpectedSet(&peer, 1);
    cp_NodeTableInit();
  });
  const PeripheryAnswer a = Call(HandleVersion, COAP_CODE_GET);
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_NE(a.Text().find("Device information incomplete"), std::string::npos);
}

}  // namespace periphery_test
