// Taps on the PERS I/O functions: every message the indexed-operation
// dispatcher is given, every operation it runs (before its handler) and every
// function it drives. They go in through the module's notice hooks; null
// takes each off (the module's test reset takes off the run and drive taps).
#pragma once

#include "pers/services/io_functions.h"

using PersIoDispatchTap = PersIoDispatchNoticeFn;
inline void pers_IndexedOpDispatchTap(PersIoDispatchTap tap) { (void)pers_IndexedOpDispatchNoticeTestSet(tap); }
inline void pers_IndexedOpRunTap(IndexedOpHandler tap) { (void)pers_IndexedOpRunNoticeTestSet(tap); }
inline void pers_IoFunctionDriveTap(PersIoDriveNoticeFn tap) { (void)pers_IoFunctionDriveNoticeTestSet(tap); }
