// The GPS receiver as a test peer on one controller of the serial block
// model, written from NMEA 0183 and the UBX frame rules alone.
//
// NMEA: each second of virtual time (RunSeconds) it sends an RMC, a GGA and
// a GSA of its current fix, each "$" body "*" two upper-case hexadecimal
// digits of the XOR of the body, CR LF. On demand it stays silent, sends
// wrong checksums, or puts garbage bytes before each second's sentences.
//
// UBX: Pump reads what the radio wrote, splits it into frames with a
// UbxChecker (which checks each checksum by its own computation) and keeps
// every frame and the bytes outside frames (the power-up 0xFF among them).
// It answers a MON-HW poll (0A 09, no payload) with a MON-HW of 60 or 68
// bytes carrying the chosen antenna status at byte 20, and a CFG-GNSS (06
// 3E) with ACK-ACK (05 01) or ACK-NAK (05 00) naming 06 3E. The MON-HW
// carries noise_per_ms, agc_cnt and jam_ind at payload bytes 16, 18 and 45.
// CFG-NAV5 (06 24): a poll is answered with the 36-byte settings in nav5; a
// 36-byte CFG-NAV5 replaces them.
// Aiding polls (class 0B, payloads little-endian): AID-ALM (0B 30) and
// AID-EPH (0B 31) of satellite n (one payload byte) are answered with the
// 40-byte {u32 n, u32 week, u32 words[8]} or 104-byte {u32 n, u32 HOW,
// u32 words[24]} record of Almanac(n) / Ephemeris(n), or with the 8-byte
// {u32 n, u32 0} for a satellite in no_data; AID-HUI (0B 02, no payload)
// with the 72-byte hui block. stray_satellite, when set, replaces the
// satellite number in the answers.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/testkit/serial_peers.h"

namespace tk {

class GpsPeer {
 public:
  struct Fix {
    std::string talker = "GP";      // "GP", "GN", "GL"
    std::string time = "123519";    // hhmmss
    char status = 'A';              // RMC A (valid) or V
    std::string latitude = "4807.038";
    char ns = 'N';
    std::string longitude = "01131.000";
    char ew = 'E';
    std::string speed = "022.4";    // knots
    std::string course = "084.4";   // degrees true
    std::string date = "230394";    // ddmmyy
    int quality = 1;                // GGA fix quality
    std::string hdop = "0.9";
    std::string altitude = "545.4";
  };

  explicit GpsPeer(uint32_t controller) : controller_(controller), checker_(controller) {}

  // "$" body "*" checksum CR LF; bad flips the checksum.
  static std::string Sentence(const std::string& body, bool bad = false);
  static std::string Rmc(const Fix& f, bool bad = false);
  static std::string Gga(const Fix& f, bool bad = false);
  static std::string Gsa(const Fix& f, bool bad = false);
  // A UBX frame with its checksum (bad: CK_B off by one).
  static Bytes Ubx(uint8_t cls, uint8_t id, const Bytes& payload, bool bad = false);

  void Send(const std::string& text);
  void Send(const Bytes& bytes);
  // Per second: Pump, the garbage and the three sentences (unless silent),
  // then one second of virtual time.
  void RunSeconds(uint32_t seconds);
  // Reads what the radio wrote and answers polls as set up.
  void Pump();

  const std::vector<UbxChecker::Frame>& frames() const { return frames_; }
  // The frames of one class and id so far.
  std::vector<UbxChecker::Frame> FramesOf(uint8_t cls, uint8_t id) const;
  // Bytes the radio wrote outside frames.
  const Bytes& loose_bytes() const { return checker_.garbage_bytes(); }
  void ClearFrames() { frames_.clear(); }

  Fix fix;
  bool silent = false;
  bool bad_checksums = false;
  std::string garbage;           // sent before each second's sentences
  uint8_t antenna_status = 2;    // MON-HW byte 20
  uint16_t mon_hw_length = 60;   // 60 or 68
  uint16_t noise_per_ms = 0;
  uint16_t agc_cnt = 0;
  uint8_t jam_ind = 0;
  // CFG-NAV5: mask 0xFFFF, dynModel 0, fixMode 3, pDop 250, tDop 250, pAcc 100, tAcc 300.
  Bytes nav5 = {0xFF, 0xFF, 0x00, 0x03, 0, 0, 0, 0, 0x10, 0x27, 0, 0, 0x05, 0x00, 0xFA, 0x00, 0xFA, 0x00,
                0x64, 0x00, 0x2C, 0x01, 0x00, 0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool ack_gnss = true;          // ACK-ACK, else ACK-NAK
  bool answer = true;            // answer polls at all

  // Aiding data: words derived from the satellite number and data_seed.
  static Bytes Almanac(uint32_t satellite, uint32_t seed = 0);
  static Bytes Ephemeris(uint32_t satellite, uint32_t seed = 0);
  std::set<uint32_t> no_data;                 // satellites answered without data
  std::optional<uint32_t> stray_satellite;   // the number every answer carries
  uint32_t data_seed = 0;
  Bytes hui = DefaultHui();
  static Bytes DefaultHui();

 private:
  uint32_t controller_;
  UbxChecker checker_;
  std::vector<UbxChecker::Frame> frames_;
};

}  // namespace tk
