#include "platform/testkit/gps_peer.h"

#include <algorithm>
#include <cstdio>

#include "platform/board/serial_block.h"
#include "platform/testkit/machine.h"

namespace tk {

std::string GpsPeer::Sentence(const std::string& body, bool bad) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  if (bad) sum ^= 0x5A;
  char tail[6];
  snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

std::string GpsPeer::Rmc(const Fix& f, bool bad) {
  return Sentence(f.talker + "RMC," + f.time + "," + f.status + "," + f.latitude + "," + f.ns + "," + f.longitude +
                      "," + f.ew + "," + f.speed + "," + f.course + "," + f.date + ",003.1,W",
                  bad);
}

std::string GpsPeer::Gga(const Fix& f, bool bad) {
  return Sentence(f.talker + "GGA," + f.time + "," + f.latitude + "," + f.ns + "," + f.longitude + "," + f.ew + "," +
                      std::to_string(f.quality) + ",08," + f.hdop + "," + f.altitude + ",M,46.9,M,,",
                  bad);
}

std::string GpsPeer::Gsa(const Fix& f, bool bad) {
  return Sentence(f.talker + "GSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1", bad);
}

Bytes GpsPeer::Ubx(uint8_t cls, uint8_t id, const Bytes& payload, bool bad) {
  Bytes f(6 + payload.size());
  f[0] = 0xB5;
  f[1] = 0x62;
  f[2] = cls;
  f[3] = id;
  f[4] = static_cast<uint8_t>(payload.size() & 0xFF);
  f[5] = static_cast<uint8_t>(payload.size() >> 8);
  std::copy(payload.begin(), payload.end(), f.begin() + 6);
  uint8_t a = 0, b = 0;
  for (size_t i = 2; i < f.size(); i++) {
    a = static_cast<uint8_t>(a + f[i]);
    b = static_cast<uint8_t>(b + a);
  }
  f.push_back(a);
  f.push_back(static_cast<uint8_t>(bad ? b + 1 : b));
  return f;
}

void GpsPeer::Send(const std::string& text) {
  board_SerialFeed(controller_, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void GpsPeer::Send(const Bytes& bytes) { board_SerialFeed(controller_, bytes.data(), bytes.size()); }

void GpsPeer::RunSeconds(uint32_t seconds) {
  for (uint32_t s = 0; s < seconds; s++) {
    Pump();
    if (!silent) Send(garbage + Rmc(fix, bad_checksums) + Gga(fix, bad_checksums) + Gsa(fix, bad_checksums));
    (void)RunFor(1000);
  }
  Pump();
}

void GpsPeer::Pump() {
  for (const UbxChecker::Frame& f : checker_.Take()) {
    frames_.push_back(f);
    if (!answer || !f.checksum_ok) continue;
    if (f.cls == 0x0A && f.id == 0x09 && f.payload.empty()) {
      Bytes hw(mon_hw_length, 0);
      if (hw.size() > 20) hw[20] = antenna_status;
      hw[16] = static_cast<uint8_t>(noise_per_ms);
      hw[17] = static_cast<uint8_t>(noise_per_ms >> 8);
      hw[18] = static_cast<uint8_t>(agc_cnt);
      hw[19] = static_cast<uint8_t>(agc_cnt >> 8);
      hw[45] = jam_ind;
      Send(Ubx(0x0A, 0x09, hw));
    } else if (f.cls == 0x06 && f.id == 0x24 && f.payload.empty()) {
      Send(Ubx(0x06, 0x24, nav5));
    } else if (f.cls == 0x06 && f.id == 0x24 && f.payload.size() == nav5.size()) {
      nav5 = f.payload;
    } else if (f.cls == 0x06 && f.id == 0x3E) {
      Send(Ubx(0x05, ack_gnss ? 0x01 : 0x00, {0x06, 0x3E}));
    } else if (f.cls == 0x0B && (f.id == 0x30 || f.id == 0x31) && f.payload.size() == 1) {
      const uint32_t sv = f.payload[0];
      Bytes p;
      if (no_data.count(sv) != 0) {
        p = Bytes(8, 0);
        p[0] = static_cast<uint8_t>(sv);
      } else {
        p = f.id == 0x30 ? Almanac(sv, data_seed) : Ephemeris(sv, data_seed);
      }
      if (stray_satellite) {
        for (int i = 0; i < 4; i++) p[static_cast<size_t>(i)] = static_cast<uint8_t>(*stray_satellite >> (8 * i));
      }
      Send(Ubx(0x0B, f.id, p));
    } else if (f.cls == 0x0B && f.id == 0x02 && f.payload.empty()) {
      Send(Ubx(0x0B, 0x02, hui));
    }
  }
}

namespace {
Bytes LeWords(std::initializer_list<uint32_t> head, uint32_t satellite, uint32_t seed, uint32_t count) {
  Bytes b;
  auto put = [&b](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t v : head) put(v);
  for (uint32_t i = 0; i < count; i++) put(satellite << 24 | seed << 8 | i);
  return b;
}
}  // namespace

Bytes GpsPeer::Almanac(uint32_t satellite, uint32_t seed) {
  return LeWords({satellite, 2000 + satellite + seed}, satellite, seed, 8);
}

Bytes GpsPeer::Ephemeris(uint32_t satellite, uint32_t seed) {
  return LeWords({satellite, 0x10000 + satellite + seed}, satellite, seed, 24);
}

Bytes GpsPeer::DefaultHui() {
  Bytes b(72);
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(0xA0 + i);
  return b;
}

std::vector<UbxChecker::Frame> GpsPeer::FramesOf(uint8_t cls, uint8_t id) const {
  std::vector<UbxChecker::Frame> out;
  for (const UbxChecker::Frame& f : frames_)
    if (f.cls == cls && f.id == id) out.push_back(f);
  return out;
}

}  // namespace tk
