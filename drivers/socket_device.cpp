#include "drivers/socket_device.h"

#include <cstring>
#include <new>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/count_notifier.h"
#include "drivers/net_client.h"
#include "drivers/socket_device_test_hooks.h"
#include "drivers/upcalls.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

// Threads: reports are handled in the PERS task, which alone changes the
// objects' connection state and alone destroys objects; the owners call the
// device operations in their own tasks. The fields both sides touch (state,
// ids, the rx chain and offset, the tx ring) change only under the scheduler
// lock; notifiers are updated after it is released, because their call-backs
// run in the updating thread.

namespace {

constexpr uint8_t kNone = NET_SOCKET_NONE;
constexpr uint16_t kRing = IO_SOCKET_TX_RING;
constexpr uint16_t kUsable = IO_SOCKET_TX_USABLE;

class SocketObject;

// The handle users hold: the IoDevice head first, so the device pointer is
// the head's address, and the object it belongs to.
struct Head {
  IoDevice dev;
  SocketObject* self;
};

const IoDeviceOps* Ops();

class SocketObject {
 public:
  SocketObject(uint8_t port, uint8_t kind, uint32_t address, uint16_t port_number)
      : port_(port), kind_(kind), address_(address), port_number_(port_number) {
    io_DevInit(&head_.dev, port, Ops());
    head_.self = this;
  }
  virtual ~SocketObject() {
    io_CountNotifierDestroy(&rx_notify_);
    io_CountNotifierDestroy(&tx_notify_);
    net_PbufFree(rx_chain_);
  }
  SocketObject(const SocketObject&) = delete;
  SocketObject& operator=(const SocketObject&) = delete;

  IoDevice* Device() { return &head_.dev; }
  uint8_t Port() const { return port_; }
  static SocketObject* Of(IoDevice* d) { return reinterpret_cast<Head*>(d)->self; }

  // Creation: the notifiers are made and the socket asked for; state 1.
  void Start(uint8_t client) {
    io_CountNotifierInit(&rx_notify_, 0);
    // The "all sent" reference is the usable capacity: a ring with one byte
    // kept free never shows 1072 bytes of space.
    io_CountNotifierInit(&tx_notify_, kUsable);
    io_CountNotifierUpdate(&tx_notify_, 0);
    {
      KernSchedLockGuard lock;
      state_ = IO_SOCKET_CREATING;
      create_pending_ = true;
    }
    const NetCreateRequest req{client, port_, kind_};
    net_SocketCreatePost(&req);
  }

  // ---- Reports, in the PERS task ------------------------------------------

  virtual bool Matches(uint8_t id) const { return id != kNone && id == socket_; }

  void OnCreated(uint8_t id, int32_t error) {
    KernSchedLockGuard lock;
    if (state_ == IO_SOCKET_CREATING || state_ == IO_SOCKET_CLOSING) create_pending_ = false;
    if (error != 0) {
      // Nothing was made; out of service when it was the creation awaited.
      if (state_ == IO_SOCKET_CREATING) Fail(IO_SOCKET_ERR_CREATED, static_cast<uint32_t>(error));
      return;
    }
    if (state_ != IO_SOCKET_CREATING) {
      // Closed before the socket came: keep its id so that its closed report
      // finds the object and completes the release.
      if (state_ == IO_SOCKET_CLOSING && socket_ == kNone) socket_ = id;
      net_SocketCloseNotifyPost(id, ClosedCallback());
      return;
    }
    socket_ = id;
    state_ = IO_SOCKET_BINDING;
    const NetAddrRequest req{id, address_, port_number_};
    net_SocketBindPost(&req);
  }

  virtual void OnBound(int32_t error) = 0;
  virtual void OnAccepted(uint8_t listening, uint8_t id, int32_t error) = 0;
  virtual void OnData(uint8_t id, NetPbuf* buffer, uint32_t address, uint16_t port) = 0;
  virtual void OnSendDone(uint8_t id, int32_t error) = 0;
  virtual void OnEvent(uint8_t id, uint16_t code) = 0;
  virtual void OnSent(uint8_t id, uint16_t count) = 0;
  virtual void OnError(uint8_t id, uint16_t code) = 0;
  virtual void OnClosed(uint8_t id) = 0;

  // True once the owner has closed the device and no socket of it is left or
  // about to be made: the object can go.
  bool Releasable() const {
    KernSchedLockGuard lock;
    return state_ == IO_SOCKET_CLOSING && owner_closed_ && !create_pending_ && NoSockets();
  }

