#include "location/gps/gps_port.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "drivers/gps_receiver_lines.h"
#include "drivers/gps_ubx.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/assist/gps_assist.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/gnss_ack_state.h"

namespace {

// UbxRxState's states.
enum : uint16_t { kUbxSync2 = 0, kUbxHeader = 1, kUbxPayload = 2, kUbxChecksum = 3, kUbxDone = 4 };

struct UbxRxState {
  uint16_t state;
  uint16_t need;   // bytes still needed in this state
  uint16_t index;  // bytes of this state read so far
  uint8_t header[4];  // class, id, u16 length little-endian
  uint8_t payload[GPS_UBX_PAYLOAD_MAX];
  uint8_t checksum[2];
};

struct GpsStreamHandler {
  uint8_t startByte;
  void (*start)();
  bool (*consume)(IoDevice* dev, uint16_t waiting);
};

struct Port {
  IoDevice* device = nullptr;  // written on the port manager's task, one word
  SwTimer* powerTimer = nullptr;
  SwStartCount powerCount{};
  bool firstData = false;
  bool ackAwaited = false;
  bool receiving = false;
  uint32_t constellation = GPS_CONSTELLATION_NONE;
  const GpsStreamHandler* current = nullptr;
  UbxRxState ubx{};
};
Port g;

uint32_t ReadField(uint32_t id, uint32_t width) {
  if (!db_IsInstanceOpen(1)) SYS_FATAL(id, 1);
  return db_ReadField(nullptr, id, 0, 0, width, 0, 0);
}

// ---- UBX receiver --------------------------------------------------------------------

void UbxStart() { g.ubx = UbxRxState{}; }

void UbxDispatch() {
  const uint8_t cls = g.ubx.header[0], id = g.ubx.header[1];
  const uint16_t length = static_cast<uint16_t>(g.ubx.header[2] | g.ubx.header[3] << 8);
  const uint8_t* p = g.ubx.payload;
  if (cls == IO_UBX_CLASS_MON && id == IO_UBX_ID_MON_HW) {
    if (length != 60 && length != 68) return;
    if (p[20] > 2) log_Error(GPS_LOG_ANTENNA, HAL_HERE(), p[20], 0);
    gps_AssistUpload();
  } else if (cls == IO_UBX_CLASS_AID) {
    if (id == IO_UBX_ID_AID_HUI) {
      (void)io_UbxAidHuiCopy(length, p, gps_AssistHuiBlock());
      gps_AssistDownloadNext();
    } else if (id == IO_UBX_ID_AID_ALM) {
      gps_AssistAlmanacReply(length, p);
    } else if (id == IO_UBX_ID_AID_EPH) {
      gps_AssistEphemerisReply(length, p);
    }
  } else if (cls == IO_UBX_CLASS_ACK && g.ackAwaited && length >= 2 && p[0] == IO_UBX_CLASS_CFG &&
             p[1] == IO_UBX_ID_CFG_GNSS && (id == IO_UBX_ID_ACK_ACK || id == IO_UBX_ID_ACK_NAK)) {
    const uint8_t state = id == IO_UBX_ID_ACK_ACK ? 1 : 0;
    if (io_GnssAckStateGet() != state) io_GnssAckStateSet(state);
    g.ackAwaited = false;
  }
}

// Reads up to waiting bytes of the current state into to; true once the
// state's bytes are complete.
bool UbxFill(IoDevice* dev, uint8_t* to, uint16_t* waiting) {
  uint16_t want = static_cast<uint16_t>(g.ubx.need - g.ubx.index);
  if (want > *waiting) want = *waiting;
  const uint16_t got = want == 0 ? 0 : io_DevRead(dev, to + g.ubx.index, want);
  g.ubx.index = static_cast<uint16_t>(g.ubx.index + got);
  *waiting = static_cast<uint16_t>(*waiting - (got < *waiting ? got : *waiting));
  return g.ubx.index == g.ubx.need;
}

void UbxEnter(uint16_t state, uint16_t need) {
  g.ubx.state = state;
  g.ubx.need = need;
  g.ubx.index = 0;
}

bool UbxConsume(IoDevice* dev, uint16_t waiting) {
  while (waiting > 0 || (g.ubx.state == kUbxPayload && g.ubx.need == 0)) {
    switch (g.ubx.state) {
      case kUbxSync2: {
        uint8_t b = 0;
        if (io_DevRead(dev, &b, 1) != 1) return false;
        --waiting;
        if (b != IO_UBX_SYNC2) {
          g.ubx.state = kUbxDone;
          return true;  // abandoned
        }
        UbxEnter(kUbxHeader, 4);
        break;
      }
      case kUbxHeader: {
        if (!UbxFill(dev, g.ubx.header, &waiting)) return false;
        const uint16_t length = static_cast<uint16_t>(g.ubx.header[2] | g.ubx.header[3] << 8);
        if (length > GPS_UBX_PAYLOAD_MAX) {
          g.ubx.state = kUbxDone;
          return true;
        }
        UbxEnter(kUbxPayload, length);
        break;
      }
      case kUbxPayload:
        if (!UbxFill(dev, g.ubx.payload, &waiting)) return false;
        UbxEnter(kUbxChecksum, 2);
        break;
      case kUbxChecksum: {
        if (!UbxFill(dev, g.ubx.checksum, &waiting)) return false;
        g.ubx.state = kUbxDone;
        const uint16_t length = static_cast<uint16_t>(g.ubx.header[2] | g.ubx.header[3] << 8);
        uint8_t a = 0, b = 0;
        for (uint8_t byte : g.ubx.header) {
          a = static_cast<uint8_t>(a + byte);
          b = static_cast<uint8_t>(b + a);
        }
        for (uint16_t i = 0; i < length; i++) {
          a = static_cast<uint8_t>(a + g.ubx.payload[i]);
          b = static_cast<uint8_t>(b + a);
        }
        if (a == g.ubx.checksum[0] && b == g.ubx.checksum[1]) UbxDispatch();
        return true;
      }
      default:
        return true;
    }
  }
  return false;
}

constexpr GpsStreamHandler kHandlers[2] = {
    {'$', gps_NmeaLineStart, gps_NmeaLineConsume},
    {IO_UBX_SYNC1, UbxStart, UbxConsume},
};

// ---- Receiving -----------------------------------------------------------------------

void PostPortCall(DeferredFn fn, uint32_t value) { sys_PostValue(TASK_PERS, fn, value); }
uint32_t ArgOf(const void* a) { return sys_ValueOf<uint32_t>(a); }

// The receive notification (any context): posts the work with the port.
void RxNotified(uint32_t port) {
  PostPortCall([](void* a) { gps_ReceiveReady(static_cast<uint8_t>(ArgOf(a))); }, port);
}

void RenewNotification() {
  g.receiving = true;
  io_DevNotifyOnRx(g.device, 1, 0, RxNotified);
}

void StartReceiving() {
  gps_EngineStartFromCodeplug();
  gps_AssistStart(g.device);
  (void)io_DevDiscardRx(g.device);
  g.current = nullptr;
  RenewNotification();
}

// Once RXM-PMREQ left for another source: port 2 is released and owner 5
// goes to the source's port.
void TxSpaceNotified(uint32_t) {
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    const uint32_t source = gps_ReceiverSourceGet();
    const uint32_t port = source <= GPS_SOURCE_TYPE_MAX ? io_PortIndexFromApiType(source) : IO_PORT_NONE;
    io_PortPostEvent(GPS_OWN_RECEIVER_PORT);
    if (port >= IO_PORT_NONE) {
      log_Error(GPS_LOG_SOURCE_NO_PORT, HAL_HERE(), source, port);
      return;
    }
    io_PortPostAssign(static_cast<uint8_t>(port), GPS_PORT_OWNER, &gps_PortOps);
  });
}

