// Board sensor and supply commands; see sensor_commands.h.
#include "test_console/sensor_commands.h"

#include <cstdio>

#include "core/task.h"
#include "drivers/accel.h"
#include "drivers/adc.h"
#include "drivers/dio.h"
#include "radio_hw/iotxrx_control.h"
#include "storage/nv_store.h"
#include "test_console/command_tables.h"

namespace {

constexpr uint32_t kStatusBad = 3;
constexpr uint32_t kStatusFailed = 4;
constexpr uint8_t kSupplyChannel = 2;
constexpr uint32_t kAccelLine = 80;

bool Entry(const ConsoleCommand* c, const ConsoleReply* reply, uint16_t number) {
  return cctm_HandlerEntry(c, reply, cctm_IdOfNumber(number), CCTM_LOG_SENSOR_ENTRY);
}
int32_t Arg(const ConsoleCommand* c, uint32_t i) { return cctm_IntListGet(&c->params, i); }
void Ints(ConsoleReply* reply) { cctm_ValueInit(&reply->value, sidata_FLAVOUR_INT_32S); }

}  // namespace

void cctm_Cmd802(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 802)) return;
  reply->status = kStatusBad;
  int16_t xyz[3] = {0, 0, 0};
  uint32_t events = 0;
  uint32_t r = io_AccelPoll(xyz, &events);
  if (r == IO_ACCEL_NOT_STARTED) {
    int16_t table[8];
    io_AccelStart(table);
    r = io_AccelPoll(xyz, &events);
  }
  if (r != IO_ACCEL_SAMPLE) {
    sys_TaskDelayMs(CCTM_ACCEL_WAIT_MS);
    r = io_AccelPoll(xyz, &events);
  }
  if (r != IO_ACCEL_SAMPLE) {
    reply->status = kStatusFailed;
    return;
  }
  char line[kAccelLine];
  (void)snprintf(line, sizeof line, "X: %d Y: %d Z: %d\r", xyz[0], xyz[1], xyz[2]);
  cctm_PrintText(cctm_IdOfNumber(802), line);
  reply->status = CCTM_STATUS_ANSWER;
}

void cctm_Cmd111(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 111)) return;
  uint8_t level = 0;
  const bool settled = io_ReadVolumeKnob(&level);
  const uint32_t id = cctm_IdOfNumber(111);
  cctm_PrintNumber(id, settled ? 1 : 0);
  cctm_PrintNumber(id, level);
}

void cctm_Cmd46(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 46)) return;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < CCTM_SUPPLY_SAMPLES; i++) sum += io_AdcRead(kSupplyChannel, IO_ADC_FORM_SAMPLE, 1);
  const auto mean = static_cast<uint16_t>((sum + CCTM_SUPPLY_SAMPLES / 2) / CCTM_SUPPLY_SAMPLES);
  Ints(reply);
  cctm_IntListAppend(&reply->value, io_AdcInputMillivolts(kSupplyChannel, mean));
  cctm_IntListAppend(&reply->value, io_AdcPinMvFromRaw(mean));
}

void cctm_Cmd44(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 44)) return;
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    Ints(reply);
    cctm_IntListAppend(&reply->value, io_AdcGetOffset());
    return;
  }
  if (n != 1 || cctm_IntListInRange(&c->params, 0, -32768, 32767) == 0) {
    reply->status = kStatusBad;
    return;
  }
  io_AdcSetOffset(static_cast<int16_t>(Arg(c, 0)));  // outside -1000..1000 stored as 0
}

void cctm_Cmd45(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 45)) return;
  cctm_TextSet(&reply->value, "Unsupported command for this platform.");
}

void cctm_Cmd336(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 336)) return;
  Ints(reply);
  cctm_IntListAppend(&reply->value, io_IoPin1Get() != 0 ? 1 : 0);
}

void cctm_Cmd508(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 508)) return;
  const uint32_t id = cctm_IdOfNumber(508);
  cctm_PrintText(id, "vcxo values: NOT VALID");
  ConsoleReplyMessage* zeros = cctm_ReplyCreate(id);
  Ints(&zeros->body);
  for (uint32_t i = 0; i < 4; i++) cctm_IntListAppend(&zeros->body.value, 0);
  cctm_ReplySend(zeros);
  uint8_t v[16];
  const bool stored = nv_Read(CCTM_NV_VCO, v, sizeof v);
  cctm_PrintText(id, stored ? "vco values: VALID" : "vco values: NOT VALID");
  Ints(reply);
  for (uint32_t i = 0; i < 8; i++) cctm_IntListAppend(&reply->value, v[2 * i] << 8 | v[2 * i + 1]);
}

void cctm_Cmd40(ConsoleCommand* c, ConsoleReply* reply) {
  if (!Entry(c, reply, 40)) return;
  static const char* const kHelp[] = {
      "SICCTM_CMD_ID_LOW_VOLTAGE_SHUTDOWN_OVERRIDE",
      "0 - Enable low voltage Shutdown",
      "1 - Override low voltage Shutdown",
      " ",
  };
  const int32_t n = cctm_IntParamCount(c);
  if (n == 0) {
    // The listing ends with its own prompt.
    reply->final = 0;
    cctm_PrintLines(cctm_IdOfNumber(40), kHelp, 4);
    return;
  }
  if (n != 1 || cctm_IntListInRange(&c->params, 0, 0, 1) == 0) {
    reply->status = kStatusBad;
    return;
  }
  if (Arg(c, 0) == 0) {
    iotxrx_LowVoltageShutdownEnable();
  } else {
    iotxrx_LowVoltageShutdownOverride();
  }
}
