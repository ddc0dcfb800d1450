// Test support only: a request sink installed in place of the socket layer.
// Every posted request goes to it instead of the CP task; tests record the
// requests and play the client's call-backs themselves.
#pragma once

#include "drivers/net_client.h"
#include "packet_data/net/net_sockets.h"

struct NetSocketDouble {
  virtual ~NetSocketDouble() = default;
  virtual uint8_t ClientRegister(const NetClientCallbacks* table) = 0;
  virtual void ClientUnregister(uint8_t client) = 0;
  virtual void Create(const NetCreateRequest& req) = 0;
  virtual void Bind(const NetAddrRequest& req) = 0;
  virtual void Listen(uint8_t socket) = 0;
  virtual void Recved(const NetRecvedRequest& req) = 0;
  virtual void Write(uint8_t socket, const uint8_t* data, uint16_t length) = 0;
  virtual void SendTo(const NetSendToRequest& req) = 0;
  virtual void Close(uint8_t socket) = 0;
  virtual void CloseNotify(uint8_t socket, NetCloseDoneFn fn) = 0;
  // false: no pbuf can be had (tests of a shortage).
  virtual bool PbufAvailable(uint16_t length) = 0;
};