  // Brings both notifiers to the current counts (after every report, which
  // may have changed either).
  void Refresh() {
    uint16_t rx;
    uint16_t tx;
    {
      KernSchedLockGuard lock;
      rx = RxCountLocked();
      tx = TxSpaceLocked();
    }
    io_CountNotifierUpdate(&rx_notify_, rx);
    io_CountNotifierUpdate(&tx_notify_, tx);
  }

  // ---- Device operations, in the owner's task -----------------------------

  uint16_t RxCount() {
    KernSchedLockGuard lock;
    return RxCountLocked();
  }

  uint16_t TxSpace() {
    KernSchedLockGuard lock;
    return TxSpaceLocked();
  }

  uint16_t DiscardRx() {
    uint16_t n;
    {
      KernSchedLockGuard lock;
      n = RxCountLocked();
      DropRxLocked();
      Consumed(n);
    }
    io_CountNotifierUpdate(&rx_notify_, 0);
    return n;
  }

  uint16_t Read(uint8_t* dst, uint16_t max) {
    if (max == 0) SYS_FATAL(IO_SOCKET_FATAL_ZERO_READ, 0);
    uint16_t n = 0;
    uint16_t left;
    {
      KernSchedLockGuard lock;
      if (Readable()) {
        n = RxCountLocked();
        if (n > max) n = max;
        if (n != 0) {
          net_PbufChainRead(&rx_chain_, dst, n, &rx_offset_);
          Consumed(n);
        }
      }
      left = RxCountLocked();
    }
    io_CountNotifierUpdate(&rx_notify_, left);
    return n;
  }

  virtual uint16_t Write(const uint8_t* src, uint16_t length) = 0;

  void CancelRx() { io_CountNotifierDisarm(&rx_notify_); }

  void NotifyRx(uint16_t min, uint16_t timeout_ms, IoNotifyFn fn) {
    io_CountNotifierDisarm(&rx_notify_);
    if (ZeroMin(8, min, fn)) return;
    io_CountNotifierUpdate(&rx_notify_, RxCount());
    io_CountNotifierArm(&rx_notify_, fn, timeout_ms, min, head_.dev.context);
  }

  void NotifyTx(uint16_t min, IoNotifyFn fn) {
    io_CountNotifierDisarm(&tx_notify_);
    if (ZeroMin(9, min, fn)) return;
    io_CountNotifierUpdate(&tx_notify_, TxSpace());
    io_CountNotifierArm(&tx_notify_, fn, 0, min, head_.dev.context);
  }

  // Slot 12: the sockets are closed with completion and the object waits in
  // state 6 for their closed reports. The owner is gone, so nothing armed may
  // call it any more.
  void Close() {
    io_CountNotifierDisarm(&rx_notify_);
    io_CountNotifierDisarm(&tx_notify_);
    KernSchedLockGuard lock;
    owner_closed_ = true;
    Shutdown();
  }

 protected:
  virtual bool NoSockets() const { return socket_ == kNone; }
  virtual bool Readable() const = 0;
  virtual uint16_t TxSpaceLocked() const = 0;
  // Bytes taken from the rx chain by the owner (the receive window of TCP).
  virtual void Consumed(uint16_t) {}
  // Closes whatever sockets the state holds (with completion) and enters
  // state 6, where nothing received is kept any more. Lock held.
  virtual void Shutdown() = 0;

  // An error report: the port goes out of service (state 6, sockets closed).
  // Lock held.
  void Fail(uint32_t what, uint32_t code) {
    if (state_ == IO_SOCKET_CLOSING) return;
    log_Error(IO_SOCKET_LOG_ERROR_REPORT, HAL_HERE(), what, code);
    Shutdown();
  }

  uint16_t RxCountLocked() const {
    if (rx_chain_ == nullptr) return 0;
    const uint32_t total = net_PbufTotalLength(rx_chain_);
    if (rx_offset_ > total) SYS_FATAL(IO_SOCKET_FATAL_OFFSET, rx_offset_);
    const uint32_t n = total - rx_offset_;
    return n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
  }

