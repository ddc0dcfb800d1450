// Test support only, for the message module. Only msg.cpp defines these; no
// other firmware file includes this.
#pragma once

// The notice at the start of each sys_MsgHistoryReset, while the records
// still stand: at start-up the module's own, which does nothing
// (sys_MsgHistoryResetNoticeOwn); a test that reads the records just before
// they go puts its own here (null: the own again); the one in place before
// is returned.
using MsgHistoryResetNoticeFn = void (*)();
MsgHistoryResetNoticeFn sys_MsgHistoryResetNoticeOwn();
MsgHistoryResetNoticeFn sys_MsgHistoryResetNoticeTestSet(MsgHistoryResetNoticeFn notice);
