#include "packet_data/net/net_pbuf.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "lwip/pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/hal/hal.h"

namespace {

uint32_t g_live;  // pbufs the radio's code holds (see the header)

void Down(uint32_t n) { g_live = n > g_live ? 0 : g_live - n; }

// Chain check that reports its caller's address.
void Check(const NetPbuf* p, uint32_t pc) {
  if (p == nullptr) return;
  if (p->payload == nullptr) sys_Fatal(NET_PBUF_FATAL_NO_PAYLOAD, 0, pc);
  for (const NetPbuf* q = p; q != nullptr; q = q->next) {
    const uint32_t rest = q->next != nullptr ? q->next->tot_len : 0;
    if (q->tot_len != q->len + rest) sys_Fatal(q->tot_len, q->len + rest, pc);
  }
}

NetPbuf* NewRam(uint16_t length) {
  net_StackEnsureStarted();
  NetPbuf* p = pbuf_alloc(PBUF_RAW, length, PBUF_RAM);
  if (p != nullptr) ++g_live;
  return p;
}

}  // namespace

void net_PbufCheck(const NetPbuf* p) { Check(p, HAL_CALLER()); }

NetPbuf* net_PbufAlloc(uint16_t length) {
  if (!net_SocketDoublePbufAvailable(length)) return nullptr;
  return NewRam(length);
}

void net_PbufFree(NetPbuf* p) {
  if (p == nullptr) return;
  Check(p, HAL_CALLER());
  Down(pbuf_free(p));
}

uint32_t net_PbufTotalLength(const NetPbuf* p) {
  Check(p, HAL_CALLER());
  return p != nullptr ? p->tot_len : 0;
}

uint16_t net_PbufCopyOut(const NetPbuf* p, void* dst, uint16_t length) {
  Check(p, HAL_CALLER());
  if (p == nullptr) return 0;
  return pbuf_copy_partial(p, dst, length, 0);
}

uint16_t net_PbufCopyIn(NetPbuf* p, const void* src, uint16_t length) {
  Check(p, HAL_CALLER());
  uint16_t copied = 0;
  for (NetPbuf* q = p; q != nullptr && copied < length; q = q->next) {
    const uint16_t n = static_cast<uint16_t>(length - copied) < q->len ? static_cast<uint16_t>(length - copied) : q->len;
    std::memcpy(q->payload, static_cast<const uint8_t*>(src) + copied, n);
    copied = static_cast<uint16_t>(copied + n);
  }
  return copied;
}

NetPbuf* net_PbufCopy(const NetPbuf* p) {
  Check(p, HAL_CALLER());
  if (p == nullptr) return nullptr;
  NetPbuf* copy = NewRam(p->tot_len);
  if (copy != nullptr) pbuf_copy_partial(p, copy->payload, p->tot_len, 0);
  return copy;
}

void net_PbufCat(NetPbuf* head, NetPbuf* tail) {
  if (head == nullptr || tail == nullptr) return;
  pbuf_cat(head, tail);
}

NetPbuf* net_PbufFromStream(ByteStream* stream) {
  if (stream == nullptr) return nullptr;
  const uint16_t available = sys_StreamAvailable(stream);
  NetPbuf* p = NewRam(available);
  if (p == nullptr) return nullptr;
  const uint16_t got = sys_StreamPeek(stream, p->payload, available, sys_StreamReadPos(stream));
  if (got != available) log_Error(NET_PBUF_LOG_SHORT_FROM_STREAM, HAL_HERE(), got, available);
  return p;
}

NetPbuf* net_PbufFromStreamTake(ByteStream* stream) {
  if (stream == nullptr) return nullptr;
  NetPbuf* p = net_PbufFromStream(stream);
  sys_StreamFree(stream);
  return p;
}

ByteStream* net_PbufToStream(const NetPbuf* p) {
  Check(p, HAL_CALLER());
  const uint16_t total = p != nullptr ? p->tot_len : 0;
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(total > 0 ? total : 1));
  const uint16_t got = p != nullptr ? pbuf_copy_partial(p, bytes, total, 0) : 0;
  if (got != total) log_Error(NET_PBUF_LOG_SHORT_TO_STREAM, HAL_HERE(), got, total);
  return sys_StreamNewReader(bytes, got, STREAM_SEGMENT_OWNED);
}

ByteStream* net_PbufToStreamFree(NetPbuf* p) {
  Check(p, HAL_CALLER());
  ByteStream* s = net_PbufToStream(p);
  net_PbufFree(p);
  return s;
}

uint8_t* net_PbufToBuffer(const NetPbuf* p, uint16_t* length) {
  Check(p, HAL_CALLER());
  const uint16_t total = p != nullptr ? p->tot_len : 0;
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(total > 0 ? total : 1));
  const uint16_t got = p != nullptr ? pbuf_copy_partial(p, bytes, total, 0) : 0;
  if (got != total) SYS_FATAL(NET_PBUF_FATAL_SHORT_BUFFER, got);
  *length = total;
  return bytes;
}

void net_PbufChainRead(NetPbuf** head, void* dst, uint16_t count, uint16_t* offset) {
  NetPbuf* p = *head;
  const uint32_t total = p != nullptr ? p->tot_len : 0;
  if (static_cast<uint32_t>(*offset) + count > total) SYS_FATAL(NET_PBUF_FATAL_CHAIN_READ, *offset + count);
  auto* out = static_cast<uint8_t*>(dst);
  uint16_t done = 0;
  while (p != nullptr) {
    if (*offset >= p->len) {
      // Read to its end: the front pbuf leaves the chain with one release; the
      // chain's reference to the rest becomes the caller's.
      *offset = static_cast<uint16_t>(*offset - p->len);
      NetPbuf* next = p->next;
      p->next = nullptr;
      p->tot_len = p->len;
      const uint8_t freed = pbuf_free(p);
      if (freed != 1) SYS_FATAL(NET_PBUF_FATAL_CHAIN_FREE, freed);
      Down(1);
      p = next;
      *head = p;
      continue;
    }
    if (done == count) break;
    const uint16_t avail = static_cast<uint16_t>(p->len - *offset);
    const uint16_t n = static_cast<uint16_t>(count - done) < avail ? static_cast<uint16_t>(count - done) : avail;
    std::memcpy(out + done, static_cast<const uint8_t*>(p->payload) + *offset, n);
    done = static_cast<uint16_t>(done + n);
    *offset = static_cast<uint16_t>(*offset + n);
  }
}

void net_PbufAdopt(const NetPbuf* p) {
  if (p != nullptr) g_live += pbuf_clen(p);
}

void net_PbufHandOver(const NetPbuf* p) {
  if (p != nullptr) Down(pbuf_clen(p));
}

uint32_t net_PbufLiveCount() { return g_live; }