  // The buffer becomes the rx chain's (an empty one is released). Lock held.
  void AppendLocked(NetPbuf* buffer) {
    if (net_PbufTotalLength(buffer) == 0) {
      net_PbufFree(buffer);
      return;
    }
    if (rx_chain_ == nullptr) {
      if (rx_offset_ != 0) SYS_FATAL(IO_SOCKET_FATAL_OFFSET, rx_offset_);
      rx_chain_ = buffer;
    } else {
      net_PbufCat(rx_chain_, buffer);
    }
  }

  void DropRxLocked() {
    net_PbufFree(rx_chain_);
    rx_chain_ = nullptr;
    rx_offset_ = 0;
  }

  static NetCloseDoneFn ClosedCallback();

  uint32_t state_ = IO_SOCKET_NEW;
  uint8_t socket_ = kNone;  // TCP: the listening socket
  NetPbuf* rx_chain_ = nullptr;
  uint16_t rx_offset_ = 0;  // bytes already read from the chain's front buffer

 private:
  // A zero threshold is always met: the caller is told at once instead of
  // arming the notifier with 0, which would stop the system.
  bool ZeroMin(uint32_t slot, uint16_t min, IoNotifyFn fn) {
    if (min != 0) return false;
    log_Error(IO_SOCKET_LOG_ZERO_MIN, HAL_HERE(), slot, 0);
    if (fn != nullptr) fn(head_.dev.context);
    return true;
  }

  Head head_{};
  uint8_t port_;
  uint8_t kind_;
  uint32_t address_;
  uint16_t port_number_;
  CountNotifier rx_notify_{};
  CountNotifier tx_notify_{};
  bool owner_closed_ = false;
  bool create_pending_ = false;  // a creation asked for and not yet reported
};

// ---- TCP server ---------------------------------------------------------------

class TcpServer final : public SocketObject {
 public:
  TcpServer(uint8_t port, uint32_t address, uint16_t port_number)
      : SocketObject(port, IO_SOCKET_KIND_TCP, address, port_number),
        ring_(static_cast<uint8_t*>(sys_Malloc(kRing))) {}
  ~TcpServer() override {
    net_PbufFree(pending_chain_);
    sys_Free(ring_);
  }

  bool Matches(uint8_t id) const override {
    return id != kNone && (id == socket_ || id == conn_ || id == pending_);
  }

  void OnBound(int32_t error) override {
    KernSchedLockGuard lock;
    if (state_ != IO_SOCKET_BINDING) return;
    if (error != 0) {
      Fail(IO_SOCKET_ERR_BOUND, static_cast<uint32_t>(error));
      return;
    }
    state_ = IO_SOCKET_LISTENING;
    net_SocketListenPost(socket_);
  }

  void OnAccepted(uint8_t listening, uint8_t id, int32_t error) override {
    KernSchedLockGuard lock;
    if (state_ < IO_SOCKET_LISTENING) SYS_FATAL(IO_SOCKET_FATAL_ACCEPTED, state_);
    if (state_ == IO_SOCKET_CLOSING) {
      if (error == 0) net_SocketCloseNotifyPost(id, ClosedCallback());
      return;
    }
    if (listening != socket_) SYS_FATAL(IO_SOCKET_FATAL_LISTENING, listening);
    if (error != 0) {
      Fail(IO_SOCKET_ERR_ACCEPTED, static_cast<uint32_t>(error));
      return;
    }
    if (state_ == IO_SOCKET_CLOSING_CONN) {
      // The old connection is still being closed: the new one waits for its
      // closed report (a later client replaces a waiting one).
      if (pending_ != kNone && pending_ != id) AbandonPending();
      pending_ = id;
      return;
    }
    if (state_ == IO_SOCKET_OPEN && id != conn_) net_SocketClosePost(conn_);
    TakeConnection(id, nullptr);
  }

  void OnData(uint8_t id, NetPbuf* buffer, uint32_t address, uint16_t) override {
    KernSchedLockGuard lock;
    if (address == 0) {
      net_PbufFree(buffer);
      Fail(IO_SOCKET_ERR_DATA, 0);
      return;
    }
    if (id == pending_) {
      if (buffer == nullptr) {
        AbandonPending();  // that client left before it was taken
      } else if (net_PbufTotalLength(buffer) == 0) {
        net_PbufFree(buffer);
      } else if (pending_chain_ == nullptr) {
        pending_chain_ = buffer;
      } else {
        net_PbufCat(pending_chain_, buffer);
      }
      return;
    }
    if (buffer == nullptr) {
      if (state_ == IO_SOCKET_OPEN) CloseConnection();
      return;
    }
    if (state_ == IO_SOCKET_CLOSING) {
      net_PbufFree(buffer);
      return;
    }
    AppendLocked(buffer);
  }

