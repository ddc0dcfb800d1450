#include "tests/drivers/net_double.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "device_api/api_service.h"
#include "pers/services/route_listener.h"

NetDouble::NetDouble() : live_at_start_(net_PbufLiveCount()) { net_SetSocketDouble(this); }

NetDouble::~NetDouble() { net_SetSocketDouble(nullptr); }

void NetDouble::Reset() {
  requests_.clear();
  callbacks_ = nullptr;
  client_ = NET_CLIENT_NONE;
  register_result_ = 0;
  route_client_ = NET_CLIENT_NONE;
  pbuf_available_ = true;
  pending_closes_.clear();
  live_at_start_ = net_PbufLiveCount();
}

std::vector<NetRequest> NetDouble::Take() {
  std::vector<NetRequest> out;
  out.swap(requests_);
  return out;
}

size_t NetDouble::Count(NetOp op) const {
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [op](const NetRequest& r) { return r.op == op; }));
}

const NetRequest* NetDouble::Last(NetOp op) const {
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->op == op) return &*it;
  }
  return nullptr;
}

const NetClientCallbacks* NetDouble::Table() const {
  if (!callbacks_) ADD_FAILURE() << "a report with no client registered";
  return callbacks_;
}

NetPbuf* NetDouble::Chain(const std::vector<std::vector<uint8_t>>& pieces) {
  building_ = true;
  NetPbuf* chain = nullptr;
  for (const auto& piece : pieces) {
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(piece.size()));
    net_PbufCopyIn(p, piece.data(), static_cast<uint16_t>(piece.size()));
    if (chain) net_PbufCat(chain, p); else chain = p;
  }
  if (!chain) chain = net_PbufAlloc(0);
  building_ = false;
  return chain;
}

void NetDouble::ReportCreated(uint8_t socket, uint8_t tag, uint32_t status) {
  NetCreatedEvent r{socket, tag, status};
  if (auto* t = Table()) t->onCreated(&r);
}

void NetDouble::ReportBound(uint8_t socket, uint32_t status, uint16_t port) {
  NetBoundEvent r{socket, port, status};
  if (auto* t = Table()) t->onBound(&r);
}

void NetDouble::ReportSendDone(uint8_t socket, uint32_t status) {
  NetStatusEvent r{socket, status};
  if (auto* t = Table()) t->onSentTo(&r);
}

void NetDouble::ReportEvent(uint8_t socket, uint16_t code) {
  if (auto* t = Table()) t->onWritten(socket, 0, code);
}

void NetDouble::ReportAccepted(uint8_t listening, uint8_t socket) {
  if (auto* t = Table()) t->onAccepted(listening, socket);
}

void NetDouble::ReportSent(uint8_t socket, uint16_t count) {
  if (auto* t = Table()) t->onAcknowledged(socket, count);
}

void NetDouble::ReportData(uint8_t socket, const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port) {
  ReportDataChain(socket, {bytes}, address, port);
}

void NetDouble::ReportDataChain(uint8_t socket, const std::vector<std::vector<uint8_t>>& pieces, uint32_t address,
                                uint16_t port) {
  auto* t = Table();
  if (!t) return;
  NetDatagramEvent r{socket, Chain(pieces), address, port};
  t->onReceived(&r);
}

void NetDouble::ReportPeerClosed(uint8_t socket, uint32_t address, uint16_t port) {
  NetDatagramEvent r{socket, nullptr, address, port};
  if (auto* t = Table()) t->onReceived(&r);
}

void NetDouble::ReportError(uint8_t socket, uint16_t code) {
  NetStatusEvent r{socket, code};
  if (auto* t = Table()) t->onError(&r);
}

bool NetDouble::ReportClosed(uint8_t socket) {
  auto it = std::find_if(pending_closes_.begin(), pending_closes_.end(),
                         [socket](const PendingClose& c) { return c.socket == socket; });
  if (it == pending_closes_.end()) return false;
  NetCloseDoneFn fn = it->fn;
  pending_closes_.erase(it);
  NetStatusEvent r{socket, 0};
  fn(&r);
  return true;
}

