#include "calls/arbiter/remote_commands.h"

#include <cstring>

#include "calls/arbiter/remote_port.h"
#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/cp_task.h"
#include "cp/network/data_service.h"
#include "drivers/upcalls.h"
#include "location/gps/location_client.h"
#include "platform/hal/hal.h"
#include "serial_cmd/long_reports.h"
#include "serial_cmd/scp_commands.h"
#include "storage/nv_store.h"

namespace {

constexpr uint32_t kSendMode = 0;  // unconfirmed delivery
constexpr uint32_t kNoClient = 0xFFFFFFFF;

struct State {
  uint32_t host;      // cached host address, 0 until read
  uint32_t client;    // the periodic location client, kNoClient until registered
};
State g = {0, kNoClient};

void SentDone(ByteStream* datagram, uint32_t) { sys_StreamFree(datagram); }
void Received(ByteStream* datagram, uint32_t source, uint32_t, uint32_t) { call_RemoteOnDatagram(datagram, source); }

void Reply(uint32_t to, uint8_t cls, uint8_t type, const uint8_t* data, uint32_t n) {
  call_RemoteSend(to, cls, type, n, data);
}
void ReplyByte(uint32_t to, uint8_t cls, uint8_t type, uint8_t v) { Reply(to, cls, type, &v, 1); }
void ReplyWord(uint32_t to, uint8_t cls, uint8_t type, uint32_t v) {
  uint8_t b[4];
  sys_PutBe32(b, v);
  Reply(to, cls, type, b, 4);
}

// On the PERS task: a fix (a posted copy) as the location record to the host.
void SendFix(void* args) {
  uint8_t record[REMOTE_LOCATION_BYTES];
  remote_LocationRecord(*static_cast<const GpsFix*>(args), record);
  Reply(call_RemoteHostAddress(), 130, 1, record, sizeof record);
}
void PostFix(const GpsFix& fix) {
  void* args = sys_PostCall(TASK_PERS, SendFix, sizeof fix);
  std::memcpy(args, &fix, sizeof fix);
  sys_PostCommit(TASK_PERS);
}
// The location client's call-back, on any task (the fix engine's).
void OnClientFix(const LocationReportFix* report) { PostFix(report->fix); }

void ServeLocation(uint8_t type, uint32_t n, const uint8_t* data) {
  const uint32_t host = call_RemoteHostAddress();
  if (!pers_GpsPortEnabled()) return ReplyByte(host, 130, 0, 0);
  switch (type) {
    case 0:
      return ReplyByte(host, 130, 0, 1);
    case 1: {
      GpsFix fix{};
      (void)gps_GetLatestFix(&fix);
      return PostFix(fix);
    }
    case 2:
      if (n != 2) return;
      if (g.client == kNoClient)
        g.client = location_client_register(OnClientFix, REMOTE_LOCATION_KIND, REMOTE_LOCATION_MODE);
      (void)location_client_set_interval(static_cast<uint16_t>(g.client), uint32_t{sys_GetBe16(data)} * 1000u, REMOTE_LOCATION_TIMED);
      return;
    default:
      return;
  }
}

void Serve(uint32_t source, uint8_t cls, uint8_t type, uint32_t n, const uint8_t* data) {
  switch (cls) {
    case 0:
      switch (type) {
        case 0:
          return ReplyWord(call_RemoteHostAddress(), 128, 0, 1);
        case 1:
          if (n == 4) return ReplyWord(source, 128, 1, call_RemoteSetHostAddress(sys_GetBe32(data)));
          return ReplyWord(source, 128, 1, call_RemoteHostAddress());
        case 2:
          return Reply(call_RemoteHostAddress(), 128, 2, nullptr, 0);
        default:
          return;  // type 3 and the others: nothing
      }
    case 1:
      return ReplyByte(call_RemoteHostAddress(), 129, 0, 0);
    case 2:
      return ServeLocation(type, n, data);
    default:
      return;
  }
}

// On the PERS task: a host block's copy.
void HostBlock(void* args) {
  const uint8_t* block = static_cast<const uint8_t*>(args);
  uint32_t n = block[REMOTE_TEXT_MAX];
  if (n > REMOTE_TEXT_MAX) {
    log_Error(REMOTE_LOG_BLOCK_LENGTH, HAL_HERE(), n, 0);
    n = REMOTE_TEXT_MAX;
  }
  call_RemoteTextParse(reinterpret_cast<const char*>(block), n);
}

}  // namespace

void remote_LocationRecord(const GpsFix& fix, uint8_t* out) {
  out[0] = fix.status == 1 ? 1 : 0;
  sys_PutBe16(out + 1, fix.hour);
  sys_PutBe16(out + 3, fix.minute);
  sys_PutBe16(out + 5, fix.second);
  sys_PutBe16(out + 7, fix.latDegrees);
  sys_PutBe16(out + 9, fix.latMinutes);
  sys_PutBe16(out + 11, fix.latMinuteFraction);
  out[13] = fix.latHemisphere == 1 ? 'N' : 'S';
  sys_PutBe16(out + 14, fix.lonDegrees);
  sys_PutBe16(out + 16, fix.lonMinutes);
  sys_PutBe16(out + 18, fix.lonMinuteFraction);
  out[20] = fix.lonHemisphere == 3 ? 'E' : 'W';
  sys_PutBe16(out + 21, static_cast<uint16_t>(fix.speedKnots));
  sys_PutBe16(out + 23, fix.speedTenths);
  sys_PutBe16(out + 25, static_cast<uint16_t>(fix.courseDegrees));
  sys_PutBe16(out + 27, fix.courseTenths);
}

