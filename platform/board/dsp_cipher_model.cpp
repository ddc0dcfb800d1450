#include "platform/board/dsp_cipher_model.h"

#include <array>
#include <cstring>
#include <map>

#include <openssl/evp.h>

namespace {

constexpr uint32_t kSlots = 6;
constexpr uint32_t kKeyMax = 32;
constexpr uint16_t kAes128 = 0x84;
constexpr uint32_t kAesKeyBytes = 16;

struct Slot {
  std::vector<uint8_t> key;
  uint8_t mi[8] = {};
  uint16_t algorithm = 0;
  uint16_t key_id = 0;
  uint32_t position = 0;
  std::array<uint8_t, 32> fold{};
};

struct Engine {
  Slot slots[kSlots];
  std::map<uint16_t, uint16_t> status;
  std::map<uint16_t, bool> silent;
  std::vector<uint8_t> cipher_key;              // of the last 115
  uint16_t data_length = 0;                     // of the last 115
  std::vector<std::array<uint8_t, 16>> blocks;  // the data blocks of 116
  std::vector<uint8_t> block_sizes;
  uint32_t counter = 0;         // random data
  std::vector<uint8_t> digest;  // of the 121 blocks
  std::map<uint16_t, std::vector<uint8_t>> last_load;  // the last 108 block of each id
};

Engine& E() {
  static Engine e;
  return e;
}

uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
  return d.size() >= at + 2 ? static_cast<uint16_t>(d[at] << 8 | d[at + 1]) : 0;
}

void Put16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}

uint16_t StatusOf(uint16_t id) {
  const auto it = E().status.find(id);
  return it == E().status.end() ? 0 : it->second;
}

// Key bytes one per word (low byte) from offset, count words.
std::vector<uint8_t> KeyWords(const std::vector<uint8_t>& d, size_t at, uint32_t count) {
  std::vector<uint8_t> key;
  if (count > kKeyMax) count = kKeyMax;
  for (uint32_t i = 0; i < count && at + 2 * i + 1 < d.size(); ++i) key.push_back(d[at + 2 * i + 1]);
  return key;
}

std::vector<uint8_t> SlotStream(Slot* s, uint32_t n) {
  std::vector<uint8_t> ks = board_DspKeyStream(s->key, s->mi, s->position, n);
  s->position += n;
  return ks;
}

// AES-128 in ECB mode over whole 16-byte blocks; false when libcrypto fails.
bool Aes128Ecb(const std::vector<uint8_t>& key, const uint8_t* in, uint32_t n, uint8_t* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return false;
  int len = 0;
  const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  EVP_EncryptUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1 && len == static_cast<int>(n);
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

std::vector<DspCipherAnswer> One(uint16_t id, std::vector<uint8_t> payload) {
  if (E().silent[id]) return {};
  return {DspCipherAnswer{id, std::move(payload)}};
}

// 110 with an AES-128 key in slot 3: {status, n, the n bytes enciphered}; a
// length that is not whole blocks answers DSP_CIPHER_STATUS_LENGTH and no data.
std::vector<DspCipherAnswer> AesBlocks(const Slot& s, const std::vector<uint8_t>& d) {
  uint16_t n = Be16(d, 0);
  if (n > 40) n = 40;
  uint8_t in[40] = {};
  uint8_t out[40] = {};
  for (uint32_t i = 0; i < n && 2 + i < d.size(); ++i) in[i] = d[2 + i];
  uint16_t status = StatusOf(33);
  if (status == 0 && n % 16 != 0) status = DSP_CIPHER_STATUS_LENGTH;
  if (status == 0 && !Aes128Ecb(s.key, in, n, out)) status = DSP_CIPHER_STATUS_ENGINE;
  std::vector<uint8_t> p;
  Put16(&p, status);
  Put16(&p, status == 0 ? n : 0);
  for (uint32_t i = 0; i < 40; ++i) p.push_back(status == 0 && i < n ? out[i] : 0);
  return One(33, p);
}

}  // namespace

std::vector<uint8_t> board_DspKeyStream(const std::vector<uint8_t>& key, const uint8_t (&mi)[8], uint32_t position,
                                        uint32_t n) {
  // FNV-1a over the key and the 8 bytes, then one mixing step per position.
  uint32_t seed = 2166136261u;
  for (uint8_t b : key) seed = (seed ^ b) * 16777619u;
  for (uint8_t b : mi) seed = (seed ^ b) * 16777619u;
  std::vector<uint8_t> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t x = seed ^ ((position + i) * 0x9E3779B1u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    out[i] = static_cast<uint8_t>(x >> 8);
  }
  return out;
}

