// kr5100-kfd: a key-fill device on one of the simulator's serial ports (a
// TCP connection to the port a radio in keyloading mode gives the key-fill
// link), speaking the test kit's key-fill protocol (tk::KfdPeer).
//
//   kr5100-kfd --port HOST:PORT --key-file PATH|- [--storage N] load ALG KEYID
//
// Keys come from the key file (standard input for "-"), never from the
// command line: one a line, "ALG KEYID MATERIAL" in hex (a leading 0x
// allowed), blank lines and # comments skipped; a line starting with the
// word "kek" names a key-encryption key. The session: the prompt (waited
// for up to 1 s), 'H', the ready request (C0), then, when the file holds a key-encryption
// key, its load in the clear (keyset 0xFF, storage 0xF001), then the load
// of key ALG KEYID into keyset 1 at storage N (hex, 1 to FFF; default 1;
// message 30), wrapped under the
// key-encryption key when there is one (AES key wrap or DES-OFB), in the
// clear otherwise; then the disconnect (92). The KMMs go from RSI 9999999 to
// the radio's all-ones RSI.
//
// Prints each KMM that comes back, "kfd: message <id> body <hex>" (key ids,
// never key bytes: the acknowledgements carry none), and an error text of
// the radio as "kfd: error E<nn>" (exit 1). Waits up to 5 s for each answer;
// a time-out prints "kfd: error no answer in 5 s" and exits 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testkit/kfd_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFacilityRsi = 9999999;
constexpr uint32_t kAllOnes = 0xFFFFFF;
constexpr int kAnswerMs = 5000;
constexpr int kPromptMs = 1000;
constexpr uint8_t kKeyset = 1;
constexpr uint16_t kStorageDefault = 1;
constexpr uint16_t kKekStorage = 0xF001;

int Fail(const std::string& why) {
  std::printf("kfd: error %s\n", why.c_str());
  std::fflush(stdout);
  return 1;
}

int Usage() {
  std::fprintf(stderr, "usage: kr5100-kfd --port HOST:PORT --key-file PATH|- [--storage N] load ALG KEYID\n");
  return 2;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ParseHexNumber(const std::string& text, unsigned long max, unsigned long* out) {
  std::string digits = text;
  if (digits.size() > 2 && (digits.compare(0, 2, "0x") == 0 || digits.compare(0, 2, "0X") == 0))
    digits = digits.substr(2);
  if (digits.empty() || digits.size() > 8) return false;
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  *out = std::strtoul(digits.c_str(), nullptr, 16);
  return *out <= max;
}

bool ParseHexBytes(const std::string& text, Bytes* out) {
  out->clear();
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned long v = 0;
    if (!ParseHexNumber(text.substr(i, 2), 0xFF, &v)) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

struct KeyFile {
  std::vector<tk::KfdKey> keys;
  std::vector<tk::KfdKey> keks;
};

bool ReadKeys(std::istream& in, KeyFile* file) {
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first[0] == '#') continue;
    const bool kek = Lower(first) == "kek";
    std::string alg = kek ? "" : first, id, material;
    if (kek && !(fields >> alg)) return false;
    unsigned long a = 0, k = 0;
    Bytes m;
    if (!(fields >> id >> material) || !ParseHexNumber(alg, 0xFF, &a) || !ParseHexNumber(id, 0xFFFF, &k) ||
        !ParseHexBytes(material, &m) || m.empty() || m.size() > 32) {
      return false;
    }
    (kek ? file->keks : file->keys).push_back({static_cast<uint8_t>(a), static_cast<uint16_t>(k), m});
  }
  return true;
}

class Link {
 public:
  explicit Link(int fd) : fd_(fd), peer_([fd](const std::string& s) { (void)!write(fd, s.data(), s.size()); }) {}
  tk::KfdPeer& peer() { return peer_; }
  // Waits for the next reply; false on a time-out or a closed connection.
  bool Next(tk::KfdReply* out, int ms = kAnswerMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (taken_ == peer_.replies().size()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[1024];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      peer_.Take(std::string(buf, static_cast<size_t>(n)));
    }
    *out = peer_.replies()[taken_++];
    return true;
  }

 private:
  int fd_;
  tk::KfdPeer peer_;
  size_t taken_ = 0;
};

void PrintKmm(const Bytes& k) {
  if (k.size() < 10) {
    std::printf("kfd: short message %s\n", Lower(tk::KfdPeer::Hex(k)).c_str());
    return;
  }
  static constexpr size_t kNumberBytes[4] = {0, 1, 2, 4};
  const size_t body = 10 + kNumberBytes[(k[3] >> 4) & 3];
  const Bytes rest(k.begin() + static_cast<long>(std::min(body, k.size())), k.end());
  std::printf("kfd: message %u body %s\n", k[0], Lower(tk::KfdPeer::Hex(rest)).c_str());
}