  void OnSendDone(uint8_t id, int32_t error) override {
    KernSchedLockGuard lock;
    if (error == 0 || id == pending_) return;
    Fail(IO_SOCKET_ERR_SEND_DONE, static_cast<uint32_t>(error));
  }

  void OnEvent(uint8_t id, uint16_t code) override {
    KernSchedLockGuard lock;
    if (code == 0 || code == 4 || code == 5) return;
    if (id == pending_) {
      AbandonPending();
      return;
    }
    if (code == 7) {
      PeerGone(IO_SOCKET_ERR_EVENT, code);
      return;
    }
    Fail(IO_SOCKET_ERR_EVENT, code);
  }

  void OnSent(uint8_t id, uint16_t count) override {
    KernSchedLockGuard lock;
    if (id == pending_) return;
    const uint16_t held = Held();
    if (count > held) count = held;  // never more than was sent
    head_pos_ = static_cast<uint16_t>((head_pos_ + count) % kRing);
  }

  void OnError(uint8_t id, uint16_t code) override {
    KernSchedLockGuard lock;
    if (code == 0) return;
    if (id == pending_) {
      AbandonPending();
      return;
    }
    if (code == 4 || code == 5 || code == 6) {
      PeerGone(IO_SOCKET_ERR_ERROR, code);
      return;
    }
    Fail(IO_SOCKET_ERR_ERROR, code);
  }

  void OnClosed(uint8_t id) override {
    KernSchedLockGuard lock;
    if (state_ == IO_SOCKET_CLOSING_CONN && id == conn_) {
      conn_ = kNone;
      state_ = IO_SOCKET_LISTENING;
      if (pending_ != kNone) {
        const uint8_t next = pending_;
        NetPbuf* early = pending_chain_;
        pending_ = kNone;
        pending_chain_ = nullptr;
        TakeConnection(next, early);
      }
      return;
    }
    if (state_ == IO_SOCKET_CLOSING && (id == conn_ || id == socket_)) {
      if (id == conn_) conn_ = kNone;
      if (id == socket_) socket_ = kNone;
      return;
    }
    SYS_FATAL(IO_SOCKET_FATAL_CLOSED, state_ | static_cast<uint32_t>(id) << 8);
  }

  uint16_t Write(const uint8_t* src, uint16_t length) override {
    {
      KernSchedLockGuard lock;
      if (state_ != IO_SOCKET_OPEN) return length;  // no connection: dropped as sent
      if (length == 0 || length > kUsable - Held()) return 0;
      // One send per contiguous piece; the bytes stay in the ring until
      // acknowledged.
      const uint16_t first = length < kRing - tail_ ? length : static_cast<uint16_t>(kRing - tail_);
      std::memcpy(ring_ + tail_, src, first);
      net_TcpWritePost(conn_, ring_ + tail_, first);
      if (first < length) {
        std::memcpy(ring_, src + first, length - first);
        net_TcpWritePost(conn_, ring_, static_cast<uint16_t>(length - first));
      }
      tail_ = static_cast<uint16_t>((tail_ + length) % kRing);
    }
    Refresh();
    return length;
  }

 protected:
  bool NoSockets() const override { return socket_ == kNone && conn_ == kNone && pending_ == kNone; }

  bool Readable() const override { return state_ >= IO_SOCKET_LISTENING && state_ <= IO_SOCKET_CLOSING_CONN; }

  uint16_t TxSpaceLocked() const override {
    if (state_ < IO_SOCKET_OPEN) return 0;
    if (state_ == IO_SOCKET_OPEN) return static_cast<uint16_t>(kUsable - Held());
    return kUsable;
  }

  // The connection's receive window opens by what the owner took.
  void Consumed(uint16_t n) override {
    if (n == 0 || conn_ == kNone) return;
    const NetRecvedRequest req{conn_, n};
    net_TcpRecvedPost(&req);
  }

  void Shutdown() override {
    if (state_ == IO_SOCKET_OPEN) net_SocketCloseNotifyPost(conn_, ClosedCallback());
    if (state_ >= IO_SOCKET_BINDING && state_ <= IO_SOCKET_CLOSING_CONN) {
      net_SocketCloseNotifyPost(socket_, ClosedCallback());
    }
    if (pending_ != kNone) AbandonPending();
    state_ = IO_SOCKET_CLOSING;
    DropRxLocked();
  }

