// DATABASE task: codeplug database, persistent variables and event journal work.
#pragma once

void db_TaskStart();
