// The shared radio state record: what every part of the radio needs to know
// of the current channel, network, call and encryption parameters.
//
// Call processing owns it (cp/core/shared_state.h: the accessors, the dirty
// byte and the PERS task's snapshot); it is declared here because RF control
// reads it too. The fields keep the order in which they are documented; later
// modules append theirs at the end (the snapshot is a byte copy of the whole
// record). The record starts zeroed and its writers fill it.
#pragma once

#include <cstdint>

struct RadioSharedState {
  uint32_t ChannelKind;       // current channel: 0 none, 1 other, 2 a P25 channel
  uint32_t LinkMode;          // P25 link control's mode word
  uint32_t NetworkType;       // network type 0..6 of the current network; 3 a P25 trunked system
  uint32_t HuntState;         // copy of the trunking hunt state (0..4); the link also writes 0 and 5
  uint32_t ForcedMode;        // 0, 1 or 2: the mode of the trunking forced-mode request
  uint32_t TrunkResetWord;    // trunking reset word
  uint8_t LinkFlag;           // link activity flag
  uint32_t CallType;          // current call: 1 group, 2 unit-to-unit, 3 a TSBK (the link sets others)
  uint8_t CallFlag;           // call flag of P25 link control
  uint16_t RxTalkgroup;       // talkgroup of the received group call
  uint32_t RxSourceUnit;      // source unit of the received call
  uint32_t RxTargetUnit;      // target unit of a received unit-to-unit call
  uint16_t RxMfid;            // MFID of the received call
  uint16_t CallNac;           // NAC of the received call
  uint16_t RxNac;             // receive NAC of the channel
  uint8_t SiteFlag;           // trunking site flag
  uint16_t RxAlgorithmId;     // algorithm id of the received call
  uint16_t RxKeyId;           // key id of the received call
  uint16_t RxMessageIndicator[4];  // message indicator of the received call (first 8 bytes)
  uint16_t NetWord1;          // network configuration word
  uint32_t NetWord2;          // network configuration word; cleared by trunking
  uint8_t NetFlag;            // network flag
  uint8_t AliasPending;       // 1 while the operating state's channel call-back is armed
  uint32_t TxCallType;        // call the radio transmits: 1 group, 2 unit-to-unit, 8 a third kind
  uint32_t LinkWord;          // P25 link control's word
  uint32_t LinkParameter;     // P25 link control's parameter word
  uint8_t SiteByte1;          // trunking site byte
  uint8_t SiteByte2;          // trunking site byte (alternate manufacturer)
  uint16_t TxTalkgroup;       // group address of the radio's calls
  uint32_t OwnUnitId;         // the radio's own unit id
  uint32_t TxTargetUnit;      // target unit of the radio's unit-to-unit calls
  uint32_t SuidUnit;          // unit id of the last identity record
  uint16_t SuidSystem;        // System ID of the last identity record
  uint32_t SuidWacn;          // WACN of the last identity record
  uint16_t TxMfid;            // MFID of the radio's calls
  uint16_t TxNac;             // transmit NAC
  uint16_t TxNacCopy;         // second transmit NAC word (changed only by its CP message)
  uint16_t StateFlags;        // bit 7 the trunking counting flag, bit 6 the system-table flag
  uint32_t DigitalActive;     // 1 while a network of type 2 or 6 runs P25 digital
  uint32_t DigitalCapable;    // the network's digital-mode word
  uint8_t TrunkLinkByte;      // trunking byte read by P25 link control
  uint8_t SiteByte3;          // trunking site byte
  uint8_t SiteByte4;          // trunking site byte
  uint16_t AlgorithmId;       // encryption algorithm of the radio's calls (0x80 clear)
  uint16_t KeyId;             // key id of the radio's calls
  uint8_t TxMi[8];            // message indicator of the radio's call (from the DSP)
  uint16_t ChannelWord;       // channel word of the current channel
  uint32_t RegisteredUnitId;  // copy of the own unit id made by the trunking configuration
  uint16_t HomeSystem;        // System ID of the home system
  uint32_t HomeWacn;          // WACN of the home system
  uint16_t CurrentSystem;     // System ID of the current site
  uint32_t CurrentWacn;       // WACN of the current site
  uint8_t RoamHold;           // non-zero holds the roaming tests false
  uint32_t TrunkWord3;        // trunking word
  uint32_t TrunkWord4;        // trunking word (data port mode for networks of type 6)
  uint16_t NacOverride;       // replaces both configured NACs while not 0xFFFF
  uint32_t TrunkWord5;        // trunking word
  uint16_t NetWord3;          // network configuration word
  uint8_t NetByte;            // network byte
  uint32_t ChannelConfigWord; // channel field 0x10526 of the configured channel (trunking configuration)
  uint32_t CallMode;          // the DSP's call mode (command 125) while 0..2
  uint32_t VoiceMode;         // voice mode word: 0 vocoder setting 2, 1 setting 3 (P25 networks)
  // Channel admission (trunking/trk_admission.cpp).
  uint8_t SecureOnly;         // only encrypted calls are heard
  uint8_t SecureOverride;     // non-zero lifts SecureOnly
  uint8_t RxDecodable;        // the received encrypted call's key is loaded
  uint8_t TxHold;             // transmit hold flag
  // Inbound requests (trunking/isp_builders.cpp).
  uint8_t ServiceOptions;     // service-options octet of the radio's requests
  // Registration (trunking/registration_machine.cpp).
  uint32_t SystemClass;       // the roaming list's class of the registered system; 0 none
  // Trunking start-up (trunking/trk_startup.cpp): codeplug words copied at each start.
  uint16_t TrunkStartWordA;   // radio-wide trunking field 0x1D200
  uint32_t ModemOptionWord;   // radio-wide field 0x1220E (16 bits), read by the link's modem set-up
  // Trunked call mark (pers/trunked/call_mark.cpp reads it).
  uint8_t CallReport;         // non-zero: the call mark's set steps report status event 27
  uint8_t CallMark;           // the trunked call mark (trk_PostCallMark): 1 set
  // Site list selection (trunking/site_list.cpp).
  uint32_t WatchedSource;     // source word of the watched site information event; 0 none
  // Traffic channel keys (trunking/traffic_keys.cpp); RxDecodable is the
  // receive side's loaded flag.
  uint8_t TxKeyLoaded;        // the transmit key is loaded
  uint16_t TxKeyStorage;      // storage reference of the transmit key (0 none)
  uint8_t PerCallKey;         // 1: the key is chosen per call (key mode 2)
  uint8_t FixedKey;           // 1: one fixed key (key mode 1)
  uint32_t KeyFlags;          // bit 6 (TRK_KEY_FLAG_FIXED): a fixed key
};