// The first data after a power-on; false when nothing more is read.
bool FirstData() {
  g.firstData = false;
  if (!gps_IsReportingEnabled()) {
    io_UbxPowerRequest(g.device, 0);
    g.receiving = false;
    return false;
  }
  if (!gps_IsUbxReceiver()) {
    io_UbxPowerRequest(g.device, 0);
    io_DevNotifyOnTxSpace(g.device, IO_DEV_TX_ALL_SENT, TxSpaceNotified);
    g.receiving = false;
    return false;
  }
  gps_UbxConfigSend(g.constellation);
  io_UbxMonHwPoll(g.device);
  return true;
}

// ---- Power-up -----------------------------------------------------------------------

void PowerStepStart() {
  (void)sys_StartCountBump(&g.powerCount);
  if (g.powerTimer == nullptr)
    g.powerTimer = sys_TimerCreate([] {
      PostPortCall(
          [](void* a) {
            if (!sys_StartCountCurrent(&g.powerCount, ArgOf(a))) {
              log_Error(GPS_LOG_STALE_EXPIRY, HAL_HERE(), 3, g.powerCount.stale);
              return;
            }
            if (g.powerTimer != nullptr) sys_TimerDelete(&g.powerTimer);
            if (g.device == nullptr) return;
            if (io_GpsControlLineRead()) {
              StartReceiving();
              const uint8_t b = GPS_POWER_UP_BYTE;
              (void)io_DevWrite(g.device, &b, 1);
              return;
            }
            io_GpsControlLineHigh();
            PowerStepStart();
          },
          sys_StartCountNow(&g.powerCount));
    });
  sys_TimerStart(g.powerTimer, GPS_POWER_STEP_MS);
}