void board_DspCipherReset() { E() = Engine{}; }

bool board_DspKeyLoadEquals(const std::vector<uint8_t>& expected) {
  const auto it = E().last_load.find(Be16(expected, 0));
  return expected.size() >= 2 && it != E().last_load.end() && it->second == expected;
}
void board_DspCipherStatus(uint16_t id, uint16_t status) { E().status[id] = status; }
void board_DspCipherSilent(uint16_t id, bool on) { E().silent[id] = on; }

void board_DspCipherKeyRange(uint16_t opcode, uint32_t* first, uint32_t* end) {
  // Message: 8-byte command head, then the item's u16 length and its data.
  constexpr uint32_t kData = 10;
  *first = *end = 0;
  if (opcode == 108) *first = kData + 16, *end = kData + 80;
  if (opcode == 115) *first = kData + 12, *end = kData + 76;
  if (opcode == 129) *first = kData + 10, *end = kData + 74;
}

void board_DspCipherRedact(DspLoggedCommand* c) {
  uint32_t first = 0, end = 0;
  board_DspCipherKeyRange(c->opcode, &first, &end);
  if (first == end || c->items.empty()) return;
  std::vector<uint8_t>& d = c->items[0].data;
  for (uint32_t i = first - 10; i < end - 10 && i < d.size(); ++i) d[i] = 0;
}