void call_RemoteServiceRegister() {
  call_RemoteServiceUnregister();
  if (pd_ServiceRegister(REMOTE_SAP, REMOTE_MFID, TASK_PERS, SentDone, Received) == 0)
    log_Error(REMOTE_LOG_REGISTER, HAL_HERE(), REMOTE_SAP, REMOTE_MFID);
}

void call_RemoteServiceUnregister() { pd_ServiceUnregister(REMOTE_SAP, REMOTE_MFID); }

void call_RemoteSend(uint32_t address, uint8_t cls, uint8_t type, uint32_t n, const uint8_t* data) {
  // The CP task routes the packet data messages only in its alternate
  // state; a send in another state would stop the radio there.
  if (cp_CpStateGet() != CP_STATE_ALTERNATE) {
    log_Error(REMOTE_LOG_NO_DATA_PATH, HAL_HERE(), address, cp_CpStateGet());
    return;
  }
  if (n > REMOTE_DATA_MAX) {
    log_Error(REMOTE_LOG_TOO_LONG, HAL_HERE(), cls, n);
    return;
  }
  auto* frame = static_cast<uint8_t*>(sys_Malloc(REMOTE_HEAD + n));
  frame[0] = cls;
  frame[1] = type;
  frame[2] = static_cast<uint8_t>(n);
  if (n != 0) std::memcpy(frame + REMOTE_HEAD, data, n);
  ByteStream* stream = sys_StreamNewReader(frame, REMOTE_HEAD + n, 0);  // takes the frame
  if (stream == nullptr) {
    sys_Free(frame);
    log_Error(REMOTE_LOG_NO_STREAM, HAL_HERE(), address, n);
    return;
  }
  pd_ServiceSend(REMOTE_SAP, REMOTE_MFID, stream, kSendMode, address, 0);
}

void call_RemoteOnDatagram(ByteStream* stream, uint32_t source) {
  uint8_t head[REMOTE_HEAD];
  uint8_t data[0xFF];
  if (sys_StreamAvailable(stream) >= REMOTE_HEAD && sys_StreamReadBytes(stream, head, REMOTE_HEAD) == REMOTE_HEAD) {
    const uint32_t n = head[2];
    // Shorter than its length byte says: dropped without an answer.
    if (sys_StreamAvailable(stream) >= n && sys_StreamReadBytes(stream, data, n) == n)
      call_RemoteDispatch(source, head[0], head[1], n, data);
  }
  pd_DatagramRelease(stream, 0);
}

void call_RemoteDispatch(uint32_t source, uint8_t cls, uint8_t type, uint32_t n, const uint8_t* data) {
  if ((cls & REMOTE_RESPONSE_BIT) == 0) return Serve(source, cls, type, n, data);
  const uint8_t base = cls & static_cast<uint8_t>(~REMOTE_RESPONSE_BIT);
  char text[REMOTE_TEXT_MAX + 1];
  uint32_t length = 0;
  switch (remote_ResponseText(base, type, data, n, text, &length)) {
    case RemoteText::Text:
      return call_RemoteTextOut(source, base, type, length, text);
    case RemoteText::TooLong:
      log_Error(REMOTE_LOG_TYPE5_LONG, HAL_HERE(), source, n);
      return;
    case RemoteText::Nothing:
      return;
  }
}

void call_RemoteTextStart() {
  if (!call_RemotePortWanted()) scp_SetFrameHook(call_RemoteOnHostLine);
}

void call_RemoteOnHostLine(const uint8_t* block) {
  void* args = sys_PostCall(TASK_PERS, HostBlock, REMOTE_BLOCK);
  std::memcpy(args, block, REMOTE_BLOCK);
  sys_PostCommit(TASK_PERS);
}

void call_RemoteTextParse(const char* text, uint32_t length) {
  RemoteFrame f;
  uint32_t odd = 0;
  const bool ok = remote_ParseLine(text, length, &f, &odd);
  if (odd != 0) log_Error(REMOTE_LOG_SEPARATOR, HAL_HERE(), odd, 0);
  if (ok) call_RemoteSend(f.address, f.cls, f.type, f.n, f.data);
}

void call_RemoteTextOut(uint32_t address, uint8_t cls, uint8_t type, uint32_t n, const char* data) {
  uint8_t block[REMOTE_BLOCK];
  if (!remote_FormatLine(address, cls, type, data, n, block)) {
    log_Error(REMOTE_LOG_TEXT_LONG, HAL_HERE(), address, n);
    return;
  }
  if (call_RemotePortWanted()) {
    remote_PortWriteLine(reinterpret_cast<const char*>(block), block[REMOTE_TEXT_MAX]);
    return;
  }
  scp_PostDataPortFrame(block);
}

uint32_t call_RemoteHostAddress() {
  if (g.host == 0) {
    uint8_t b[4] = {};
    (void)nv_Read(REMOTE_NV_HOST, b, sizeof b);
    g.host = sys_GetBe32(b);
  }
  return g.host;
}

uint32_t call_RemoteSetHostAddress(uint32_t value) {
  log_Error(REMOTE_LOG_HOST_SET, HAL_HERE(), g.host, value);
  g.host = value;
  if (!nv_BeginUpdate()) {
    log_Error(REMOTE_LOG_NV_REFUSED, HAL_HERE(), value, 0);
    return value;
  }
  uint8_t b[4];
  sys_PutBe32(b, value);
  nv_Write(REMOTE_NV_HOST, b, sizeof b);
  nv_EndUpdate(nullptr);
  return value;
}

void call_RemoteTestReset() { g = {0, kNoClient}; }
