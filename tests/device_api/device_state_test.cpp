// Emergency, identity and location resources in a booted radio: the
// emergency requests 0x1C88 a client's PUT and DELETE send and the status
// each event code leaves, the identity's address, alias conversion and
// report rules, and the location answer converted from a fed GPS fix (the
// degrees compared bit for bit) with the report request of a POST.
#include <gtest/gtest.h>

#include <cstring>

#include <pb_encode.h>

#include "core/task.h"
#include "core/time_base.h"
#include "device_api/api_response.h"
#include "device_api/resources/emergency.h"
#include "device_api/resources/identity.h"
#include "device_api/resources/location.h"
#include "location/gps/gps_fix.h"
#include "tests/device_api/messaging_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"

namespace device_state_test {

using namespace msgtest;

std::vector<uint32_t>& Requests() {
  static std::vector<uint32_t> v;
  return v;
}

class DeviceStateTest : public MessagingTest {
 protected:
  void SetUp() override {
    MessagingTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    Requests().clear();
    // The actions of the 0x1C88 requests the PERS task received (port 1 both ways).
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t n) {
      if (id == API_MSG_EMERGENCY_REQUEST && n >= 8 && body[1] == 1 && body[3] == 1) {
        Requests().push_back(static_cast<uint32_t>(body[4]) << 24 | body[5] << 16 | body[6] << 8 | body[7]);
      }
    });
  }
  void TearDown() override {
    gps_SetLatestFix(nullptr);
    MessagingTest::TearDown();
  }
  static void RadioInfo(uint32_t options, const std::string& alias = "") {
    Inject(API_MSG_RADIO_INFO, 184, {{120, options}}, {{138, alias}}, 6, {},
           {{137, static_cast<uint8_t>(alias.size())}});
  }
  static void Event(uint32_t code) { Inject(API_MSG_EMERGENCY_EVENT, 28, {{12, code}}); }
  static Answer Intent(uint32_t method) { return Call(method, "emergency/v0/intent"); }
};

TEST_F(DeviceStateTest, EmergencyRequests) {
  RadioInfo(0);
  Answer a = Intent(COAP_CODE_PUT);
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
  EXPECT_TRUE(Says(a, "Not supported")) << a.payload;
  EXPECT_TRUE(Says(Intent(COAP_CODE_DELETE), "Not supported"));
  a = Get("emergency/v0");
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.payload, std::string("\x08\x00\x18\x00", 4)) << "active false, supported false";
  EXPECT_TRUE(Requests().empty());

  RadioInfo(API_EMERGENCY_OFFERED);
  EXPECT_TRUE(api_EmergencyView().supported);
  EXPECT_EQ(Intent(COAP_CODE_PUT).code, API_CODE_CREATED);
  EXPECT_EQ(Intent(COAP_CODE_PUT).code, API_CODE_CHANGED) << "the intent stands";
  tk::RunFor(50);
  EXPECT_EQ(Requests(), (std::vector<uint32_t>{API_EMERGENCY_START}));
  EXPECT_EQ(Intent(COAP_CODE_DELETE).code, API_CODE_DELETED);
  EXPECT_EQ(Intent(COAP_CODE_DELETE).code, API_CODE_DELETED);
  tk::RunFor(50);
  EXPECT_EQ(Requests(), (std::vector<uint32_t>{API_EMERGENCY_START, API_EMERGENCY_CANCEL, API_EMERGENCY_CANCEL}));

  // Already active: the intent is recorded, nothing sent.
  Requests().clear();
  Event(0);
  EXPECT_EQ(Intent(COAP_CODE_PUT).code, API_CODE_CREATED);
  tk::RunFor(50);
  EXPECT_TRUE(Requests().empty());
  Event(2);
  EXPECT_FALSE(api_EmergencyView().intent) << "the end of an emergency clears the intent";
}