std::vector<DspCipherAnswer> board_DspCipherCommand(uint16_t opcode, const std::vector<DspLoggedItem>& items,
                                                    std::vector<std::vector<uint8_t>>* outputs) {
  Engine& e = E();
  outputs->assign(items.size(), {});
  const std::vector<uint8_t> none;
  const std::vector<uint8_t>& d = items.empty() ? none : items.back().data;
  switch (opcode) {
    case 108: {
      const uint16_t slot = Be16(d, 0);
      const uint16_t status = StatusOf(32);
      e.last_load[slot] = d;
      if (slot < kSlots && status == 0) {
        Slot& s = e.slots[slot];
        s = Slot{};
        s.algorithm = Be16(d, 2);
        s.key_id = Be16(d, 6);
        for (uint32_t i = 0; i < 8 && 8 + i < d.size(); ++i) s.mi[i] = d[8 + i];
        s.key = KeyWords(d, 16, Be16(d, 80));
      }
      std::vector<uint8_t> p;
      Put16(&p, slot);
      Put16(&p, status);
      return One(32, p);
    }
    case 109: {
      const uint16_t slot = Be16(d, 0);
      if (slot < kSlots) e.slots[slot].position = 0, e.slots[slot].fold = {};
      return {};
    }
    case 110:
      if (e.slots[3].algorithm == kAes128 && e.slots[3].key.size() == kAesKeyBytes) return AesBlocks(e.slots[3], d);
      [[fallthrough]];
    case 111: {
      Slot& s = e.slots[opcode == 110 ? 3 : 4];
      uint16_t n = Be16(d, 0);
      if (n > 40) n = 40;
      const std::vector<uint8_t> ks = SlotStream(&s, n);
      std::vector<uint8_t> p;
      Put16(&p, StatusOf(opcode == 110 ? 33 : 34));
      Put16(&p, n);
      for (uint32_t i = 0; i < 40; ++i) p.push_back(i < n && 2 + i < d.size() ? d[2 + i] ^ ks[i] : 0);
      return One(opcode == 110 ? 33 : 34, p);
    }
    case 112: {
      uint16_t n = Be16(d, 2);
      if (n > 40) n = 40;
      const std::vector<uint8_t> ks = SlotStream(&e.slots[2], n);
      std::vector<uint8_t> p;
      Put16(&p, StatusOf(35));
      Put16(&p, n);
      Put16(&p, 0);
      for (uint32_t i = 0; i < 40; ++i) p.push_back(i < n ? ks[i] : 0);
      return One(35, p);
    }
    case 113: {
      Slot& s = e.slots[5];
      uint16_t n = Be16(d, 0);
      if (n > 32) n = 32;
      const std::vector<uint8_t> ks = SlotStream(&s, n);
      for (uint32_t i = 0; i < n && 2 + i < d.size(); ++i)
        s.fold[i] = static_cast<uint8_t>((s.fold[i] << 1 | s.fold[i] >> 7) ^ d[2 + i] ^ ks[i]);
      std::vector<uint8_t> p;
      Put16(&p, StatusOf(36));
      Put16(&p, 32);
      p.insert(p.end(), s.fold.begin(), s.fold.end());
      return One(36, p);
    }
    case 115:
      e.cipher_key = KeyWords(d, 12, Be16(d, 10));
      e.data_length = Be16(d, 76);
      e.blocks.clear();
      e.block_sizes.clear();
      return One(37, {static_cast<uint8_t>(StatusOf(37) >> 8), static_cast<uint8_t>(StatusOf(37))});
    case 116:
    case 117: {
      (*outputs)[0] = {static_cast<uint8_t>(StatusOf(opcode) >> 8), static_cast<uint8_t>(StatusOf(opcode)), 0, 0};
      if (opcode == 117) return {};
      std::array<uint8_t, 16> block{};
      for (uint32_t i = 0; i < 16 && 4 + i < d.size(); ++i) block[i] = d[4 + i];
      uint16_t n = Be16(d, 2);
      if (n > 16) n = 16;
      e.blocks.push_back(block);
      e.block_sizes.push_back(static_cast<uint8_t>(n));
      const uint32_t count = (e.data_length + 15u) / 16u;
      if (Be16(d, 0) + 1u != count) return {};
      std::vector<uint8_t> p;
      Put16(&p, StatusOf(38));
      Put16(&p, static_cast<uint16_t>(e.blocks.size()));
      return One(38, p);
    }
    case 118: {
      const uint16_t index = items.empty() ? 0 : Be16(items[0].data, 0);
      if (outputs->size() < 4) return {};
      const uint16_t st = StatusOf(118);
      (*outputs)[1] = {static_cast<uint8_t>(st >> 8), static_cast<uint8_t>(st)};
      const uint16_t n = index < e.blocks.size() ? e.block_sizes[index] : 0;
      (*outputs)[2] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
      const uint8_t zero[8] = {};
      const std::vector<uint8_t> ks = board_DspKeyStream(e.cipher_key, zero, 16u * index, 16);
      std::vector<uint8_t> out(16, 0);
      for (uint32_t i = 0; i < 16 && index < e.blocks.size(); ++i) out[i] = e.blocks[index][i] ^ ks[i];
      (*outputs)[3] = out;
      return {};
    }
    case 119: {
      uint8_t seed[8] = {};
      for (uint32_t i = 0; i < 8 && 2 + 2 * i + 1 < d.size(); ++i)
        seed[i] = static_cast<uint8_t>(d[2 + 2 * i + 1] ^ (20 + 2 * i + 1 < d.size() ? d[20 + 2 * i + 1] : 0));
      const std::vector<uint8_t> ks = board_DspKeyStream({}, seed, 0, 16);
      std::vector<uint8_t> p;
      Put16(&p, StatusOf(39));
      Put16(&p, 16);
      p.insert(p.end(), ks.begin(), ks.end());
      return One(39, p);
    }
    case 120:
      return One(40, {static_cast<uint8_t>(StatusOf(40) >> 8), static_cast<uint8_t>(StatusOf(40))});
    case 128:
    case 129:
      e.digest.assign(16, 0);
      if (opcode == 129) e.cipher_key = KeyWords(d, 10, Be16(d, 8));
      return One(41, {static_cast<uint8_t>(StatusOf(41) >> 8), static_cast<uint8_t>(StatusOf(41)), 0, 0});
    case 121: {
      uint16_t n = Be16(d, 0);
      if (n > 16) n = 16;
      e.digest.resize(16, 0);
      for (uint32_t i = 0; i < n && 8 + i < d.size(); ++i)
        e.digest[i] = static_cast<uint8_t>(e.digest[i] * 31 + d[8 + i]);
      const bool last = Be16(d, 4) + 1u >= Be16(d, 6);
      std::vector<uint8_t> p;
      Put16(&p, last ? 2 : 0);
      Put16(&p, last ? 16 : 0);
      Put16(&p, StatusOf(42));
      for (uint32_t i = 0; i < 20; ++i) p.push_back(last && i < 16 ? e.digest[i] : 0);
      return One(42, p);
    }
    case 144: {
      uint16_t n = Be16(d, 0);
      if (n > 64) n = 64;
      std::vector<uint8_t> p;
      Put16(&p, StatusOf(102));
      p.push_back(d.size() > 2 ? d[2] : 0);
      p.push_back(0);
      for (uint32_t i = 0; i < n; ++i) p.push_back(static_cast<uint8_t>(e.counter++));
      while (p.size() < 68) p.push_back(0);
      return One(102, p);
    }
    default:
      return {};
  }
}
