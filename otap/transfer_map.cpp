#include "otap/transfer_map.h"

#include "otap/transfer_map_test_hooks.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "otap/otap_files.h"
#include "platform/hal/hal.h"

namespace {

uint32_t g_live_descriptors;

uint32_t WordsOf(uint32_t blocks) { return (blocks + 31) / 32; }

bool InMap(const BlockMap* map, uint32_t k, uint32_t pc) {
  if (k < map->blocks) return true;
  log_Error(OTAP_LOG_MAP_BLOCK, pc, k, map->blocks);
  return false;
}

bool WriteAll(ByteStream* stream, const uint8_t* bytes, uint32_t n) { return sys_StreamWrite(stream, bytes, n) == n; }

}  // namespace

// ---- Block map ----------------------------------------------------------------

BlockMap* otap_MapCreate(uint32_t blocks) {
  if (blocks > OTAP_MAX_BLOCKS) {
    log_Error(OTAP_LOG_MAP_SIZE, HAL_CALLER(), blocks, 0);
    return nullptr;
  }
  auto* map = static_cast<BlockMap*>(sys_Malloc(sizeof(BlockMap)));
  if (map == nullptr) return nullptr;
  map->blocks = blocks;
  map->missing = blocks;
  map->words = nullptr;
  if (blocks != 0) {
    map->words = static_cast<uint32_t*>(sys_Calloc(WordsOf(blocks), sizeof(uint32_t)));
    if (map->words == nullptr) {
      sys_Free(map);
      return nullptr;
    }
  }
  return map;
}

BlockMap* otap_MapCopy(const BlockMap* map) {
  BlockMap* copy = otap_MapCreate(map->blocks);
  if (copy == nullptr) return nullptr;
  if (map->blocks != 0) std::memcpy(copy->words, map->words, WordsOf(map->blocks) * sizeof(uint32_t));
  copy->missing = map->missing;
  return copy;
}

void otap_MapFree(BlockMap* map) {
  if (map == nullptr) return;
  if (map->words != nullptr) sys_Free(map->words);
  sys_Free(map);
}

void otap_MapSet(BlockMap* map, uint32_t k) {
  if (!InMap(map, k, HAL_CALLER())) return;
  const uint32_t bit = 1u << (k % 32);
  if ((map->words[k / 32] & bit) != 0) return;
  if (map->missing == 0) {
    log_Error(OTAP_LOG_MAP_MISSING, HAL_CALLER(), k, 0);
  } else {
    map->missing--;
  }
  map->words[k / 32] |= bit;
}

void otap_MapClear(BlockMap* map, uint32_t k) {
  if (!InMap(map, k, HAL_CALLER())) return;
  const uint32_t bit = 1u << (k % 32);
  if ((map->words[k / 32] & bit) == 0) return;
  map->words[k / 32] &= ~bit;
  map->missing++;
}

bool otap_MapTest(const BlockMap* map, uint32_t k) {
  if (!InMap(map, k, HAL_CALLER())) return false;
  return (map->words[k / 32] & (1u << (k % 32))) != 0;
}

Hole* otap_MapHoles(const BlockMap* map, uint16_t limit) {
  Hole* list = nullptr;
  Hole** tail = &list;
  Hole* open = nullptr;
  uint32_t complete = 0;
  for (uint32_t k = 0; k < map->blocks && complete <= limit && complete < map->missing; k++) {
    const bool there = (map->words[k / 32] & (1u << (k % 32))) != 0;
    if (!there && open == nullptr) {
      open = otap_HoleCreate(k, map->blocks - 1);
      if (open == nullptr) break;
      *tail = open;
      tail = &open->next;
    } else if (there && open != nullptr) {
      open->last = k - 1;
      open = nullptr;
      complete++;
    }
  }
  return list;
}

bool otap_MapWrite(const BlockMap* map, ByteStream* stream) {
  if (map->words == nullptr) {
    log_Error(OTAP_LOG_MAP_EMPTY, HAL_CALLER(), 0, 0);
    return false;
  }
  uint8_t b[8];
  sys_PutBe32(b, map->blocks);
  sys_PutBe32(b + 4, map->missing);
  if (!WriteAll(stream, b, 8)) return false;
  for (uint32_t i = 0; i < WordsOf(map->blocks); i++) {
    sys_PutBe32(b, map->words[i]);
    if (!WriteAll(stream, b, 4)) return false;
  }
  return true;
}

