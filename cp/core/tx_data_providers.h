// The transmit-data providers: the services whose bytes ride along with the
// radio's transmissions register here, one per kind (1 or 2); the transmit
// path asks the provider of a kind with its request words and, when the
// provider answers true, calls the fetch function it handed back for the
// bytes to send.
//
// Ownership: the bytes a fetch returns belong to the provider and stay
// valid until the provider's next answer.
//
// Fatal stops (info1, info2): a kind other than 1 or 2, or a null provider
// (0x7E10, kind).
//
// Registration and asking on any task: the table holds two pointers, each
// written whole.
#pragma once

#include <cstdint>

constexpr uint32_t CP_TX_DATA_KINDS = 2;
constexpr uint32_t CP_FATAL_TX_DATA_PROVIDER = 0x7E10;

struct CpTxData {
  const uint8_t* bytes;
  uint32_t length;
};
using CpTxDataFetchFn = CpTxData (*)();
using CpTxDataProviderFn = bool (*)(const uint32_t* request, CpTxDataFetchFn* outFetch);

void cp_TxDataProviderSet(uint32_t kind, CpTxDataProviderFn provider);
// The provider of kind (null when none or the kind is out of range).
CpTxDataProviderFn cp_TxDataProviderGet(uint32_t kind);
void cp_TxDataProvidersTestReset();
