#include "tests/doubles/location/link_request_recorder.h"

#include "location/loc_data_link.h"

namespace {

LocLinkRequestRecord g_record;

void Take(uint32_t sap, uint32_t mfid, ByteStream* datagram, uint32_t mode, uint32_t dest_llid, uint32_t key_ref,
          uint8_t needs_link) {
  g_record = {g_record.calls + 1, sap, mfid, datagram, mode, dest_llid, key_ref, needs_link};
}

}  // namespace

LocLinkRequestRecord* loc_LinkRequestRecorder() { return &g_record; }

void loc_LinkRequestRecorderSet(bool on) {
  g_record = {};
  loc_LinkRequestEntryTestSet(on ? Take : nullptr);
}
