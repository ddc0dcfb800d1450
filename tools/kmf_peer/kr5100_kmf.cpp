// kr5100-kmf: a key management facility on the computer's side of the
// radio's serial IP link (through kr5100-ppp-peer --udp-relay), speaking the
// key management UDP datagrams of the test kit's facility (tk::KmfPeer).
//
//   kr5100-kmf --to HOST:PORT [--key-file PATH|-] COMMAND
//     capabilities                message 1
//     inventory TYPE [START COUNT] message 13: the list type (hex), a 3-byte
//                                 start and a 2-byte count (decimal)
//     hello                       message 12
//     zeroize                     message 33
//     raw HEX                     a whole KMM as given
//     datagram HEX                a whole datagram, its 14-byte header included
//
// The KMMs it builds ask for an immediate response (format 0x80), from the
// facility's RSI 9999999 to the radio's all-ones RSI 0xFFFFFF, in a clear
// datagram. With a key file (one key a line: "ALG KEYID MATERIAL", all hex;
// standard input for "-"; keys never come on the command line) the KMM is
// sealed under the first key: algorithm 0x81 a 4-byte MAC with key fields,
// 0x84 an 8-byte MAC under a MAC key derived from the material. Those MACs
// are the DSP model's reference computations (the fold of the MAC machine,
// the block machine's key stream): they agree with the simulated radio only,
// never with real equipment.
//
// Prints each KMM that comes back, "kmf: message <id> format <ff> from <rsi>
// body <hex>", waiting up to 5 s for the first and 300 ms for more; a
// time-out prints "kmf: error no answer in 5 s" and exits 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "keymgmt/kmm_frame_protect.h"
#include "platform/board/dsp_cipher_model.h"
#include "platform/testkit/kmf_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFacilityRsi = 9999999;
constexpr uint32_t kAllOnes = 0xFFFFFF;
constexpr int kFirstMs = 5000;
constexpr int kMoreMs = 300;

int Fail(const std::string& why) {
  std::printf("kmf: error %s\n", why.c_str());
  std::fflush(stdout);
  return 1;
}

bool ParseHex(const std::string& text, Bytes* out) {
  out->clear();
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ':') digits += c;
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(digits.substr(i, 2).c_str(), "%2x", &v) != 1 || !isxdigit(digits[i]) || !isxdigit(digits[i + 1]))
      return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

std::string Hex(const Bytes& b, size_t from = 0) {
  std::string s;
  char x[3];
  for (size_t i = from; i < b.size(); ++i) {
    std::snprintf(x, sizeof x, "%02x", b[i]);
    s += x;
  }
  return s;
}

// Keys, one a line: "ALG KEYID MATERIAL" in hex; blank lines and # comments skipped.
bool ReadKeys(std::istream& in, std::vector<tk::KmfKey>* keys) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string alg, id, material;
    Bytes a, k, m;
    if (!(fields >> alg >> id >> material) || !ParseHex(alg, &a) || a.size() != 1 || !ParseHex(id, &k) ||
        k.size() != 2 || !ParseHex(material, &m) || m.empty() || m.size() > 32) {
      return false;
    }
    keys->push_back({a[0], static_cast<uint16_t>(k[0] << 8 | k[1]), m});
  }
  return true;
}

// Sets the length field, appends the trailer and the reference MAC.
Bytes Seal(Bytes f, const tk::KmfKey& key) {
  const uint8_t hi = static_cast<uint8_t>(key.keyId >> 8), lo = static_cast<uint8_t>(key.keyId);
  Bytes mac_key = key.material;
  size_t mac_at = 0, mac_length = 4;
  f[3] = static_cast<uint8_t>((f[3] & 0xF3) | (key.algorithm == KMM_ALGORITHM_AES_256 ? 0x08 : 0x0C));
  if (key.algorithm == KMM_ALGORITHM_AES_256) {
    mac_length = 8;
    mac_at = f.size();
    f.insert(f.end(), {8, key.algorithm, hi, lo, 0x40});
    Bytes in(KMM_DERIVE_PREFIX, KMM_DERIVE_PREFIX + sizeof KMM_DERIVE_PREFIX);
    in.insert(in.end(), key.material.begin(), key.material.end());
    in.resize(KMM_DERIVE_BYTES, 0);
    const Bytes turned = board_DspBlockReference(key.algorithm, key.material, in);
    mac_key.assign(turned.begin() + KMM_DERIVE_SKIP, turned.end());
  } else {
    f.insert(f.end(), {key.algorithm, hi, lo});
    mac_at = f.size();
  }
  const size_t length = f.size() - 3 + mac_length;
  f[1] = static_cast<uint8_t>(length >> 8);
  f[2] = static_cast<uint8_t>(length);
  const Bytes mac = board_DspMacReference(mac_key, f);
  f.insert(f.begin() + static_cast<long>(mac_at), mac.begin(), mac.begin() + static_cast<long>(mac_length));
  return f;
}

