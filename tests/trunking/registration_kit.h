// Puts the registration records (PERS side) and the registration machine's
// groups (CP side) where a test of their readers needs them; a booted test
// edits them between its steps, while the tasks wait.
#pragma once

#include <cstdint>

#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"

// Registered at a site, affiliated with the group (0: registered without a
// group), the announcement group with it.
inline void reg_KitAffiliated(uint16_t group, uint16_t announcement = 0, Sgid identity = {}) {
  RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
  r->registered = 1;
  if (r->registration.regField0 == 0) r->registration.regField0 = 1;
  r->affiliation = {group, announcement, identity};
  RegistrationMachineView* m = trk_RegistrationTestEdit();
  m->registeredUnit = r->registration.regUnitId != 0 ? r->registration.regUnitId : 1;
  m->affiliatedGroup = group;
  m->announcementGroup = announcement;
}

// The registration's system (the records' System and WACN).
inline void reg_KitRegisteredSystem(uint16_t system, uint32_t wacn) {
  RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
  r->registered = 1;
  if (r->registration.regField0 == 0) r->registration.regField0 = 1;
  r->registration.regSystemId = system;
  r->registration.regWacnId = wacn;
}

// Not registered: both sides empty.
inline void reg_KitNotRegistered() {
  RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
  r->registered = 0;
  r->registration = {};
  r->affiliation = {};
  RegistrationMachineView* m = trk_RegistrationTestEdit();
  m->registeredUnit = 0;
  m->affiliatedGroup = 0;
  m->announcementGroup = 0;
}