 private:
  uint16_t Held() const { return static_cast<uint16_t>((tail_ + kRing - head_pos_) % kRing); }

  // A new connection becomes the current one: what the old one left
  // unread or unsent is dropped; early data of the new one becomes the rx
  // chain. Lock held.
  void TakeConnection(uint8_t id, NetPbuf* early) {
    conn_ = id;
    DropRxLocked();
    rx_chain_ = early;
    head_pos_ = 0;
    tail_ = 0;
    state_ = IO_SOCKET_OPEN;
  }

  // Peer closed or reset: in state 4 the connection is closed and the server
  // listens again once that is done; in states 5 and 6 it is under way.
  void PeerGone(uint32_t what, uint16_t code) {
    if (state_ == IO_SOCKET_OPEN) {
      CloseConnection();
    } else if (state_ < IO_SOCKET_OPEN) {
      Fail(what, code);
    }
  }

  void CloseConnection() {
    net_SocketCloseNotifyPost(conn_, ClosedCallback());
    state_ = IO_SOCKET_CLOSING_CONN;
  }

  void AbandonPending() {
    net_SocketClosePost(pending_);
    pending_ = kNone;
    net_PbufFree(pending_chain_);
    pending_chain_ = nullptr;
  }

  uint8_t* ring_;
  uint16_t head_pos_ = 0;  // oldest byte not yet acknowledged
  uint16_t tail_ = 0;      // where the next byte goes
  uint8_t conn_ = kNone;
  // A client accepted while the previous connection was still closing, and
  // what it sent meanwhile.
  uint8_t pending_ = kNone;
  NetPbuf* pending_chain_ = nullptr;
};

// ---- UDP endpoint -------------------------------------------------------------

class UdpEndpoint final : public SocketObject {
 public:
  UdpEndpoint(uint8_t port, uint8_t kind, uint32_t address, uint16_t port_number)
      : SocketObject(port, kind, address, port_number) {}

  void OnBound(int32_t error) override {
    KernSchedLockGuard lock;
    if (state_ == IO_SOCKET_CLOSING) return;
    if (state_ != IO_SOCKET_BINDING) SYS_FATAL(IO_SOCKET_FATAL_BOUND, state_);
    if (error != 0) {
      Fail(IO_SOCKET_ERR_BOUND, static_cast<uint32_t>(error));
      return;
    }
    state_ = IO_SOCKET_OPEN;
  }

  void OnAccepted(uint8_t, uint8_t, int32_t) override {
    SYS_FATAL(IO_SOCKET_FATAL_ACCEPTED, state_);
  }

  void OnData(uint8_t, NetPbuf* buffer, uint32_t address, uint16_t port) override {
    KernSchedLockGuard lock;
    if (address == 0) {
      net_PbufFree(buffer);
      Fail(IO_SOCKET_ERR_DATA, 0);
      return;
    }
    if (state_ == IO_SOCKET_CLOSING) {
      net_PbufFree(buffer);
      return;
    }
    peer_address_ = address;
    peer_port_ = port;
    if (buffer != nullptr) AppendLocked(buffer);
  }

  void OnSendDone(uint8_t, int32_t) override {}  // one datagram's fate; the port carries on

  void OnEvent(uint8_t, uint16_t code) override {
    KernSchedLockGuard lock;
    if (code != 0) Fail(IO_SOCKET_ERR_EVENT, code);
  }

  void OnSent(uint8_t, uint16_t count) override {
    KernSchedLockGuard lock;
    if (count == 0) Fail(IO_SOCKET_ERR_SENT, 0);
  }

  void OnError(uint8_t, uint16_t code) override {
    KernSchedLockGuard lock;
    if (code != 0) Fail(IO_SOCKET_ERR_ERROR, code);
  }

  void OnClosed(uint8_t id) override {
    KernSchedLockGuard lock;
    if (state_ != IO_SOCKET_CLOSING) SYS_FATAL(IO_SOCKET_FATAL_CLOSED, state_ | static_cast<uint32_t>(id) << 8);
    socket_ = kNone;
  }

