// The GPS receiver peer on UART channel 2 as the source of a booted radio's
// fix: the GPS function gets logical port 2 (when the start did not give it
// already), the receiver is powered up, and the peer's sentences run through
// the receiver port, the fix engine and the fix records.
#pragma once

#include <gtest/gtest.h>

#include "drivers/serial_port_manager.h"
#include "location/gps/gps_fix.h"
#include "location/gps/gps_port.h"
#include "platform/testkit/gps_peer.h"
#include "platform/testkit/machine.h"

constexpr uint32_t kGpsReceiverController = 1;  // UART channel 2

// Brings the receiver up and lets the peer send for the given seconds; the
// caller checks HasFatalFailure() after it.
inline void GpsReceiverFeed(tk::GpsPeer& peer, uint32_t seconds) {
  gps_SetLatestFix(nullptr);  // no test feed: the engine's own records
  if (io_PortGetOwner(GPS_OWN_RECEIVER_PORT) != GPS_PORT_OWNER) {
    io_PortPostAssign(GPS_OWN_RECEIVER_PORT, GPS_PORT_OWNER, &gps_PortOps);
    tk::RunFor(20);
  }
  ASSERT_EQ(tk::RunUntil([] { return gps_PortTestView().receiving; }, 3'000), KERN_RUN_CONDITION);
  peer.RunSeconds(seconds);
}
