#include "otap/inflate_pool.h"

#include <zlib.h>

#include <cstddef>
#include <cstring>

#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"

namespace {

struct InputSource {
  FsFile* file;
  uint32_t next_offset;
  bool ended;  // the zlib stream reported its end
  uint8_t buffer[OTAP_INFLATE_INPUT];
};

struct Pool {
  alignas(16) uint8_t states[OTAP_INFLATE_SLOTS][OTAP_INFLATE_STATE_SLOT];
  alignas(16) uint8_t windows[OTAP_INFLATE_SLOTS][OTAP_INFLATE_WINDOW];
  uint8_t state_used[OTAP_INFLATE_SLOTS];
  uint8_t window_used[OTAP_INFLATE_SLOTS];
  uint32_t largest_state_request;
};
Pool g_pool;

// The first free slot of a kind (count slots of stride bytes from base).
void* Take(uint8_t* base, uint32_t stride, uint8_t* used, uint64_t bytes) {
  for (uint32_t i = 0; i < OTAP_INFLATE_SLOTS; i++) {
    if (used[i] == 0) {
      used[i] = 1;
      return base + static_cast<size_t>(i) * stride;
    }
  }
  log_Error(OTAP_LOG_POOL_FULL, HAL_HERE(), static_cast<uint32_t>(bytes), 0);
  return nullptr;
}

// Releases slot i of a kind; false when it was free already.
bool Release(uint8_t* used, uint32_t i) {
  if (used[i] == 0) return false;
  used[i] = 0;
  return true;
}

}  // namespace

void* otap_PoolAlloc(void*, unsigned items, unsigned size) {
  const uint64_t bytes = static_cast<uint64_t>(items) * size;
  if (bytes == OTAP_INFLATE_WINDOW) return Take(g_pool.windows[0], OTAP_INFLATE_WINDOW, g_pool.window_used, bytes);
  if (bytes < OTAP_INFLATE_WINDOW && bytes > g_pool.largest_state_request) {
    g_pool.largest_state_request = static_cast<uint32_t>(bytes);
  }
  if (bytes >= OTAP_INFLATE_STATE_TARGET && bytes <= OTAP_INFLATE_STATE_SLOT) {
    return Take(g_pool.states[0], OTAP_INFLATE_STATE_SLOT, g_pool.state_used, bytes);
  }
  log_Error(OTAP_LOG_POOL_SIZE, HAL_HERE(), static_cast<uint32_t>(bytes), 0);
  return nullptr;
}

void otap_PoolFree(void*, void* address) {
  for (uint32_t i = 0; i < OTAP_INFLATE_SLOTS; i++) {
    if (address == g_pool.states[i]) {
      if (Release(g_pool.state_used, i)) return;
      log_Error(OTAP_LOG_POOL_STATE_FREE, HAL_HERE(), i, 0);
      break;
    }
    if (address == g_pool.windows[i]) {
      if (Release(g_pool.window_used, i)) return;
      log_Error(OTAP_LOG_POOL_WINDOW_FREE, HAL_HERE(), i, 0);
      break;
    }
  }
  log_Error(OTAP_LOG_POOL_FREE, HAL_HERE(), 0, 0);
}

OtapInflate* otap_InflateInit(FsFile* file, uint32_t offset) {
  auto* strm = static_cast<z_stream*>(sys_Malloc(sizeof(z_stream)));
  auto* src = static_cast<InputSource*>(sys_Malloc(sizeof(InputSource)));
  std::memset(strm, 0, sizeof *strm);
  std::memset(src, 0, sizeof *src);
  src->file = file;
  src->next_offset = offset;
  strm->next_in = src->buffer;
  strm->avail_in = 0;
  strm->opaque = src;
  strm->zalloc = otap_PoolAlloc;
  strm->zfree = otap_PoolFree;
  // inflateInit as zlib's macro spells it: this zlib's version text and
  // structure size.
  if (inflateInit_(strm, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
    sys_Free(src);
    sys_Free(strm);
    return nullptr;
  }
  return strm;
}

uint32_t otap_InflateRead(int* err, OtapInflate* stream, uint8_t* out, uint32_t want) {
  auto* src = stream != nullptr ? static_cast<InputSource*>(stream->opaque) : nullptr;
  if (src == nullptr || out == nullptr || want == 0) {
    log_Error(OTAP_LOG_INFLATE_CALL, HAL_HERE(), stream == nullptr ? 1 : src == nullptr ? 2 : out == nullptr ? 3 : 4, 0);
    *err = want == 0 && src != nullptr ? OTAP_INFLATE_OK : OTAP_INFLATE_NO_INPUT;
    return 0;
  }
  if (src->ended) {
    *err = OTAP_INFLATE_END;
    return 0;
  }
  fs_Seek(src->file, src->next_offset);
  uint32_t produced = 0;
  for (;;) {
    if (stream->avail_in == 0) {
      const uint32_t size = fs_GetSize(src->file);
      const uint32_t left = src->next_offset < size ? size - src->next_offset : 0;
      const uint32_t n = left < OTAP_INFLATE_INPUT ? left : OTAP_INFLATE_INPUT;
      if (n == 0 || fs_Read(src->file, src->next_offset, n, src->buffer) != FS_OK) {
        *err = OTAP_INFLATE_NO_INPUT;
        return produced;
      }
      src->next_offset += n;
      stream->next_in = src->buffer;
      stream->avail_in = n;
    }
    stream->next_out = out + produced;
    stream->avail_out = want - produced;
    const int r = inflate(stream, Z_NO_FLUSH);
    produced = want - stream->avail_out;
    switch (r) {
      case Z_STREAM_END:
        src->ended = true;
        *err = OTAP_INFLATE_END;
        return produced;
      case Z_NEED_DICT:
      case Z_DATA_ERROR:
        *err = OTAP_INFLATE_DATA;
        return produced;
      case Z_MEM_ERROR:
        *err = OTAP_INFLATE_MEMORY;
        return produced;
      case Z_STREAM_ERROR:
        log_Error(OTAP_LOG_INFLATE_STREAM, HAL_HERE(), static_cast<uint32_t>(r), 0);
        *err = OTAP_INFLATE_NO_INPUT;
        return produced;
      default:  // Z_OK, or Z_BUF_ERROR: no progress with this input, refill
        break;
    }
    if (produced >= want) {
      *err = OTAP_INFLATE_OK;
      return produced;
    }
  }
}

void otap_InflateEnd(OtapInflate* stream) {
  if (stream == nullptr) return;
  inflateEnd(stream);
  sys_Free(stream->opaque);
  sys_Free(stream);
}

uint32_t otap_PoolInUse() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < OTAP_INFLATE_SLOTS; i++) n += g_pool.state_used[i] + g_pool.window_used[i];
  return n;
}

uint32_t otap_PoolLargestStateRequest() { return g_pool.largest_state_request; }

void otap_InflateTestPowerUp() {
  std::memset(g_pool.state_used, 0, sizeof g_pool.state_used);
  std::memset(g_pool.window_used, 0, sizeof g_pool.window_used);
}