  // A datagram to the sender of the last one received, in a packet buffer
  // the socket layer releases after sending. 0 when nothing can be sent:
  // not open, no peer yet, no buffer to be had, or a short copy.
  uint16_t Write(const uint8_t* src, uint16_t length) override {
    NetSendToRequest req{};
    {
      KernSchedLockGuard lock;
      if (state_ != IO_SOCKET_OPEN || peer_address_ == 0 || length == 0) return 0;
      req.socket = socket_;
      req.address = peer_address_;
      req.port = peer_port_;
    }
    req.pbuf = net_PbufAlloc(length);
    if (req.pbuf == nullptr) return 0;
    if (net_PbufCopyIn(req.pbuf, src, length) != length) {
      net_PbufFree(req.pbuf);
      return 0;
    }
    net_SocketSendToPost(&req);
    return length;
  }

 protected:
  bool Readable() const override { return state_ == IO_SOCKET_OPEN; }

  uint16_t TxSpaceLocked() const override {
    if (state_ < IO_SOCKET_OPEN) return 0;
    return kUsable;  // nothing is held: a datagram leaves at once
  }

  void Shutdown() override {
    if (state_ == IO_SOCKET_BINDING || state_ == IO_SOCKET_OPEN) net_SocketCloseNotifyPost(socket_, ClosedCallback());
    state_ = IO_SOCKET_CLOSING;
    DropRxLocked();
  }

