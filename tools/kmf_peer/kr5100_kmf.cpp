// kr5100-kmf: a key management facility on the computer's side of the
// radio's serial IP link (through kr5100-ppp-peer --udp-relay), speaking the
// key management UDP datagrams of the test kit's facility (tk::KmfPeer).
//
//   kr5100-kmf --to HOST:PORT [--key-file PATH|-] [--mac none]
//              [--encipher ALG KEYID] [--storage N] COMMAND
//     capabilities                message 1
//     inventory TYPE [START COUNT] message 13: the list type (hex), a 3-byte
//                                 start and a 2-byte count (decimal; without
//                                 them 0 and 255)
//     hello                       message 12
//     zeroize                     message 33
//     delete ALG KEYID            message 8: delete the key ALG KEYID (hex)
//     rekey ALG KEYID             message 30: key ALG KEYID of the key file
//                                 into keyset 1 at storage N (hex, 1 to FFF;
//                                 default the key id, or 1 when it is 0 or
//                                 above FFF), wrapped under the file's kek
//                                 (AES key wrap or DES-OFB, as kr5100-kfd)
//     raw HEX                     a whole KMM as given
//     datagram HEX                a whole datagram, its 14-byte header included
//
// The KMMs it builds ask for an immediate response (format 0x80), from the
// facility's RSI 9999999 to the radio's all-ones RSI 0xFFFFFF. Keys come from
// the key file (standard input for "-"), never from the command line: one a
// line, "ALG KEYID MATERIAL" in hex, and one "kek ALG KEYID MATERIAL" line
// for rekey's key-encryption key (never a sealing key); blank lines and #
// comments skipped. With a key file the KMM (not raw) is sealed under the
// first key line with the standard key management MAC: algorithm 0x81 a
// 4-byte DES MAC with key fields, 0x84 an 8-byte AES-256 MAC under the MAC
// key derived from the key (RFC 3394 wrap); --mac none sends it unsealed.
// --encipher ALG KEYID enciphers the datagram under that key of the file
// (the P25 key stream, AES-256 or DES in OFB mode) with a fresh MI from the
// host's random source; answers under a key of the file are deciphered.
//
// Prints each KMM that comes back, "kmf: message <id> format <ff> from <rsi>
// body <hex>", waiting up to 5 s for the first and 300 ms for more; a
// time-out prints "kmf: error no answer in 5 s" and exits 1. Key bytes are
// never printed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/random.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testkit/kfd_peer.h"
#include "platform/testkit/kmf_peer.h"
#include "platform/testkit/p25_crypto.h"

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

struct KeyFile {
  std::vector<tk::KmfKey> keys;
  std::vector<tk::KmfKey> keks;
  ~KeyFile() {
    for (tk::KmfKey& k : keys) std::fill(k.material.begin(), k.material.end(), 0);
    for (tk::KmfKey& k : keks) std::fill(k.material.begin(), k.material.end(), 0);
  }
};

// Keys, one a line: "ALG KEYID MATERIAL" or "kek ALG KEYID MATERIAL" in hex;
// blank lines and # comments skipped.
bool ReadKeys(std::istream& in, KeyFile* file) {
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first[0] == '#') continue;
    std::string lower = first;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool kek = lower == "kek";
    std::string alg = kek ? "" : first, id, material;
    if (kek && !(fields >> alg)) return false;
    Bytes a, k, m;
    if (!(fields >> id >> material) || !ParseHex(alg, &a) || a.size() != 1 || !ParseHex(id, &k) || k.size() != 2 ||
        !ParseHex(material, &m) || m.empty() || m.size() > 32) {
      return false;
    }
    (kek ? file->keks : file->keys).push_back({a[0], static_cast<uint16_t>(k[0] << 8 | k[1]), m});
    std::fill(m.begin(), m.end(), 0);
  }
  return true;
}

