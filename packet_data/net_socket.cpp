#include "packet_data/net_socket.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/heap.h"
#include "platform/hal/hal.h"

namespace {

NetSocketDouble* g_double;

// A buffer and its bytes are one heap block; a length above one segment is
// served as a chain of segments, as the IP layer's pool would.
constexpr uint16_t kSegment = 512;

NetPbuf* NewSegment(uint16_t len) {
  auto* p = static_cast<NetPbuf*>(sys_Malloc(static_cast<uint32_t>(sizeof(NetPbuf)) + len));
  p->next = nullptr;
  p->len = len;
  p->tot_len = len;
  p->payload = reinterpret_cast<uint8_t*>(p + 1);
  return p;
}

uint16_t SaturatedSum(uint32_t a, uint32_t b) { return a + b > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(a + b); }

uint32_t g_live_buffers;

// The client table of the running radio (no double installed): the
// registered call-back tables by index. Sockets stay unanswered until the
// IP stack runs here, so a client waits for its first report.
const NetClientCallbacks* g_clients[NET_CLIENTS];

}  // namespace

void net_SetSocketDouble(NetSocketDouble* d) { g_double = d; }

uint32_t net_PbufLiveCount() { return g_live_buffers; }

uint8_t net_ClientRegister(const NetClientCallbacks* table) {
  PLACEHOLDER("net_ClientRegister");
  if (g_double) return g_double->ClientRegister(table);
  for (uint8_t i = 0; i < NET_CLIENTS; ++i) {
    if (g_clients[i] == nullptr) {
      g_clients[i] = table;
      return i;
    }
  }
  return NET_CLIENT_NONE;
}

void net_ClientUnregister(uint8_t client) {
  PLACEHOLDER("net_ClientUnregister");
  if (g_double) {
    g_double->ClientUnregister(client);
  } else if (client < NET_CLIENTS) {
    g_clients[client] = nullptr;
  }
}

void net_ClientTableTestReset() {
  for (const NetClientCallbacks*& c : g_clients) c = nullptr;
}

void net_SocketCreatePost(const NetCreateRequest* req) {
  PLACEHOLDER("net_SocketCreatePost");
  if (g_double) g_double->Create(*req);
}

void net_SocketBindPost(const NetBindRequest* req) {
  PLACEHOLDER("net_SocketBindPost");
  if (g_double) g_double->Bind(*req);
}

void net_SocketListenPost(uint8_t socket) {
  PLACEHOLDER("net_SocketListenPost");
  if (g_double) g_double->Listen(socket);
}

void net_SocketRecvedPost(const NetRecvedRequest* req) {
  PLACEHOLDER("net_SocketRecvedPost");
  if (g_double) g_double->Recved(*req);
}

void net_SocketSendPost(uint8_t socket, const uint8_t* data, uint16_t length) {
  PLACEHOLDER("net_SocketSendPost");
  if (g_double) g_double->Send(socket, data, length);
}

void net_SocketSendToPost(const NetSendToRequest* req) {
  PLACEHOLDER("net_SocketSendToPost");
  if (g_double) {
    g_double->SendTo(*req);
  } else {
    net_PbufFree(req->buffer);  // the buffer was handed over: a dropped send still releases it
  }
}

void net_SocketClosePost(uint8_t socket) {
  PLACEHOLDER("net_SocketClosePost");
  if (g_double) g_double->Close(socket);
}

void net_SocketCloseNotify(uint8_t socket, NetClosedFn fn) {
  PLACEHOLDER("net_SocketCloseNotify");
  if (g_double) g_double->CloseNotify(socket, fn);
}

NetPbuf* net_PbufAlloc(uint16_t length) {
  PLACEHOLDER("net_PbufAlloc");
  if (!g_double || !g_double->PbufAvailable(length)) return nullptr;
  NetPbuf* head = nullptr;
  NetPbuf* tail = nullptr;
  uint16_t left = length;
  do {
    uint16_t len = left > kSegment ? kSegment : left;
    NetPbuf* p = NewSegment(len);
    p->tot_len = left;
    ++g_live_buffers;
    if (tail) tail->next = p; else head = p;
    tail = p;
    left = static_cast<uint16_t>(left - len);
  } while (left > 0);
  return head;
}

void net_PbufChainAppend(NetPbuf* chain, NetPbuf* buffer) {
  PLACEHOLDER("net_PbufChainAppend");
  if (!chain || !buffer) return;
  uint16_t added = buffer->tot_len;
  NetPbuf* p = chain;
  for (;;) {
    p->tot_len = SaturatedSum(p->tot_len, added);
    if (!p->next) break;
    p = p->next;
  }
  p->next = buffer;
}

uint16_t net_PbufCopyIn(NetPbuf* buffer, const uint8_t* src, uint16_t length) {
  PLACEHOLDER("net_PbufCopyIn");
  uint16_t copied = 0;
  for (NetPbuf* p = buffer; p && copied < length; p = p->next) {
    uint16_t n = static_cast<uint16_t>(length - copied) < p->len ? static_cast<uint16_t>(length - copied) : p->len;
    std::memcpy(p->payload, src + copied, n);
    copied = static_cast<uint16_t>(copied + n);
  }
  return copied;
}

void net_PbufCopyOutAdvance(NetPbuf** chain, uint8_t* dst, uint16_t count, uint16_t* offset) {
  PLACEHOLDER("net_PbufCopyOutAdvance");
  uint16_t done = 0;
  while (*chain) {
    NetPbuf* p = *chain;
    if (*offset >= p->len) {
      // Read completely: the front buffer leaves the chain.
      *offset = static_cast<uint16_t>(*offset - p->len);
      *chain = p->next;
      p->next = nullptr;
      net_PbufFree(p);
      continue;
    }
    if (done == count) break;
    uint16_t avail = static_cast<uint16_t>(p->len - *offset);
    uint16_t n = static_cast<uint16_t>(count - done) < avail ? static_cast<uint16_t>(count - done) : avail;
    std::memcpy(dst + done, p->payload + *offset, n);
    done = static_cast<uint16_t>(done + n);
    *offset = static_cast<uint16_t>(*offset + n);
  }
}

void net_PbufFree(NetPbuf* buffer) {
  PLACEHOLDER("net_PbufFree");
  while (buffer) {
    NetPbuf* next = buffer->next;
    --g_live_buffers;
    sys_Free(buffer);
    buffer = next;
  }
}

uint32_t net_PbufTotalLength(const NetPbuf* buffer) {
  PLACEHOLDER("net_PbufTotalLength");
  uint32_t total = 0;
  for (const NetPbuf* p = buffer; p; p = p->next) total += p->len;
  return total;
}

ByteStream* net_PbufToStreamFree(NetPbuf* buffer) {
  PLACEHOLDER("net_PbufToStreamFree");
  const uint32_t length = net_PbufTotalLength(buffer);
  auto* bytes = static_cast<uint8_t*>(sys_Malloc(length > 0 ? length : 1));
  uint32_t at = 0;
  for (const NetPbuf* p = buffer; p; p = p->next) {
    std::memcpy(bytes + at, p->payload, p->len);
    at += p->len;
  }
  net_PbufFree(buffer);
  return sys_StreamNewReader(bytes, length, 0);  // the stream owns the copy
}