void PowerStepStop() {
  (void)sys_StartCountBump(&g.powerCount);
  if (g.powerTimer != nullptr) sys_TimerDelete(&g.powerTimer);
}

}  // namespace

const PortOwnerOps gps_PortOps = {gps_PortOpen, gps_PortClose};

uint32_t gps_PortOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  const uint8_t port = io_PortFindByDevice(device);
  SerialPortConfig config{};
  io_DevGetConfig(device, &config);
  config.rate = port == GPS_OWN_RECEIVER_PORT ? GPS_OWN_PORT_RATE : ReadField(GPS_FIELD_PORT_RATE, 16);
  io_DevSetConfig(device, &config);
  g.device = device;
  PostPortCall(
      [](void* a) {
        if (g.device == nullptr || io_PortFindByDevice(g.device) != ArgOf(a)) return;
        gps_ClockSyncLoad();
        if (ArgOf(a) != GPS_OWN_RECEIVER_PORT) {
          StartReceiving();
          return;
        }
        g.firstData = true;
        g.ackAwaited = true;
        io_PeripheralVoteRaise();
        io_GpsControlLineLow();
        PowerStepStart();
      },
      port);
  return 0;
}

void gps_PortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  g.device = nullptr;
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    g.receiving = false;
    g.current = nullptr;
    PowerStepStop();
    gps_AssistStop();
    gps_EngineStop();
  });
}

IoDevice* gps_PortDevice() { return g.device; }

void gps_ReceiveReady(uint8_t port) {
  IoDevice* dev = g.device;
  if (dev == nullptr || !io_PortIsOwnedBy(GPS_PORT_OWNER, port) || io_PortFindByDevice(dev) != port) return;
  g.receiving = false;
  if (g.firstData && !FirstData()) return;
  // A handler that returns false has read every waiting byte and needs more.
  for (uint16_t waiting = io_DevGetRxCount(dev); waiting > 0; waiting = io_DevGetRxCount(dev)) {
    if (g.current == nullptr) {
      uint8_t b = 0;
      if (io_DevRead(dev, &b, 1) != 1) break;
      for (const GpsStreamHandler& h : kHandlers)
        if (h.startByte == b) g.current = &h;
      if (g.current != nullptr) g.current->start();
      continue;
    }
    if (!g.current->consume(dev, waiting)) break;
    g.current = nullptr;
  }
  RenewNotification();
}

void gps_ConstellationSet(uint32_t mode) {
  if (mode == GPS_CONSTELLATION_NONE) SYS_FATAL(mode, 0);
  if (!gps_IsReportingEnabled() || !gps_IsUbxReceiver()) return;
  gps_TalkerSet(mode);
  if (g.constellation == GPS_CONSTELLATION_NONE) {
    g.constellation = mode;
  } else if (mode != g.constellation) {
    gps_UbxConfigSend(mode);
  }
}

void gps_UbxConfigSend(uint32_t mode) {
  if (mode > GPS_CONSTELLATION_GLONASS) SYS_FATAL(mode, GPS_CONSTELLATION_GLONASS);
  IoDevice* dev = g.device;
  if (dev == nullptr) return;
  io_UbxCfgNav5Send(dev, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 120, 60, 1, 0, 0, 0, 0, 0, 0, 0);
  io_UbxCfgNavx5Send(dev, 0, 0, 0, 15, 1, 0, 0, 0, 0);
  io_UbxCfgGnssSend(dev, mode == GPS_CONSTELLATION_GLONASS ? IO_UBX_GNSS_GLONASS : IO_UBX_GNSS_GPS);
}

GpsPortTestView gps_PortTestView() {
  return {g.device, g.firstData, g.ackAwaited, g.receiving, g.constellation, g.powerCount.stale};
}

void gps_PortTestReset() { g = Port{}; }