const tk::KmfKey* FindKey(const KeyFile& file, const Bytes& alg, const Bytes& id) {
  for (const tk::KmfKey& k : file.keys)
    if (alg.size() == 1 && id.size() == 2 && k.algorithm == alg[0] && k.keyId == (id[0] << 8 | id[1])) return &k;
  return nullptr;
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
               "usage: kr5100-kmf --to HOST:PORT [--key-file PATH|-] [--mac none] [--encipher ALG KEYID]"
               " [--storage N] capabilities | inventory TYPE [START COUNT] | hello | zeroize | delete ALG KEYID |"
               " rekey ALG KEYID | raw HEX | datagram HEX\n");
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
  bool seal = true;
  Bytes encipher_alg, encipher_id;
  unsigned long storage = 0;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--to" && i + 1 < argc) {
      to = argv[++i];
    } else if (a == "--key-file" && i + 1 < argc) {
      key_file = argv[++i];
    } else if (a == "--mac" && i + 1 < argc) {
      if (std::string(argv[++i]) != "none") return Fail("--mac takes none");
      seal = false;
    } else if (a == "--encipher" && i + 2 < argc) {
      if (!ParseHex(argv[i + 1], &encipher_alg) || encipher_alg.size() != 1 || !ParseHex(argv[i + 2], &encipher_id) ||
          encipher_id.size() != 2) {
        return Fail("--encipher takes ALG (one hex byte) and KEYID (two)");
      }
      i += 2;
    } else if (a == "--storage" && i + 1 < argc) {
      char* end = nullptr;
      storage = std::strtoul(argv[++i], &end, 16);
      if (end == argv[i] || *end != '\0' || storage == 0 || storage > 0xFFF) return Fail("--storage takes 1 to FFF in hex");
    } else {
      break;
    }
  }
  if (to.empty() || i >= argc) return Usage();
  const std::string command = argv[i++];
  const int left = argc - i;
  KeyFile file;
  if (!key_file.empty()) {
    bool read = false;
    if (key_file == "-") {
      read = ReadKeys(std::cin, &file);
    } else {
      std::ifstream in(key_file);
      read = in.good() && ReadKeys(in, &file);
    }
    if (!read || file.keys.empty()) return Fail("cannot read keys from " + key_file);
    if (file.keks.size() > 1) return Fail("more than one kek in " + key_file);
  }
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
    unsigned long start = 0, count = 255;
    if (left == 3 && (!ParseNumber(argv[i + 1], 0xFFFFFF, &start) || !ParseNumber(argv[i + 2], 0xFFFF, &count))) {
      return Fail("inventory START COUNT are decimal (0..16777215, 0..65535)");
    }
    body.insert(body.end(), {uint8_t(start >> 16), uint8_t(start >> 8), uint8_t(start), uint8_t(count >> 8),
                             uint8_t(count)});
    kmm = Kmm(13, body);
  } else if (command == "delete" && left == 2) {
    Bytes alg, id;
    if (!ParseHex(argv[i], &alg) || alg.size() != 1 || !ParseHex(argv[i + 1], &id) || id.size() != 2) {
      return Fail("delete takes ALG (one hex byte) and KEYID (two)");
    }
    kmm = Kmm(8, {1, alg[0], id[0], id[1]});
  } else if (command == "rekey" && left == 2) {
    Bytes alg, id;
    if (!ParseHex(argv[i], &alg) || alg.size() != 1 || !ParseHex(argv[i + 1], &id) || id.size() != 2) {
      return Fail("rekey takes ALG (one hex byte) and KEYID (two)");
    }
    const tk::KmfKey* key = FindKey(file, alg, id);
    if (key == nullptr) return Fail("no key " + std::string(argv[i]) + " " + argv[i + 1] + " in the key file");
    if (file.keks.empty()) return Fail("no kek line in the key file");
    const tk::KmfKey& kek = file.keks.front();
    tk::KfdKey load{key->algorithm, key->keyId, key->material};
    tk::KfdKey wrap{kek.algorithm, kek.keyId, kek.material};
    if (storage == 0) storage = key->keyId != 0 && key->keyId <= 0xFFF ? key->keyId : 1;
    Bytes body;
    const bool built = tk::KfdPeer::KeysetLoadBody(load, 1, static_cast<uint16_t>(storage), false, &wrap, &body);
    for (tk::KfdKey* k : {&load, &wrap}) std::fill(k->material.begin(), k->material.end(), 0);
    if (!built) return Fail("cannot wrap the key under the kek");
    kmm = Kmm(30, body);
    std::fill(body.begin(), body.end(), 0);
  } else if (command == "raw" && left == 1) {
    if (!ParseHex(argv[i], &kmm) || kmm.empty()) return Fail("raw takes the KMM in hex");
  } else if (command == "datagram" && left == 1) {
    if (!ParseHex(argv[i], &datagram) || datagram.empty()) return Fail("datagram takes the datagram in hex");
  } else {
    return Usage();
  }
  if (datagram.empty()) {
    if (!file.keys.empty() && seal && command != "raw") {
      const tk::KmfKey& k = file.keys.front();
      Bytes sealed;
      if (!tk::p25::Seal(kmm, 0, k.algorithm, k.keyId, k.material, &sealed)) {
        return Fail("cannot seal under the first key of the key file");
      }
      kmm = sealed;
    }
    if (encipher_alg.empty()) {
      datagram = tk::KmfPeer::Clear(kmm);
    } else {
      const tk::KmfKey* k = FindKey(file, encipher_alg, encipher_id);
      if (k == nullptr) return Fail("no key " + Hex(encipher_alg) + " " + Hex(encipher_id) + " in the key file");
      uint8_t mi[8];
      if (getrandom(mi, sizeof mi, 0) != static_cast<ssize_t>(sizeof mi)) return Fail("no random MI");
      datagram = tk::KmfPeer::Keyed(*k, mi, kmm);
      if (datagram.size() != 14 + kmm.size()) return Fail("cannot encipher under that key");
    }
    std::fill(kmm.begin(), kmm.end(), 0);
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
  for (const tk::KmfKey& k : file.keys) facility.AddKey(k);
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
