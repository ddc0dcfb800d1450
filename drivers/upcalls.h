// What the drivers need of the layers above them. Each function here is
// bound at link time; "(folder: file)" on its line, in the comment above it
// or in its section's heading names the file that defines it (the layer
// check holds both to the symbol tables). One declaration per call, each the
// only one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/net_client.h"
#include "platform/kernel/kernel.h"

struct IoDevice;

// ---- IO_HI task entry -------------------------------------------------------------

// The DSP start of the IO_HI task: boot load, 21 ms, link start, alive check
// (low byte 1); any failure stops the system (radio_hw: dsp_link.cpp).
void dsp_StartSequence();
// The audio mutex: created on the first call, which the IO_HI start makes
// before the audio variant is first set (radio_hw: audio_routes.cpp).
KernMutex* ioapas_AudioMutex();
// DSP opcode 35 under the audio mutex (radio_hw: audio_routes.cpp).
void ioapas_SetAudioVariant(uint32_t variant);
// The audio output selection's start; returns 0 (radio_hw: audio_outputs.cpp).
uint32_t ioapas_OutputInit();
// DSP opcode 146 (radio_hw: audio_outputs.cpp).
void ioapas_SetAudioMode(uint8_t mode);

// ---- IO_HI task messages ---------------------------------------------------------

// Message 0x9001: RF control's pending supply check (radio_hw: tx_supervision.cpp).
void iotxrx_EnableSupplyCheck();

// ---- The ADC --------------------------------------------------------------------

// After io_AdcSampleAll(1): the transmitter supervision's sample is ready
// (radio_hw: tx_supervision.cpp).
void iotxrx_SupervisionSampleDone();

// ---- IO_LO_HP task -----------------------------------------------------------------

// The transmitter supervision's start check; true when started
// (radio_hw: tx_supervision.cpp).
bool iotxrx_SupervisionStart();
// Post the DSP peak-meter and stack checks to the CP task; they do work once
// the CP start has enabled them (radio_hw: dsp_monitor.cpp).
void dsp_PeakMetersCheckPost();
void dsp_StackCheckPost();

// ---- Battery gauge -------------------------------------------------------------------

// True while the RF FPGA's transmitter status field reads 2 (on air)
// (radio_hw: iotxrx_ops.cpp).
bool iotxrx_FpgaStatus2Is2();

// ---- Framed serial link: the DSP tunnel ----------------------------------------

// DSP opcode 157 with {u16 tag, u16 word count, 2 * count bytes of words};
// a failed command stops the system (radio_hw: dsp_command.cpp).
void dsp_LinkTunnelCommand(uint16_t tag, uint16_t count, const uint8_t* words);
// Puts the framed link's entries in place for DSP messages 78 (block) and
// 79 (status) (radio_hw: dsp_incoming.cpp).
void dsp_LinkTunnelEntriesSet();

// ---- Structured event logs ------------------------------------------------------

// The one record in which the radio holds a GPS position (the latest fix as
// the location service keeps it, and every copy of it). Field order and
// natural alignment give 352 bytes; the offsets below are pinned because
// fix records cross tasks as raw copies of this layout.
struct GpsFix {
  uint32_t kind;            // sentence the fix was built from: 1 RMC, 2 GGA, 4 GSA; 0 none
  uint8_t periodMark;       // set when the receiver went silent; such a fix is not reported
  uint8_t formatError;      // 1: a field was malformed or out of range
  uint8_t hasRmc;           // 1: the RMC part is present
  uint8_t hasGga;           // 1: the GGA part is present
  char rmcText[128];        // the RMC sentence as received, NUL-terminated
  char ggaText[128];        // the GGA (or GSA) sentence as received
  uint32_t status;          // 0 invalid, 1 valid, 2 stale, 3 none
  uint8_t hour, minute, second;  // UTC time of the fix
  uint8_t year, month, day;      // UTC date (two-digit year)
  uint16_t latDegrees, latMinutes, latMinuteFraction;  // 0..89, 0..59, 1/10000 minute
  uint32_t latHemisphere;   // 1 north, 2 south
  uint16_t lonDegrees, lonMinutes, lonMinuteFraction;  // 0..179, 0..59, 1/10000 minute
  uint32_t lonHemisphere;   // 3 east, 4 west
  int16_t speedKnots;
  uint16_t speedTenths;
  int16_t courseDegrees;
  uint16_t courseTenths;
  int16_t variationDegrees;
  uint16_t variationTenths;
  uint32_t variationDirection;  // 3 east, 4 west
  int16_t altitudeMetres;       // above mean sea level, clamped to 16 bits
  uint16_t altitudeTenths;      // no sign
  uint16_t hdop, hdopTenths;
  uint16_t satellitesInFix;
  uint16_t satellitesLatest;
  uint64_t receivedMs;      // system ms at which the sentence was taken in
  uint32_t checksumErrors;  // only in the copy gps_GetLatestFix hands out
  uint64_t lastValidMs;     // receivedMs of the last fix that was valid when stored
};
static_assert(sizeof(GpsFix) == 352);
static_assert(offsetof(GpsFix, periodMark) == 4);
static_assert(offsetof(GpsFix, status) == 264);
static_assert(offsetof(GpsFix, receivedMs) == 328);
static_assert(offsetof(GpsFix, lastValidMs) == 344);
// Non-zero when the receiver is running; copies the latest fix
// (location: gps/gps_fix.cpp).
uint32_t gps_GetLatestFix(GpsFix* out);

