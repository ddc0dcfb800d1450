// The IP socket layer's client interface, as used by the socket devices: a
// 12-entry client table, socket requests posted to the CP task, reports
// through each client's call-back table (called in the CP task), and packet
// buffer chains.
//
// Until the packet-data subsystem runs its socket layer here, these calls are
// placeholders that pass every request to an installed NetSocketDouble (tests
// record requests and inject reports through it); with none installed a
// request is dropped and a buffer allocation fails.
#pragma once

#include "drivers/net_client.h"
#include "drivers/upcalls.h"

// Stand-in for the socket layer until it exists: every request above is
// passed to the installed double.
struct NetSocketDouble {
  virtual ~NetSocketDouble() = default;
  virtual uint8_t ClientRegister(const NetClientCallbacks* table) = 0;
  virtual void ClientUnregister(uint8_t client) = 0;
  virtual void Create(const NetCreateRequest& req) = 0;
  virtual void Bind(const NetBindRequest& req) = 0;
  virtual void Listen(uint8_t socket) = 0;
  virtual void Recved(const NetRecvedRequest& req) = 0;
  virtual void Send(uint8_t socket, const uint8_t* data, uint16_t length) = 0;
  virtual void SendTo(const NetSendToRequest& req) = 0;
  virtual void Close(uint8_t socket) = 0;
  virtual void CloseNotify(uint8_t socket, NetClosedFn fn) = 0;
  // null: no buffer can be had (tests of a shortage).
  virtual bool PbufAvailable(uint16_t length) = 0;
};
void net_SetSocketDouble(NetSocketDouble* d);  // null removes it
// The client table of the running radio starts empty (a new boot in one
// test process).
void net_ClientTableTestReset();
// Copies the chain into a new stream (its owner frees it with
// sys_StreamFree) and frees the chain.
struct ByteStream;
ByteStream* net_PbufToStreamFree(NetPbuf* buffer);
// Buffers allocated and not yet freed (the stand-in's count, for leak checks).
uint32_t net_PbufLiveCount();
