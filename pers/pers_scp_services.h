// PERS services the serial command protocol uses that are not built yet:
// stand-ins with their final names.
#pragma once

#include <cstdint>

// Posts the location service request (kind, sub, value) of the l command.
void pers_ServiceRequestPost(uint32_t kind, uint32_t sub, uint32_t value);
// The CP task's single link listener: gets each 52-byte link record; null
// removes it. Posts the registration.
using PersLinkListenerFn = void (*)(const void* record52);
void pers_LinkListenerSetPost(PersLinkListenerFn fn);
// The listener last registered (null none).
PersLinkListenerFn pers_LinkListener();