 private:
  uint32_t peer_address_ = 0;  // 0: no datagram received yet
  uint16_t peer_port_ = 0;
};

// ---- Registry -------------------------------------------------------------------

struct Registry {
  uint32_t state;  // 1 registered
  uint8_t client;  // NET_CLIENT_NONE when the socket layer refused
  SocketObject** objects;
  uint32_t count;
  uint32_t capacity;
};

Registry* g_registry;  // changed under the scheduler lock

const NetClientCallbacks* Callbacks();

void MakeRegistry() {
  auto* r = static_cast<Registry*>(sys_Malloc(sizeof(Registry)));
  r->state = 1;
  r->client = NET_CLIENT_NONE;
  r->objects = nullptr;
  r->count = 0;
  r->capacity = 0;
  {
    KernSchedLockGuard lock;
    g_registry = r;
  }
  const uint8_t client = net_ClientRegister(Callbacks());
  KernSchedLockGuard lock;
  r->client = client;
}

SocketObject* FindByPortLocked(uint8_t port) {
  if (g_registry == nullptr) return nullptr;
  for (uint32_t i = 0; i < g_registry->count; i++) {
    if (g_registry->objects[i]->Port() == port) return g_registry->objects[i];
  }
  return nullptr;
}

SocketObject* FindBySocket(uint8_t id) {
  KernSchedLockGuard lock;
  if (g_registry == nullptr) return nullptr;
  for (uint32_t i = 0; i < g_registry->count; i++) {
    if (g_registry->objects[i]->Matches(id)) return g_registry->objects[i];
  }
  return nullptr;
}

void AddLocked(SocketObject* o) {
  Registry* r = g_registry;
  if (r->count == r->capacity) {
    const uint32_t capacity = r->capacity == 0 ? 4 : r->capacity * 2;
    auto* grown = static_cast<SocketObject**>(sys_Malloc(capacity * sizeof(SocketObject*)));
    for (uint32_t i = 0; i < r->count; i++) grown[i] = r->objects[i];
    sys_Free(r->objects);
    r->objects = grown;
    r->capacity = capacity;
  }
  r->objects[r->count++] = o;
}

// The object has finished closing: out of the registry and destroyed; the
// last one takes the registry and the network client with it. PERS task.
void Release(SocketObject* o) {
  Registry* gone = nullptr;
  {
    KernSchedLockGuard lock;
    Registry* r = g_registry;
    uint32_t i = 0;
    while (i < r->count && r->objects[i] != o) i++;
    for (; i + 1 < r->count; i++) r->objects[i] = r->objects[i + 1];
    r->count--;
    if (r->count == 0) {
      gone = r;
      g_registry = nullptr;
    }
  }
  o->~SocketObject();
  sys_FreeObject(o);
  if (gone != nullptr) {
    if (gone->client != NET_CLIENT_NONE) net_ClientUnregister(gone->client);
    sys_Free(gone->objects);
    sys_Free(gone);
  }
}

// After every report: notifiers brought up to date, and the object released
// when it has finished closing.
void Finish(SocketObject* o) {
  o->Refresh();
  if (o->Releasable()) Release(o);
}

// ---- Reports: carried from the CP task to the PERS task -----------------------

void HandleCreated(const NetCreatedEvent& r) {
  SocketObject* o;
  {
    KernSchedLockGuard lock;
    o = FindByPortLocked(r.tag);
  }
  if (o == nullptr) SYS_FATAL(IO_SOCKET_FATAL_NO_OBJECT, r.tag);
  o->OnCreated(r.socket, static_cast<int32_t>(r.status));
  Finish(o);
}

void HandleBound(const NetBoundEvent& r) {
  if (SocketObject* o = FindBySocket(r.socket)) {
    o->OnBound(static_cast<int32_t>(r.status));
    Finish(o);
  }
}

void HandleSendDone(const NetStatusEvent& r) {
  if (SocketObject* o = FindBySocket(r.socket)) {
    o->OnSendDone(r.socket, static_cast<int32_t>(r.status));
    Finish(o);
  }
}

// The socket layer's plain-argument reports (slots 6, 8, 9), as records to
// carry to the PERS task.
struct WrittenReport { uint8_t socket; uint16_t length; uint32_t status; };
struct AcceptedReport { uint8_t listening; uint8_t socket; };
struct AcknowledgedReport { uint8_t socket; uint16_t length; };

void HandleWritten(const WrittenReport& r) {
  if (SocketObject* o = FindBySocket(r.socket)) {
    o->OnEvent(r.socket, static_cast<uint16_t>(r.status));
    Finish(o);
  }
}

void HandleAccepted(const AcceptedReport& r) {
  if (SocketObject* o = FindBySocket(r.listening)) {
    o->OnAccepted(r.listening, r.socket, 0);
    Finish(o);
  }
}

void HandleSent(const AcknowledgedReport& r) {
  if (SocketObject* o = FindBySocket(r.socket)) {
    o->OnSent(r.socket, r.length);
    Finish(o);
  }
}

void HandleData(const NetDatagramEvent& r) {
  SocketObject* o = FindBySocket(r.socket);
  if (o == nullptr) {
    log_Error(IO_SOCKET_LOG_UNKNOWN_DATA, HAL_HERE(), r.socket, net_PbufTotalLength(r.pbuf));
    net_PbufFree(r.pbuf);
    return;
  }
  o->OnData(r.socket, r.pbuf, r.address, r.port);
  Finish(o);
}

void HandleError(const NetStatusEvent& r) {
  if (SocketObject* o = FindBySocket(r.socket)) {
    o->OnError(r.socket, static_cast<uint16_t>(r.status));
    Finish(o);
  }
}

void HandleClosed(const NetStatusEvent& r) {
  if (SocketObject* o = FindBySocket(r.socket)) {
    o->OnClosed(r.socket);
    Finish(o);
  }
}

// An owner's close whose sockets were all gone already: the release happens
// in the PERS task like every other.
void HandleOwnerClosed(void* args) {
  uint8_t port;
  std::memcpy(&port, args, sizeof port);
  SocketObject* o;
  {
    KernSchedLockGuard lock;
    o = FindByPortLocked(port);
  }
  if (o != nullptr && o->Releasable()) Release(o);
}

template <class R>
using Handler = void (*)(const R&);

template <class R, Handler<R> H>
void Deliver(void* args) {
  R r;
  std::memcpy(&r, args, sizeof r);
  H(r);
}

// A call-back of the socket layer (CP task): the report is copied into a
// deferred call to the PERS task.
template <class R, Handler<R> H>
void Repost(const R* report) {
  void* block = sys_PostCall(TASK_PERS, &Deliver<R, H>, sizeof(R));
  std::memcpy(block, report, sizeof(R));
  sys_PostCommit(TASK_PERS);
}

void Written(uint8_t socket, uint16_t length, uint32_t status) {
  const WrittenReport r{socket, length, status};
  Repost<WrittenReport, HandleWritten>(&r);
}
void Accepted(uint8_t listening, uint8_t socket) {
  const AcceptedReport r{listening, socket};
  Repost<AcceptedReport, HandleAccepted>(&r);
}
void Acknowledged(uint8_t socket, uint16_t length) {
  const AcknowledgedReport r{socket, length};
  Repost<AcknowledgedReport, HandleSent>(&r);
}

const NetClientCallbacks kCallbacks = {
    &Repost<NetCreatedEvent, HandleCreated>,   // 0
    &Repost<NetBoundEvent, HandleBound>,       // 1
    nullptr,
    nullptr,
    &Repost<NetStatusEvent, HandleSendDone>,   // 4
    nullptr,
    &Written,                                  // 6
    nullptr,
    &Accepted,                                 // 8
    &Acknowledged,                             // 9
    &Repost<NetDatagramEvent, HandleData>,     // 10
    &Repost<NetStatusEvent, HandleError>,      // 11
};

const NetClientCallbacks* Callbacks() { return &kCallbacks; }

NetCloseDoneFn SocketObject::ClosedCallback() { return &Repost<NetStatusEvent, HandleClosed>; }

// ---- Device slots ---------------------------------------------------------------

uint16_t SlotRxCount(IoDevice* d) { return SocketObject::Of(d)->RxCount(); }
uint16_t SlotTxSpace(IoDevice* d) { return SocketObject::Of(d)->TxSpace(); }
uint16_t SlotDiscard(IoDevice* d) { return SocketObject::Of(d)->DiscardRx(); }
uint16_t SlotRead(IoDevice* d, void* dst, uint16_t max) {
  return SocketObject::Of(d)->Read(static_cast<uint8_t*>(dst), max);
}
uint16_t SlotWrite(IoDevice* d, const void* src, uint16_t length) {
  return SocketObject::Of(d)->Write(static_cast<const uint8_t*>(src), length);
}
void SlotCancel(IoDevice* d) { SocketObject::Of(d)->CancelRx(); }
void SlotNotifyRx(IoDevice* d, uint16_t min, uint16_t timeout_ms, IoNotifyFn fn) {
  SocketObject::Of(d)->NotifyRx(min, timeout_ms, fn);
}
void SlotNotifyTx(IoDevice* d, uint16_t min, IoNotifyFn fn) { SocketObject::Of(d)->NotifyTx(min, fn); }
uint32_t SlotPortNumber(IoDevice* d) { return SocketObject::Of(d)->Port(); }
void SlotClose(IoDevice* d) {
  SocketObject* o = SocketObject::Of(d);
  const uint8_t port = o->Port();  // the PERS task may release the object once it is closed
  o->Close();
  void* block = sys_PostCall(TASK_PERS, &HandleOwnerClosed, sizeof port);
  std::memcpy(block, &port, sizeof port);
  sys_PostCommit(TASK_PERS);
}

const IoDeviceOps kOps = {
    nullptr,     nullptr,      SlotRxCount, SlotTxSpace,    SlotDiscard, SlotRead,
    SlotWrite,   SlotCancel,   SlotNotifyRx, SlotNotifyTx,  SlotPortNumber, nullptr,
    SlotClose,   nullptr,      nullptr,     nullptr,        nullptr,     nullptr,
};

const IoDeviceOps* Ops() { return &kOps; }

}  // namespace