TEST_F(DeviceStateTest, EmergencyEventCodes) {
  RadioInfo(API_EMERGENCY_OFFERED);
  const std::string active("\x08\x01\x10\x00\x18\x01", 6);
  const std::string marked("\x08\x01\x10\x01\x18\x01", 6);
  const std::string idle("\x08\x00\x18\x01", 4);
  const std::string expected[] = {active, active, idle, marked, idle, idle,   idle,
                                  idle,   active, idle, idle,   idle, active, idle};
  for (uint32_t code = 0; code < std::size(expected); ++code) {
    SCOPED_TRACE(code);
    Event(2);
    const uint32_t before = api_EmergencyView().announced;
    Event(code);
    EXPECT_EQ(api_EmergencyView().announced, before + 1);
    const Answer a = Get("emergency/v0");
    EXPECT_EQ(a.payload, expected[code]);
  }
}

void UnitText(uint16_t, char* text, uint32_t size) { std::snprintf(text, size, "%s", "4711"); }
uint32_t KindDmr(uint16_t) { return 2; }
uint32_t KindMpt(uint16_t) { return 7; }

TEST_F(DeviceStateTest, Identity) {
  // This radio's configuration gives no addressing kind: an empty answer.
  Answer a = Get("identity/v0");
  EXPECT_EQ(a.code, COAP_CODE_CONTENT);
  EXPECT_EQ(a.payload, "");

  api_IdentityTestReaders(UnitText, KindDmr);
  RadioInfo(API_EMERGENCY_OFFERED, "");
  EXPECT_EQ(Get("identity/v0").payload, PbStr(1, "dmr-unit:4711")) << "no alias: the address alone";
  api_IdentityTestReaders(UnitText, KindMpt);
  RadioInfo(0, std::string(40, 'k'));
  EXPECT_EQ(Get("identity/v0").payload, PbStr(1, "mpt-unit:4711") + PbStr(2, std::string(31, 'k')))
      << "the alias cut to 31 characters, status 255 left out";

  // A report with both flags 0 announces nothing.
  uint32_t announced = api_IdentityView().announced;
  Inject(API_MSG_IDENTITY_REPORT, 52, {{48, 3}}, {{16, "ignored"}});
  EXPECT_EQ(api_IdentityView().announced, announced);
  EXPECT_EQ(std::string(api_IdentityView().alias), std::string(31, 'k'));

  // Code page bytes: 15 two-byte letters and one more fit 31 UTF-8 bytes, 16 do not.
  std::string utf8_15;
  for (int i = 0; i < 15; ++i) utf8_15 += "\xC3\xA9";
  const struct {
    std::string alias;
    uint32_t status;
    std::string field2;
    bool field3;
  } rows[] = {
      {std::string(15, '\xE9') + "a", 4, utf8_15 + "a", true},
      {std::string(16, '\xE9'), 4, "<absent>", true},
      {"Unit7", 5, "Unit7", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.alias);
    announced = api_IdentityView().announced;
    Inject(API_MSG_IDENTITY_REPORT, 52, {{48, r.status}}, {{16, r.alias}}, 6, {}, {{13, 1}});
    EXPECT_EQ(api_IdentityView().announced, announced + 1);
    EXPECT_EQ(api_IdentityView().status, r.status);
    const auto pb = Parse(Get("identity/v0").payload);
    EXPECT_EQ(pb.Str(2), r.field2);
    EXPECT_EQ(pb.Num(3) != ~0ull, r.field3);
  }
}

GpsFix Fix(uint32_t status) {
  GpsFix f = {};
  f.status = status;
  f.latDegrees = 37, f.latMinutes = 48, f.latMinuteFraction = 1234, f.latHemisphere = 2;
  f.lonDegrees = 144, f.lonMinutes = 57, f.lonMinuteFraction = 5000, f.lonHemisphere = 3;
  f.year = 26, f.month = 12, f.day = 15, f.hour = 23, f.minute = 59, f.second = 58;
  f.receivedMs = sys_NowMs() - 2500;
  return f;
}

double Double(const std::string& s) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<uint8_t>(s[static_cast<size_t>(i)]);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

