// The composition root's task table: g_TaskTable and g_TaskBodies (declared
// in core/upcalls.h) are defined here, for the task framework and the
// start-up thread in core/ to run.
#pragma once

#include "core/startup.h"
#include "core/task.h"
#include "core/upcalls.h"
