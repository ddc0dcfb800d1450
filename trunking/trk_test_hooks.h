// Test hook: the trunking event bus, site status and the channel identifier
// table as a fresh power-up finds them. Forgets what the previous machine
// held (its heap and timers went with it) without freeing anything. The
// three are declared here as in their own headers (trk_event_bus.h,
// trk_site.h, trk_iden.h), so that the many includers of this hook do not
// depend on those headers.
#pragma once

void trk_EventBusTestPowerUp();
void trk_SiteTestPowerUp();
void trk_IdenTestPowerUp();

inline void trk_TestPowerUpAll() {
  trk_EventBusTestPowerUp();
  trk_SiteTestPowerUp();
  trk_IdenTestPowerUp();
}