Bytes Kmm(uint8_t id, const Bytes& body) {
  Bytes f = {id, 0, 0, 0x80, uint8_t(kAllOnes >> 16), uint8_t(kAllOnes >> 8), uint8_t(kAllOnes),
             uint8_t(kFacilityRsi >> 16), uint8_t(kFacilityRsi >> 8), uint8_t(kFacilityRsi)};
  f.insert(f.end(), body.begin(), body.end());
  const size_t length = f.size() - 3;
  f[1] = static_cast<uint8_t>(length >> 8);
  f[2] = static_cast<uint8_t>(length);
  return f;
}

bool ParseNumber(const char* text, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  *out = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && *out <= max;
}

int Usage() {
  std::fprintf(stderr,
               "usage: kr5100-kmf --to HOST:PORT [--key-file PATH|-] capabilities | inventory TYPE [START COUNT] |"
               " hello | zeroize | raw HEX | datagram HEX\n");
  return 2;
}

void PrintKmm(const Bytes& k) {
  if (k.size() < 10) {
    std::printf("kmf: short message %s\n", Hex(k).c_str());
    return;
  }
  static constexpr size_t kNumberBytes[4] = {0, 1, 2, 4};
  const size_t body = 10 + kNumberBytes[(k[3] >> 4) & 3];
  const uint32_t from = uint32_t(k[7]) << 16 | k[8] << 8 | k[9];
  std::printf("kmf: message %u format %02x from %u body %s\n", k[0], k[3], from, Hex(k, body).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string to, key_file;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--to" && i + 1 < argc) {
      to = argv[++i];
    } else if (a == "--key-file" && i + 1 < argc) {
      key_file = argv[++i];
    } else {
      break;
    }
  }
  if (to.empty() || i >= argc) return Usage();
  const std::string command = argv[i++];
  const int left = argc - i;
  Bytes datagram;
  Bytes kmm;
  if (command == "capabilities" && left == 0) {
    kmm = Kmm(1, {});
  } else if (command == "hello" && left == 0) {
    kmm = Kmm(12, {});
  } else if (command == "zeroize" && left == 0) {
    kmm = Kmm(33, {});
  } else if (command == "inventory" && (left == 1 || left == 3)) {
    Bytes type;
    if (!ParseHex(argv[i], &type) || type.size() != 1) return Fail("inventory TYPE is one hex byte");
    Bytes body = type;
    if (left == 3) {
      unsigned long start = 0, count = 0;
      if (!ParseNumber(argv[i + 1], 0xFFFFFF, &start) || !ParseNumber(argv[i + 2], 0xFFFF, &count)) {
        return Fail("inventory START COUNT are decimal (0..16777215, 0..65535)");
      }
      body.insert(body.end(), {uint8_t(start >> 16), uint8_t(start >> 8), uint8_t(start), uint8_t(count >> 8),
                               uint8_t(count)});
    }
    kmm = Kmm(13, body);
  } else if (command == "raw" && left == 1) {
    if (!ParseHex(argv[i], &kmm) || kmm.empty()) return Fail("raw takes the KMM in hex");
  } else if (command == "datagram" && left == 1) {
    if (!ParseHex(argv[i], &datagram) || datagram.empty()) return Fail("datagram takes the datagram in hex");
  } else {
    return Usage();
  }
  std::vector<tk::KmfKey> keys;
  if (!key_file.empty()) {
    bool read = false;
    if (key_file == "-") {
      read = ReadKeys(std::cin, &keys);
    } else {
      std::ifstream in(key_file);
      read = in.good() && ReadKeys(in, &keys);
    }
    if (!read || keys.empty()) return Fail("cannot read keys from " + key_file);
  }
  if (datagram.empty()) {
    if (!keys.empty() && command != "raw") kmm = Seal(kmm, keys.front());
    datagram = tk::KmfPeer::Clear(kmm);
  }

  const size_t colon = to.rfind(':');
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  unsigned long port = 0;
  if (colon == std::string::npos || inet_pton(AF_INET, to.substr(0, colon).c_str(), &peer.sin_addr) != 1 ||
      !ParseNumber(to.c_str() + colon + 1, 65535, &port) || port == 0) {
    return Fail("--to takes A.B.C.D:PORT");
  }
  peer.sin_port = htons(static_cast<uint16_t>(port));
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0 || sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                       sizeof peer) != static_cast<ssize_t>(datagram.size())) {
    return Fail("cannot send to " + to);
  }
  tk::KmfPeer facility;
  for (const tk::KmfKey& k : keys) facility.AddKey(k);
  size_t answers = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, answers == 0 ? kFirstMs : kMoreMs) <= 0) break;
    uint8_t buf[2048];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0) break;
    facility.Take(Bytes(buf, buf + n));
    for (; answers < facility.received().size(); ++answers) PrintKmm(facility.received()[answers].kmm);
    std::fflush(stdout);
  }
  close(fd);
  if (answers == 0) return Fail("no answer in 5 s");
  return 0;
}