bool NetDouble::ClosePending(uint8_t socket) const {
  return std::any_of(pending_closes_.begin(), pending_closes_.end(),
                     [socket](const PendingClose& c) { return c.socket == socket; });
}

int64_t NetDouble::OutstandingPbufs() const {
  return static_cast<int64_t>(net_PbufLiveCount()) - static_cast<int64_t>(live_at_start_);
}

uint8_t NetDouble::ClientRegister(const NetClientCallbacks* table) {
  if (table != nullptr && table->onCreated == pers_RouteSocketCreated) {
    route_client_ = NET_CLIENTS - 1;
    return route_client_;
  }
  // The device API's service starts with every boot: not the client under test.
  if (table != nullptr && table->onCreated == api_OnSocketCreated) {
    api_client_ = NET_CLIENTS - 2;
    return api_client_;
  }
  NetRequest r;
  r.op = NetOp::kRegister;
  r.client = register_result_;
  requests_.push_back(r);
  if (register_result_ < NET_CLIENTS) {
    callbacks_ = table;
    client_ = register_result_;
  }
  return register_result_;
}

void NetDouble::ClientUnregister(uint8_t client) {
  NetRequest r;
  r.op = NetOp::kUnregister;
  r.client = client;
  requests_.push_back(r);
  if (client == client_) {
    callbacks_ = nullptr;
    client_ = NET_CLIENT_NONE;
  }
}

void NetDouble::Create(const NetCreateRequest& req) {
  if (req.client == route_client_ || req.client == api_client_) return;
  NetRequest r;
  r.op = NetOp::kCreate;
  r.client = req.client;
  r.tag = req.tag;
  r.type = req.type;
  requests_.push_back(r);
}

void NetDouble::Bind(const NetAddrRequest& req) {
  NetRequest r;
  r.op = NetOp::kBind;
  r.socket = req.socket;
  r.address = req.address;
  r.port = req.port;
  requests_.push_back(r);
}

void NetDouble::Listen(uint8_t socket) {
  NetRequest r;
  r.op = NetOp::kListen;
  r.socket = socket;
  requests_.push_back(r);
}

void NetDouble::Recved(const NetRecvedRequest& req) {
  NetRequest r;
  r.op = NetOp::kRecved;
  r.socket = req.socket;
  r.count = req.length;
  requests_.push_back(r);
}

void NetDouble::Write(uint8_t socket, const uint8_t* data, uint16_t length) {
  NetRequest r;
  r.op = NetOp::kSend;
  r.socket = socket;
  r.count = length;
  r.where = data;
  r.data.assign(data, data + length);
  requests_.push_back(r);
}

void NetDouble::SendTo(const NetSendToRequest& req) {
  NetRequest r;
  r.op = NetOp::kSendTo;
  r.socket = req.socket;
  r.address = req.address;
  r.port = req.port;
  r.data.resize(net_PbufTotalLength(req.pbuf));
  net_PbufCopyOut(req.pbuf, r.data.data(), static_cast<uint16_t>(r.data.size()));
  r.count = static_cast<uint16_t>(r.data.size());
  requests_.push_back(r);
  net_PbufFree(req.pbuf);  // sent at once: the socket layer releases the buffer
}

void NetDouble::Close(uint8_t socket) {
  NetRequest r;
  r.op = NetOp::kClose;
  r.socket = socket;
  requests_.push_back(r);
}

void NetDouble::CloseNotify(uint8_t socket, NetCloseDoneFn fn) {
  NetRequest r;
  r.op = NetOp::kCloseNotify;
  r.socket = socket;
  r.closed = fn;
  requests_.push_back(r);
  pending_closes_.push_back({socket, fn});
}

bool NetDouble::PbufAvailable(uint16_t) { return building_ || pbuf_available_; }
