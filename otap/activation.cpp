#include "otap/activation.h"

#include "otap/db_update.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/pdu_transport.h"
#include "otap/registration.h"
#include "platform/hal/hal.h"

uint8_t otap_Activate(uint32_t sufi, uint32_t, uint32_t, uint32_t type) {
  PLACEHOLDER("otap_Activate");
  otap_Log(1, "Activate %08X type %u", static_cast<unsigned>(sufi), static_cast<unsigned>(type));
  return 1;
}

void otap_Rollback(uint32_t sufi, uint32_t, uint32_t type) {
  PLACEHOLDER("otap_Rollback");
  otap_Log(1, "Rollback %08X type %u", static_cast<unsigned>(sufi), static_cast<unsigned>(type));
}

void otap_ReportOutcome(uint32_t, uint32_t, uint32_t, uint32_t) { PLACEHOLDER("otap_ReportOutcome"); }

void otap_SendStatusResponse(uint32_t key) {
  PLACEHOLDER("otap_SendStatusResponse");
  DbUpdateRecord r;
  (void)otap_DbRecordGet(&r);
  Datagram* d = otap_DatagramCreate(OTAP_QUERY_STATUS_RESPONSE);
  if (d == nullptr) return;
  otap_DatagramSetNs(d, otap_NextSequenceNumber());
  otap_DatagramSetT(d, key);
  otap_DatagramSetSufi(d, r.currentSufi);
  otap_DatagramSetLastSufi(d, OTAP_NO_SUFI);
  otap_DatagramSetLastResult(d, 1);
  const OtapEndpoint* to = otap_EndpointPrimary(key);
  if (to != nullptr) (void)otap_PduSend(to, otap_DatagramPdu(d), nullptr);
  otap_DatagramFree(d);
}

void otap_PendingActivationRead(uint32_t* sufi, uint32_t* extra, uint32_t* type) {
  PLACEHOLDER("otap_PendingActivationRead");
  *sufi = OTAP_NO_SUFI;
  *extra = 0;
  *type = 0;
}

void otap_PendingActivationClear() { PLACEHOLDER("otap_PendingActivationClear"); }
void otap_LastResponseClear() { PLACEHOLDER("otap_LastResponseClear"); }
