#include "otap/receive_dispatch.h"

#include "otap/activation.h"
#include "otap/db_update.h"
#include "otap/incoming_transfers.h"
#include "otap/manifest_verify.h"
#include "otap/operation_requests.h"
#include "otap/otap_entity.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_files.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/receive_dispatch_test_hooks.h"
#include "otap/outgoing_transfers.h"
#include "otap/registration.h"
#include "otap/transfer_map.h"
#include "otap/update_scheduler.h"
#include "serial_cmd/scp_reports.h"

namespace {

OtapDispatchCounts g_counts;
void (*g_event_observer)(const TransferEvent* event);

// Per event code: the status reported to the serial command protocol (-1
// none) and the level-1 line (null: the progress line).
struct EventRow {
  int32_t status;
  const char* text;
};
constexpr EventRow kEvents[OTAP_EVENT_CODES] = {
    {0, "Sending %08X"},   {-1, nullptr}, {-1, nullptr},
    {-1, nullptr},         {-1, nullptr}, {-1, nullptr},
    {-1, nullptr},         {1, "Sent %08X"}, {2, "Failed to send %08X"},
    {-1, nullptr},         {3, "Receiving %08X"}, {-1, nullptr},
    {-1, nullptr},         {-1, nullptr}, {-1, nullptr},
    {-1, nullptr},         {4, "Received %08X"}, {-1, nullptr},
    {5, "Failed to receive %08X"},
};
static_assert(sizeof(kEvents) / sizeof(kEvents[0]) == OTAP_EVENT_CODES);

// The response window of an activation or rollback command becomes the
// entity's, saved when it changed.
void TakeWindow(OtapEntity* e, const Datagram* d) {
  const uint32_t seconds = otap_DatagramTime(d);
  if (seconds == e->windowSeconds) return;
  e->windowSeconds = seconds;
  otap_EntitySave(e, false);
}

bool IsForEntity(const OtapEntity* e, uint32_t t) {
  if (t == (e->entityId & 0xFFFFFF)) return true;
  return otap_GroupListContains(&e->groups, t);
}

void Dispatch(OtapEntity* e, const OtapEndpoint* endpoint, const PduBuffer* pdu, const Datagram* d) {
  const uint8_t type = otap_DatagramType(d);
  if (type != OTAP_REGISTER_RESPONSE && otap_IsRegistered() == 0) {
    ++g_counts.unregistered;
    otap_OnRegistrationResponse(endpoint, d);
    return;
  }
  if (!IsForEntity(e, otap_DatagramT(d))) {
    ++g_counts.other_destination;
    return;
  }
  e->lastNs = otap_DatagramNs(d);
  const bool checked = otap_DatagramChecksumKind(d) != 0;
  // Activation, rollback and file offers are obeyed only with a checksum.
  const bool needs_check =
      type == OTAP_ACTIVATE_COMMAND || type == OTAP_PUT_FILE_COMMAND || type == OTAP_ROLLBACK_COMMAND;
  if (needs_check && !checked) {
    ++g_counts.unchecked;
    return;
  }
  ++g_counts.by_type[type];
  switch (type) {
    case OTAP_REGISTER_RESPONSE:
      otap_OnRegistrationResponse(endpoint, d);
      return;
    case OTAP_ACTIVATE_COMMAND:
      TakeWindow(e, d);
      (void)otap_Activate(otap_DatagramSufi(d), e->manifestSufi, otap_EndpointKeyOf(endpoint),
                          otap_DatagramArgument(d));
      return;
    case OTAP_GET_FILE_COMMAND:
      otap_OutgoingOnPdu(endpoint, pdu);
      return;
    case OTAP_PUT_FILE_COMMAND: {
      uint8_t accept = 0;
      if (!otap_AcceptOffer(otap_DatagramSufi(d), otap_DatagramManifest(d), &accept)) return;
      otap_TransferStep(endpoint, pdu, accept);
      return;
    }
    case OTAP_ROLLBACK_COMMAND:
      otap_PendingActivationClear();
      TakeWindow(e, d);
      otap_Rollback(otap_DatagramSufi(d), otap_EndpointKeyOf(endpoint), otap_DatagramArgument(d));
      return;
    case OTAP_QUERY_STATUS_COMMAND:
      otap_SendStatusResponse(otap_EndpointKeyOf(endpoint));
      return;
    default:
      return;  // REGISTER_COMMAND, types 6 to 9 and the responses 12 to 14
  }
}

}  // namespace