namespace {

// The map record after its block count: the missing count (recomputed from
// the words: a power cut may have left it stale) and the words.
BlockMap* ReadMapBody(FsFile* file, uint32_t blocks) {
  BlockMap* map = otap_MapCreate(blocks);
  if (map == nullptr) return nullptr;
  const uint32_t words = WordsOf(blocks);
  auto* raw = static_cast<uint8_t*>(sys_Malloc(4 + words * 4));
  if (raw == nullptr || !otap_FileReadNext(file, 4 + words * 4, raw)) {
    if (raw != nullptr) sys_Free(raw);
    otap_MapFree(map);
    return nullptr;
  }
  uint32_t there = 0;
  for (uint32_t i = 0; i < words; i++) {
    map->words[i] = sys_GetBe32(raw + 4 + i * 4);
    const uint32_t valid = (i + 1 < words || blocks % 32 == 0) ? 0xFFFFFFFFu : (1u << (blocks % 32)) - 1;
    there += static_cast<uint32_t>(__builtin_popcount(map->words[i] & valid));
  }
  sys_Free(raw);
  map->missing = blocks - there;
  return map;
}

}  // namespace

BlockMap* otap_MapRead(FsFile* file) {
  uint8_t b[4];
  if (!otap_FileReadNext(file, 4, b)) return nullptr;
  const uint32_t blocks = sys_GetBe32(b);
  if (blocks > OTAP_MAX_BLOCKS) {
    log_Error(OTAP_LOG_MAP_FILE, HAL_CALLER(), blocks, 0);
    return nullptr;
  }
  return ReadMapBody(file, blocks);
}

// ---- Descriptor ---------------------------------------------------------------

TransferDescriptor* otap_DescriptorCreate(uint32_t sufi, uint32_t address_b, uint32_t address_a,
                                          uint16_t block_size, uint32_t blocks) {
  BlockMap* map = otap_MapCreate(blocks);
  if (map == nullptr) return nullptr;
  auto* d = static_cast<TransferDescriptor*>(sys_Malloc(sizeof(TransferDescriptor)));
  if (d == nullptr) {
    otap_MapFree(map);
    return nullptr;
  }
  *d = TransferDescriptor{sufi, block_size, map, address_a, address_b};
  g_live_descriptors++;
  return d;
}

void otap_DescriptorFree(TransferDescriptor* d) {
  if (d == nullptr) return;
  otap_MapFree(d->map);
  sys_Free(d);
  g_live_descriptors--;
}

void otap_DescriptorTestPowerUp() { g_live_descriptors = 0; }

uint32_t otap_DescriptorLiveCount() { return g_live_descriptors; }
uint32_t otap_DescriptorSufi(const TransferDescriptor* d) { return d->sufi; }
uint16_t otap_DescriptorBlockSize(const TransferDescriptor* d) { return d->block_size; }
uint32_t otap_DescriptorBlocks(const TransferDescriptor* d) { return d->map->blocks; }
uint32_t otap_DescriptorMissing(const TransferDescriptor* d) { return d->map->missing; }
uint32_t otap_DescriptorAddressA(const TransferDescriptor* d) { return d->address_a; }
void otap_DescriptorSetAddressA(TransferDescriptor* d, uint32_t address) { d->address_a = address; }
uint32_t otap_DescriptorAddressB(const TransferDescriptor* d) { return d->address_b; }
void otap_DescriptorSetAddressB(TransferDescriptor* d, uint32_t address) { d->address_b = address; }
BlockMap* otap_DescriptorMap(const TransferDescriptor* d) { return d->map; }

void otap_DescriptorMarkBlock(TransferDescriptor* d, uint32_t k) { otap_MapSet(d->map, k); }

void otap_DescriptorMarkAll(TransferDescriptor* d) {
  BlockMap* map = d->map;
  const uint32_t words = WordsOf(map->blocks);
  for (uint32_t i = 0; i < words; i++) map->words[i] = 0xFFFFFFFFu;
  map->missing = 0;
}

void otap_DescriptorApplyHoles(TransferDescriptor* d, const Hole* holes) {
  for (const Hole* h = holes; h != nullptr; h = h->next) {
    for (uint64_t k = h->first; k <= h->last; k++) {
      if (k >= d->map->blocks) {
        log_Error(OTAP_LOG_MAP_BLOCK, HAL_CALLER(), static_cast<uint32_t>(k), d->map->blocks);
        break;  // every later block of the hole lies outside too
      }
      otap_MapClear(d->map, static_cast<uint32_t>(k));
    }
  }
}

