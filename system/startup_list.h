// The composition root's start-up list: sys_AppStart and the start-up
// thread's steps of the layers above core (declared in core/upcalls.h).
#pragma once

#include "core/startup.h"
#include "core/upcalls.h"