void otap_OnPdu(const OtapEndpoint* endpoint, const PduBuffer* pdu) {
  OtapEntity* e = otap_CurrentEntity();
  if (e == nullptr || pdu == nullptr || otap_PduBufferLength(pdu) == 0) return;
  if (!otap_EndpointIsServerHost(endpoint)) {
    ++g_counts.dropped_host;
    otap_Log(0, "Dropped PDU from %s", otap_FormatEndpoint(endpoint));
    return;
  }
  if (!otap_PduIsDatagram(pdu)) {
    if (otap_IsRegistered() == 0) {
      ++g_counts.broadcast_ignored;
      return;
    }
    ++g_counts.broadcast;
    otap_TransferStep(endpoint, pdu, 1);
    otap_OutgoingOnPdu(endpoint, pdu);
    return;
  }
  Datagram* d = otap_DatagramParse(pdu);
  if (d == nullptr || !otap_DatagramValid(d)) {
    ++g_counts.invalid;
  } else {
    Dispatch(e, endpoint, pdu, d);
  }
  otap_DatagramFree(d);
}

bool otap_AcceptOffer(uint32_t sufi, bool manifest, uint8_t* accept) {
  OtapEntity* e = otap_CurrentEntity();
  if (e == nullptr) return false;
  if (e->entityId != 0) {
    if (!manifest) {
      if (e->manifestSufi == OTAP_NO_SUFI) {
        otap_Log(2, "Ignoring %08X (no valid manifest)", static_cast<unsigned>(sufi));
        return false;
      }
      if (otap_SchedHasFile(sufi) == 0) {
        otap_Log(2, "Ignoring %08X (not in manifest %08X)", static_cast<unsigned>(sufi),
                 static_cast<unsigned>(e->manifestSufi));
        return false;
      }
      otap_Log(2, "Accepting %08X (in manifest %08X)", static_cast<unsigned>(sufi),
               static_cast<unsigned>(e->manifestSufi));
    } else if (sufi != e->manifestSufi) {
      DbUpdateRecord r;
      const bool read = otap_DbRecordGet(&r);
      if (read && r.currentSufi == sufi) return false;  // the manifest of the update in force
      e->manifestSufi = sufi;
      otap_PendingActivationClear();
      otap_EntitySave(e, false);
      otap_Log(2, "New manifest %08X", static_cast<unsigned>(sufi));
      if (read && r.state != OTAP_UPDATE_NONE) {
        r.state = OTAP_UPDATE_NONE;
        r.sufi = OTAP_NO_SUFI;
        r.result = 1;
        r.outcomeLogged = 1;
        r.outcomeReported = 1;
        (void)otap_DbRecordSet(&r);
      }
    }
  }
  *accept = manifest ? 1 : otap_ManifestUsable(e->manifestSufi);
  return true;
}

void otap_RaiseTransferEvent(const TransferDescriptor* descriptor, uint32_t code) {
  OtapEntity* e = otap_CurrentEntity();
  if (descriptor == nullptr || e == nullptr) return;
  const uint32_t s = otap_DescriptorSufi(descriptor);
  if (code == OTAP_EVENT_RECEIVED && e->entityId != 0) {
    if (s == e->manifestSufi) {
      (void)otap_SchedNotify(1, s);
    } else if (otap_SchedHasFile(s) != 0) {
      (void)otap_SchedNotify(0, s);
    } else {
      char path[OTAP_PATH_SIZE];
      otap_ReceivedFilePath(s, path, sizeof path);
      otap_FileDeleteAsync(path);
      otap_Log(2, "Discarding %08X (not in manifest)", static_cast<unsigned>(s));
    }
  }
  const TransferEvent event = {code,
                               s,
                               otap_DescriptorBlocks(descriptor),
                               otap_DescriptorBlockSize(descriptor),
                               otap_DescriptorMissing(descriptor),
                               e->manifestSufi};
  otap_TransferEvent(&event);
}

const OtapDispatchCounts& otap_DispatchCounts() { return g_counts; }

void otap_TransferEventSetObserver(void (*fn)(const TransferEvent* event)) { g_event_observer = fn; }

void otap_TransferEvent(const TransferEvent* event) {
  if (g_event_observer != nullptr) g_event_observer(event);
  const EventRow* row = event->code < OTAP_EVENT_CODES ? &kEvents[event->code] : nullptr;
  if (row != nullptr && row->text != nullptr) {
    const int32_t report[2] = {row->status, static_cast<int32_t>(event->sufi)};
    scp_PostTransferReport(report);
    otap_Log(1, row->text, static_cast<unsigned>(event->sufi));
    if (event->code == OTAP_EVENT_RECEIVE_START && event->sufi == event->manifest_sufi) otap_SendStatusToPers(false);
    return;
  }
  otap_Log(0, "Transfer %08X event=%u holes=%u/%u", static_cast<unsigned>(event->sufi),
           static_cast<unsigned>(event->code), static_cast<unsigned>(event->missing),
           static_cast<unsigned>(event->blocks));
}