TEST_F(DeviceStateTest, LocationFromTheLatestFix) {
  for (uint32_t status : {GPS_FIX_INVALID, GPS_FIX_NONE}) {
    GpsFix f = Fix(status);
    gps_SetLatestFix(&f);
    const Answer a = Get("location/v0");
    EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE);
    EXPECT_TRUE(Says(a, "No GPS fix")) << a.payload;
  }

  // The degrees bit for bit; without speed/course and altitude flags.
  GpsFix f = Fix(GPS_FIX_VALID);
  gps_SetLatestFix(&f);
  Answer a = Get("location/v0");
  ASSERT_EQ(a.code, COAP_CODE_CONTENT);
  ASSERT_GE(a.payload.size(), 18u);
  EXPECT_EQ(a.payload[0], '\x09');
  EXPECT_EQ(Double(a.payload.substr(1, 8)), -37.802056666666665);
  EXPECT_EQ(a.payload[9], '\x11');
  EXPECT_EQ(Double(a.payload.substr(10, 8)), 144.95833333333331);
  const auto rest = Parse(a.payload.substr(18, 2) + a.payload.substr(a.payload.size() - 17));
  EXPECT_EQ(rest.Num(3), 2u) << "2.5 s old";
  EXPECT_EQ(rest.Num(7), 1u);
  const auto time = Parse(rest.Str(8));
  EXPECT_EQ(time.Num(1), 2026u);
  EXPECT_EQ(time.Num(2), 12u);
  EXPECT_EQ(time.Num(6), 58u);
  EXPECT_EQ(a.payload.size(), 18u + 2 + 17) << "no speed, course or altitude";

  // Every field (the encoding's bound, 94 bytes, is the buffer's size).
  f.hasRmc = f.hasGga = 1;
  f.speedKnots = -1, f.speedTenths = 5, f.courseDegrees = 359, f.courseTenths = 9;
  f.altitudeMetres = -12, f.altitudeTenths = 3;
  f.year = 99;
  gps_SetLatestFix(&f);
  a = Get("location/v0");
  ASSERT_EQ(a.payload.size(), 18u + 2 + 3 * 5 + 2 + 15);
  const auto float_at = [&a](size_t at, char key) {
    EXPECT_EQ(a.payload[at], key);
    float v;
    std::memcpy(&v, a.payload.data() + at + 1, 4);
    return v;
  };
  EXPECT_EQ(float_at(20, '\x25'), -12.3f);
  EXPECT_EQ(float_at(25, '\x2D'), -1.5f);
  EXPECT_EQ(float_at(30, '\x35'), 359.9f);
  EXPECT_EQ(Parse(Parse(a.payload.substr(37)).Str(8)).Num(1), 2099u);

  // The buffer's size is the largest encoding: every field at its longest.
  pb_LocationInfo most = pb_LocationInfo_init_zero;
  most.has_latitude = most.has_longitude = most.has_fixAgeS = most.has_altitudeM = true;
  most.has_speedKnots = most.has_courseDeg = most.has_source = most.has_time = true;
  most.latitude = most.longitude = -1.0;
  most.altitudeM = most.speedKnots = most.courseDeg = -1.0f;
  most.fixAgeS = most.source = 0xFFFFFFFF;
  pb_Time& t = most.time;
  t.has_year = t.has_month = t.has_day = t.has_hour = t.has_minute = t.has_second = t.has_unused = true;
  t.year = -1;
  t.month = t.day = t.hour = t.minute = t.second = t.unused = 0xFFFFFFFF;
  uint8_t buffer[pb_LocationInfo_size];
  pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof buffer);
  ASSERT_TRUE(pb_encode(&stream, &pb_LocationInfo_msg, &most));
  EXPECT_EQ(stream.bytes_written, 94u);
}

TEST_F(DeviceStateTest, LocationReportRequest) {
  Answer a = Call(COAP_CODE_POST, "location/v0");
  EXPECT_EQ(a.code, COAP_CODE_SERVICE_UNAVAILABLE) << "no report sink in this radio yet";
  EXPECT_TRUE(Says(a, "locrep cannot send report")) << a.payload;

  static std::vector<uint32_t> asked;
  asked.clear();
  api_LocationTestReporter([] { return true; }, [](uint32_t triggers) { asked.push_back(triggers); });
  a = Call(COAP_CODE_POST, "location/v0");
  EXPECT_EQ(a.code, API_CODE_CREATED);
  EXPECT_EQ(a.payload, "");
  EXPECT_EQ(asked, (std::vector<uint32_t>{0x400}));
}

}  // namespace device_state_test