// Sends one frame and takes its reply frame; prints an error and returns
// false when something else comes.
bool Exchange(Link* link, const Bytes& frame, tk::KfdReply* reply) {
  link->peer().SendFrame(frame);
  for (;;) {
    if (!link->Next(reply)) {
      Fail("no answer in 5 s");
      return false;
    }
    if (reply->kind == tk::KfdReply::kFrame) return true;
    if (reply->kind == tk::KfdReply::kError) {
      char text[8];
      std::snprintf(text, sizeof text, "E%02d", reply->error);
      Fail(text);
      return false;
    }
  }
}

int Connect(const std::string& to) {
  const size_t colon = to.rfind(':');
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  char* end = nullptr;
  const unsigned long port = colon == std::string::npos ? 0 : std::strtoul(to.c_str() + colon + 1, &end, 10);
  if (colon == std::string::npos || inet_pton(AF_INET, to.substr(0, colon).c_str(), &addr.sin_addr) != 1 ||
      end == nullptr || *end != '\0' || port == 0 || port > 65535) {
    return -2;
  }
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int Run(Link* link, const tk::KfdKey& key, const tk::KfdKey* kek, uint16_t storage) {
  tk::KfdReply r;
  // The prompt comes once per session, 750 ms after the radio gave the port
  // to the link: a device that comes later (or after an earlier device's
  // disconnect) hears none and goes on after a second.
  (void)link->Next(&r, kPromptMs);
  link->peer().Hello();
  do {
    if (!link->Next(&r)) return Fail("no answer to H");
  } while (r.kind == tk::KfdReply::kPrompt);
  if (r.kind != tk::KfdReply::kHello) return Fail("no answer to H");
  if (!Exchange(link, {0xC0}, &r)) return 1;
  std::vector<Bytes> kmms;
  Bytes body;
  if (kek != nullptr) {
    if (!tk::KfdPeer::KeysetLoadBody(*kek, 0, kKekStorage, true, nullptr, &body)) return Fail("cannot load the kek");
    kmms.push_back(tk::KfdPeer::Kmm(30, kAllOnes, kFacilityRsi, body));
  }
  if (!tk::KfdPeer::KeysetLoadBody(key, kKeyset, storage, false, kek, &body)) {
    return Fail("cannot wrap the key under the kek");
  }
  kmms.push_back(tk::KfdPeer::Kmm(30, kAllOnes, kFacilityRsi, body));
  for (Bytes& kmm : kmms) {
    if (!Exchange(link, tk::KfdPeer::KmmFrame(kmm, kAllOnes), &r)) return 1;
    std::fill(kmm.begin(), kmm.end(), 0);
    Bytes answer;
    if (!tk::KfdPeer::KmmOf(r.frame, &answer)) return Fail("a reply frame without a KMM");
    PrintKmm(answer);
    std::fflush(stdout);
  }
  if (!Exchange(link, {0x92}, &r)) return 1;
  if (!r.ended || r.frame != Bytes{0x90}) return Fail("the disconnect not acknowledged");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string to, key_file;
  unsigned long storage = kStorageDefault;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      to = argv[++i];
    } else if (a == "--key-file" && i + 1 < argc) {
      key_file = argv[++i];
    } else if (a == "--storage" && i + 1 < argc) {
      if (!ParseHexNumber(argv[++i], 0xFFF, &storage) || storage == 0) return Fail("--storage takes 1 to FFF in hex");
    } else {
      break;
    }
  }
  if (to.empty() || key_file.empty() || argc - i != 3 || std::string(argv[i]) != "load") return Usage();
  unsigned long alg = 0, id = 0;
  if (!ParseHexNumber(argv[i + 1], 0xFF, &alg) || !ParseHexNumber(argv[i + 2], 0xFFFF, &id)) {
    return Fail("load takes ALG and KEYID in hex");
  }
  KeyFile file;
  bool read = false;
  if (key_file == "-") {
    read = ReadKeys(std::cin, &file);
  } else {
    std::ifstream in(key_file);
    read = in.good() && ReadKeys(in, &file);
  }
  if (!read) return Fail("cannot read keys from " + key_file);
  if (file.keks.size() > 1) return Fail("more than one kek in " + key_file);
  const tk::KfdKey* key = nullptr;
  for (const tk::KfdKey& k : file.keys)
    if (k.algorithm == alg && k.keyId == id) key = &k;
  if (key == nullptr) return Fail("no key " + std::string(argv[i + 1]) + " " + argv[i + 2] + " in " + key_file);

  const int fd = Connect(to);
  if (fd == -2) return Fail("--port takes A.B.C.D:PORT");
  if (fd < 0) return Fail("cannot connect to " + to);
  Link link(fd);
  const int rc = Run(&link, *key, file.keks.empty() ? nullptr : &file.keks.front(), static_cast<uint16_t>(storage));
  close(fd);
  for (tk::KfdKey& k : file.keys) std::fill(k.material.begin(), k.material.end(), 0);
  for (tk::KfdKey& k : file.keks) std::fill(k.material.begin(), k.material.end(), 0);
  return rc;
}
