// A recording stand-in for the IP socket layer: installed on construction
// (removed on destruction), it records every request in order, plays the
// registered client's call-backs to inject reports as the CP task would, and
// counts the packet buffers still held so that a test can catch leaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_socket_double.h"

enum class NetOp : uint8_t { kRegister, kUnregister, kCreate, kBind, kListen, kRecved, kSend, kSendTo, kClose, kCloseNotify };

// One request; the fields that the request does not carry keep their defaults.
struct NetRequest {
  NetOp op = NetOp::kRegister;
  uint8_t client = NET_CLIENT_NONE;  // kRegister (the index given), kUnregister, kCreate
  uint8_t socket = NET_SOCKET_NONE;  // every socket request
  uint8_t tag = 0;                   // kCreate
  uint32_t type = 0;                 // kCreate
  uint32_t address = 0;              // kBind, kSendTo
  uint16_t port = 0;                 // kBind, kSendTo
  uint16_t count = 0;                // kRecved; kSend, kSendTo: the length
  std::vector<uint8_t> data;         // kSend: the bytes at the request; kSendTo: the buffer's bytes
  const uint8_t* where = nullptr;    // kSend: the pointer given
  NetCloseDoneFn closed = nullptr;   // kCloseNotify
};

class NetDouble : public NetSocketDouble {
 public:
  static constexpr uint32_t kPeerAddress = 0x0A000002;  // 10.0.0.2
  static constexpr uint16_t kPeerPort = 4001;

  NetDouble();
  ~NetDouble() override;
  NetDouble(const NetDouble&) = delete;
  NetDouble& operator=(const NetDouble&) = delete;

  // Requests, in order.
  const std::vector<NetRequest>& Requests() const { return requests_; }
  std::vector<NetRequest> Take();  // the requests so far; the record starts again
  void Clear() { requests_.clear(); }
  // Forgets everything (requests, client, pending closes, settings) and counts
  // packet buffers from now on: for a new boot within one test.
  void Reset();
  size_t Count(NetOp op) const;
  const NetRequest* Last(NetOp op) const;  // null when none

  // Registration.
  bool Registered() const { return callbacks_ != nullptr; }
  uint8_t Client() const { return client_; }
  const NetClientCallbacks* Callbacks() const { return callbacks_; }
  void SetRegisterResult(uint8_t index) { register_result_ = index; }  // default 0; 12: table full

  // Reports through the registered client's call-backs (none registered: the
  // test fails). A data report's chain is built from the pieces, one buffer
  // each; an empty piece list makes one empty buffer.
  void ReportCreated(uint8_t socket, uint8_t tag, uint32_t status = 0);
  void ReportBound(uint8_t socket, uint32_t status = 0, uint16_t port = 0);
  void ReportSendDone(uint8_t socket, uint32_t status = 0);  // slot 4, onSentTo
  void ReportEvent(uint8_t socket, uint16_t code);           // slot 6, onWritten's status
  void ReportAccepted(uint8_t listening, uint8_t socket);
  void ReportSent(uint8_t socket, uint16_t count);
  void ReportData(uint8_t socket, const std::vector<uint8_t>& bytes, uint32_t address = kPeerAddress,
                  uint16_t port = kPeerPort);
  void ReportDataChain(uint8_t socket, const std::vector<std::vector<uint8_t>>& pieces,
                       uint32_t address = kPeerAddress, uint16_t port = kPeerPort);
  void ReportPeerClosed(uint8_t socket, uint32_t address = kPeerAddress, uint16_t port = kPeerPort);
  void ReportError(uint8_t socket, uint16_t code);
  // Completes a close-with-completion request of the socket: calls the
  // function it named and forgets it. False when none is pending.
  bool ReportClosed(uint8_t socket);
  bool ClosePending(uint8_t socket) const;

  // Packet buffers.
  void SetPbufAvailable(bool yes) { pbuf_available_ = yes; }
  int64_t OutstandingPbufs() const;  // allocated since construction and not yet freed

  // NetSocketDouble.
  uint8_t ClientRegister(const NetClientCallbacks* table) override;
  void ClientUnregister(uint8_t client) override;
  void Create(const NetCreateRequest& req) override;
  void Bind(const NetAddrRequest& req) override;
  void Listen(uint8_t socket) override;
  void Recved(const NetRecvedRequest& req) override;
  void Write(uint8_t socket, const uint8_t* data, uint16_t length) override;
  void SendTo(const NetSendToRequest& req) override;
  void Close(uint8_t socket) override;
  void CloseNotify(uint8_t socket, NetCloseDoneFn fn) override;
  bool PbufAvailable(uint16_t length) override;

 private:
  const NetClientCallbacks* Table() const;
  NetPbuf* Chain(const std::vector<std::vector<uint8_t>>& pieces);

  std::vector<NetRequest> requests_;
  const NetClientCallbacks* callbacks_ = nullptr;
  uint8_t client_ = NET_CLIENT_NONE;
  uint8_t register_result_ = 0;
  // The PERS start's default route listener is a client of the socket layer
  // too. The double plays the socket devices' client only: the listener gets
  // index 11, and neither its registration nor its socket request is
  // recorded, so it waits for its socket as in the running radio.
  uint8_t route_client_ = NET_CLIENT_NONE;
  uint8_t api_client_ = NET_CLIENT_NONE;  // the device API's service
  bool pbuf_available_ = true;
  bool building_ = false;
  uint32_t live_at_start_ = 0;
  struct PendingClose { uint8_t socket; NetCloseDoneFn fn; };
  std::vector<PendingClose> pending_closes_;
};
