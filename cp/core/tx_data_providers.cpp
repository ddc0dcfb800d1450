#include "cp/core/tx_data_providers.h"

#include "core/fatal.h"

namespace {

CpTxDataProviderFn g_providers[CP_TX_DATA_KINDS];

}  // namespace

void cp_TxDataProviderSet(uint32_t kind, CpTxDataProviderFn provider) {
  if (kind == 0 || kind > CP_TX_DATA_KINDS || provider == nullptr) SYS_FATAL(CP_FATAL_TX_DATA_PROVIDER, kind);
  g_providers[kind - 1] = provider;
}

CpTxDataProviderFn cp_TxDataProviderGet(uint32_t kind) {
  return kind == 0 || kind > CP_TX_DATA_KINDS ? nullptr : g_providers[kind - 1];
}

void cp_TxDataProvidersTestReset() {
  for (CpTxDataProviderFn& p : g_providers) p = nullptr;
}