bool otap_DescriptorNextMissing(const TransferDescriptor* d, uint32_t* k) {
  const BlockMap* map = d->map;
  if (map->missing == 0) return false;
  const uint32_t words = WordsOf(map->blocks);
  for (uint32_t i = 0; i < words; i++) {
    if (map->words[i] == 0xFFFFFFFFu) continue;
    const uint32_t block = i * 32 + static_cast<uint32_t>(__builtin_ctz(~map->words[i]));
    if (block >= map->blocks) return false;
    *k = block;
    return true;
  }
  return false;
}

namespace {

void EncodeHead(const TransferDescriptor* d, uint8_t* head) {
  sys_PutBe32(head, d->sufi);
  sys_PutBe32(head + 4, d->map->blocks);
  head[8] = static_cast<uint8_t>(d->block_size >> 8);
  head[9] = static_cast<uint8_t>(d->block_size);
  sys_PutBe32(head + 10, d->address_b);
  sys_PutBe32(head + 14, d->address_a);
}

}  // namespace

bool otap_DescriptorSerialise(const TransferDescriptor* d, ByteStream* stream) {
  if (d->map->blocks == 0) return false;
  uint8_t head[OTAP_MAP_HEAD];
  EncodeHead(d, head);
  return WriteAll(stream, head, OTAP_MAP_HEAD) && otap_MapWrite(d->map, stream);
}

uint32_t otap_DescriptorFileSize(const TransferDescriptor* d) {
  return OTAP_MAP_HEAD + 8 + 4 * WordsOf(d->map->blocks);
}

bool otap_DescriptorEncode(const TransferDescriptor* d, uint8_t* out) {
  if (d->map->blocks == 0 || d->map->words == nullptr) return false;
  EncodeHead(d, out);
  sys_PutBe32(out + OTAP_MAP_HEAD, d->map->blocks);
  sys_PutBe32(out + OTAP_MAP_HEAD + 4, d->map->missing);
  for (uint32_t i = 0; i < WordsOf(d->map->blocks); i++) sys_PutBe32(out + OTAP_MAP_HEAD + 8 + 4 * i, d->map->words[i]);
  return true;
}

TransferDescriptor* otap_DescriptorRead(FsFile* file) {
  uint8_t head[OTAP_MAP_HEAD];
  if (!otap_FileReadNext(file, sizeof head, head)) return nullptr;
  const uint32_t head_blocks = sys_GetBe32(head + 4);
  BlockMap* map = otap_MapRead(file);
  if (map == nullptr) return nullptr;
  if (map->blocks != head_blocks) {
    log_Error(OTAP_LOG_MAP_FILE, HAL_CALLER(), map->blocks, head_blocks);
    otap_MapFree(map);
    return nullptr;
  }
  TransferDescriptor* d = otap_DescriptorCreate(sys_GetBe32(head), sys_GetBe32(head + 10), sys_GetBe32(head + 14),
                                                static_cast<uint16_t>((head[8] << 8) | head[9]), map->blocks);
  if (d == nullptr) {
    otap_MapFree(map);
    return nullptr;
  }
  otap_MapFree(d->map);
  d->map = map;
  return d;
}

// ---- Hole lists ---------------------------------------------------------------

Hole* otap_HoleCreate(uint32_t first, uint32_t last) {
  auto* h = static_cast<Hole*>(sys_Malloc(sizeof(Hole)));
  if (h != nullptr) *h = Hole{first, last, nullptr};
  return h;
}

void otap_HoleListFree(Hole* list) {
  while (list != nullptr) {
    Hole* next = list->next;
    sys_Free(list);
    list = next;
  }
}

uint32_t otap_HoleFirst(const Hole* hole) { return hole->first; }
uint32_t otap_HoleLast(const Hole* hole) { return hole->last; }
Hole* otap_HoleNext(const Hole* hole) { return hole->next; }

Hole* otap_HoleListMerge(Hole* hole, Hole* list) {
  if (hole == nullptr) return list;
  Hole** at = &list;
  while (*at != nullptr && (*at)->first <= hole->first) at = &(*at)->next;
  hole->next = *at;
  *at = hole;
  // Join each hole with the ones after it that overlap it.
  for (Hole* h = list; h != nullptr;) {
    Hole* n = h->next;
    if (n != nullptr && n->first <= h->last) {
      if (n->last > h->last) h->last = n->last;
      h->next = n->next;
      sys_Free(n);
      continue;
    }
    h = n;
  }
  return list;
}