void io_SocketRegistryStart() {
  bool exists;
  {
    KernSchedLockGuard lock;
    exists = g_registry != nullptr;
  }
  if (exists) SYS_FATAL(IO_SOCKET_FATAL_REGISTRY, 0);
  MakeRegistry();
}

uint32_t io_OpenSocketDevice(uint8_t, IoDevice** out, uint8_t port, uint8_t kind, uint32_t address,
                             uint16_t port_number) {
  if (kind != IO_SOCKET_KIND_TCP && kind != 1 && kind != IO_SOCKET_KIND_UDP) {
    *out = nullptr;  // no such device
    return 1;
  }
  bool have_registry;
  {
    KernSchedLockGuard lock;
    have_registry = g_registry != nullptr;
  }
  // Made again on demand after the last object took it away.
  if (!have_registry) MakeRegistry();
  SocketObject* o;
  uint8_t client;
  {
    KernSchedLockGuard lock;
    if (FindByPortLocked(port) != nullptr) SYS_FATAL(IO_SOCKET_FATAL_SECOND, port);
    if (kind == IO_SOCKET_KIND_TCP) {
      o = new (sys_AllocObject(sizeof(TcpServer))) TcpServer(port, address, port_number);
    } else {
      o = new (sys_AllocObject(sizeof(UdpEndpoint))) UdpEndpoint(port, kind, address, port_number);
    }
    AddLocked(o);
    client = g_registry->client;
  }
  o->Start(client);
  *out = o->Device();
  return 0;
}

void io_SocketDeviceTestReset() { g_registry = nullptr; }
