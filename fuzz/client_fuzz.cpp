// Fuzz target of the host's programming client against a hostile radio: the
// input is everything the radio sends back, handed to the client in small
// pieces whatever it asked; the stream then closes. The client must refuse
// what does not parse and bound what it accepts; a crash, a read out of
// bounds or unbounded memory (libFuzzer's limits) is a finding.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_kit.h"
#include "fuzz/fuzz_targets.h"
#include "tools/prog_client/prog_client.h"

namespace {

class HostileRadio : public kr_prog::Transport {
 public:
  HostileRadio(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Send(const uint8_t*, size_t) override { return true; }
  long Receive(uint8_t* out, size_t max, uint32_t) override {
    if (at_ == size_) return -1;
    const size_t n = std::min({max, size_ - at_, size_t{61}});
    memcpy(out, data_ + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

// Input: byte 0 picks what the client does (bit 7: text commands instead of
// binary); the rest is the radio's side of the line.
//   0 connect, read the information items
//   1 connect, export instance 1 (directories, every table, checks)
//   2 load an image file (the rest is the file)
//   3 connect, write a one-table image and commit
int kr_FuzzProgClient(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t op = data[0] & 0x7F;
  HostileRadio radio(data + 1, size - 1);
  kr_prog::ClientOptions options;
  options.binary = (data[0] & 0x80) == 0;
  kr_prog::Client client(radio, options);
  client.SetKey(fz::kLoginKey);
  switch (op % 4) {
    case 0: {
      std::vector<std::vector<uint8_t>> items;
      if (client.Connect().ok()) (void)client.ReadInfo(&items);
      break;
    }
    case 1: {
      kr_prog::Image image;
      if (client.Connect().ok()) (void)client.ReadImage(1, &image);
      break;
    }
    case 2: {
      kr_prog::Image image;
      std::string error;
      if (kr_prog::LoadImage(std::vector<uint8_t>(data + 1, data + size), &image, &error)) {
        (void)kr_prog::CheckImage(image, &error);
      }
      break;
    }
    default: {
      kr_prog::Image image;
      image.instance = 3;
      image.sections.push_back({1, kr_prog::EncodeTableDirectory({{3, 8, 1, 1, 1}})});
      image.sections.push_back({2, kr_prog::EncodeFieldDirectory({{3, 0, 8, 0, 1, 1}})});
      image.sections.push_back({3, {0x5A}});
      if (client.Connect().ok()) (void)client.WriteImage(image, true);
      break;
    }
  }
  return 0;
}