// ---- Packet data's hex line channels on serial devices (packet_data: hexline/hex_lines.cpp)
//
// A channel carries byte messages as lines of hexadecimal text. Received
// lines are decoded and handed to the line call-back, whose block belongs to
// the owner from then on; every send request is answered through the accept
// call-back (1 queued, 0 refused: 20 sends already wait). A sent block is the
// channel's: freed after writing, never handed back.

struct PdLine {
  void* block;      // the decoded bytes (heap block)
  uint32_t length;  // bytes in block
  uint32_t zero;    // always 0
};
using PdLineFn = void (*)(const PdLine* line);
using PdAcceptFn = void (*)(uint8_t accepted);
struct PdHexChannel {
  IoDevice* device;
  PdLineFn line;      // may be null: lines are then freed unread
  PdAcceptFn accept;  // may be null
};
// Posts to the PERS task the registration of a channel on the device.
void pd_HexChannelOpen(const PdHexChannel* channel);
struct PdHexSend {
  IoDevice* device;
  void* data;  // heap block, handed over
  uint32_t length;
  uint32_t unused;
  uint8_t raw;  // 1: sent as given; 0: as lower-case hex digits and a CR
};
// In the PERS task: queues the block on the device's channel (a device
// without a channel stops the system).
void pd_HexChannelSend(const PdHexSend* send);

// ---- The IP socket layer (packet_data: net/net_sockets.cpp) -------------------------
//
// The socket devices' client interface (its records: drivers/net_client.h).
// Requests are posted to the CP task; reports come through the client's
// call-backs on the CP task.

uint8_t net_ClientRegister(const NetClientCallbacks* table);  // 0..11; a 13th stops the radio
void net_ClientUnregister(uint8_t client);
void net_SocketCreatePost(const NetCreateRequest* req);
void net_SocketBindPost(const NetAddrRequest* req);
void net_SocketListenPost(uint8_t socket);
void net_TcpRecvedPost(const NetRecvedRequest* req);
// A TCP write; the bytes stay valid until the request has run on the CP task.
void net_TcpWritePost(uint8_t socket, const uint8_t* data, uint16_t length);
void net_SocketSendToPost(const NetSendToRequest* req);
void net_SocketClosePost(uint8_t socket);
void net_SocketCloseNotifyPost(uint8_t socket, NetCloseDoneFn done);

// ---- Packet buffers (packet_data: net/net_pbuf.cpp) ----------------------------------
//
// lwIP pbufs; a null pbuf is none. Each function checks the chain it is given.

NetPbuf* net_PbufAlloc(uint16_t length);  // null when the stack has no memory
void net_PbufFree(NetPbuf* p);
uint32_t net_PbufTotalLength(const NetPbuf* p);
uint16_t net_PbufCopyIn(NetPbuf* p, const void* src, uint16_t length);
void net_PbufCat(NetPbuf* head, NetPbuf* tail);  // the tail's reference passes to the head
// Copies count bytes from *offset into the head pbuf on, freeing each pbuf
// read to its end and moving *head and *offset on (a TCP receive chain read
// piece by piece); past the chain's end stops the radio.
void net_PbufChainRead(NetPbuf** head, void* dst, uint16_t count, uint16_t* offset);
