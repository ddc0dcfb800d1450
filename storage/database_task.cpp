#include "storage/database_task.h"

#include "platform/hal/hal.h"

void db_TaskStart() { PLACEHOLDER("db_TaskStart"); }
