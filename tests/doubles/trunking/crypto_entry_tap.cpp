#include "tests/doubles/trunking/crypto_entry_tap.h"

#include "tests/doubles/call_record.h"

namespace {
TrkCryptoTap g_tap;
}  // namespace

void trk_GroupCryptoTestTap(TrkCryptoTap tap) {
  g_tap = tap;
  (void)trk_GroupCryptoNoticeTestSet(tap != nullptr ? tk_CallTextNotice<&g_tap> : nullptr);
}
