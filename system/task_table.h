// The composition root's task table: g_TaskTable (core/task.h) and
// g_TaskBodies (core/startup.h) are defined here, for the task framework and
// the start-up thread in core/ to run.
#pragma once

#include "core/startup.h"
#include "core/task.h"
