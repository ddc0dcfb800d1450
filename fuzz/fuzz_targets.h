// The fuzz targets: one entry per outside input. Each takes any bytes,
// returns 0, and reports what it finds through the fuzz kit's finding sink.
//
//   target            input
//   prog_open         bytes a host sends to a programming port, no access
//   prog_access       the same after the host passed the access challenge,
//                     then a restart that must boot and answer a challenge
//   codeplug_image    a codeplug instance partition (checksum made valid)
//   fs_volume         the file system partition's leading blocks
//   nv_image          the persistent store image (checksum made valid)
//   lbm_sectors       patches of the block manager's flash sectors; then
//                     commits, a restart and the durability rule
//   console_line      a test console command line
//   console_port      bytes a terminal sends to the test console's port
//                     of a radio in test mode, in chunks
//   boot_handover     the boot loader's hand-over area
//   dsp_frames        mailbox frames from the DSP
//   prog_client       a radio's replies to the host's programming client
//   framed_link       bytes an attached device sends to the framed serial link
//   acc_link          bytes an accessory sends to the serial accessory link
//   seq_symbols       tone symbols and tone ends the DSP reports from the air
//   burst_words       signalling burst words the DSP delivers from the air
//   smlog_file        a stored structured event log file
//   seq_segments      sequential tone segments and codes the DSP reports
//   p25_rx            P25 receive confirms and blocks the DSP reports
//   p25_decoders      P25 TSBKs, link-control words and multi-block trunking
//                     headers and blocks heard on the air
//   crypto_dsp        the DSP's answers to the crypto machines and the
//                     validation module
//   p25_ph2_blocks    Phase 2 signalling blocks (MAC PDUs, encryption sync)
//                     the DSP delivers from the air
//   pd_rx             P25 packet data headers and blocks heard on the air
//   sndcp_console     S1 and S2 command data of the SNDCP console, to its
//                     handlers on a radio started outside its data mode
//   hex_lines         bytes a device sends to a port with a hex line
//                     channel, in chunks, on a running radio
//   p25_link_log      P25 blocks, packet data and broadcasts heard on the air,
//                     as the link debug log prints them
//   dsp_intake        DSP messages of any id and length to a started radio
//                     (alternate and running state)
//   scan_vote         scan and vote requests and reports, and the DSP's level
//                     and squelch reports, to a started radio whose scan list
//                     is conventional or a vote list
//   board_control     lines a host sends to the simulator's board control
//                     line (keys, inputs, knob), on a radio with its codeplug
//   mmi_messages      notifications, relayed keys and key messages of any
//                     length to the MMI engine of a radio with its codeplug
//   call_requests     call requests (0x2800) from any requester, 0x0C31 and
//                     the close, yield and cancel messages that follow, of
//                     any length, to the PERS task of a running radio
//   link_frames       words the SIBT decoder delivers from the air to a
//                     started data link (framed or slotted) of a running
//                     radio
//   emergency         emergency intents, remote commands and the procedure's
//                     own request ids of any length from any node, to the
//                     PERS task of a running radio
//   pers_hub          the PERS hub's requests (identity and channel queries,
//                     hub mode, zone, list cursor and link messages) of any
//                     length from any node, in any hub mode, to the PERS task
//                     of a running radio
//   pers_hub_requests list service and channel information requests of any
//                     length and fields to the PERS task of a running radio
//   remote_commands   remote unit command datagrams from other units, host
//                     lines of the serial command protocol and characters on
//                     the command port, to the PERS task of a radio in its
//                     alternate state
//   unit_position     other units' positions and location session events,
//                     and the channel preview's arm, result and captured
//                     notifications of any length, and the location
//                     service's records, results and replies and the
//                     position feed (0x1CFE, 0x1D51, 0x1D53, 0x1CFF,
//                     0x1C75, 0x1CFB for the position screens), to the MMI
//                     engine of a radio with its codeplug
//   display_link      a linked head's display messages 0x1CB1..0x1CB5 of
//                     any length, to the MMI engine of a radio with its
//                     codeplug and a receiving display link
//   unit_notices      unit service events 0x1C42 of any length to the
//                     screens' message notices of a radio with its codeplug
//   registration_events
//                     registration answers and authentication demands heard
//                     on a trunked control channel, to the registration
//                     request service of a radio in its alternate state
//   alert_requests    alert requests, the alert-mode timeout and the mode-2
//                     and direct-start switches of any length from any node,
//                     to the PERS task of a radio in PERS mode 2
//   regroup_events    manufacturer unit commands and answers heard on a
//                     trunked control channel and the unit query, to the
//                     dynamic regroup module of a radio in its alternate
//                     state
//   group_activity_events
//                     group call activity blocks and group events heard on
//                     a trunked control channel, to the group call activity
//                     tracker of a registered radio in its alternate state
//   gps_stream        bytes a GPS receiver sends on port 2, into the
//                     receiver port's stream split (NMEA lines and UBX
//                     frames), and sentences of any length handed to the
//                     sentence intake and picker, of a running radio
//   gps_relay         fragments of the GPS sentence relay (framed-link
//                     message type 0) to the relay of a running radio
//   assist_reply      AID-ALM, AID-EPH and AID-HUI replies of any length
//                     and satellite number to the GPS assistance data's
//                     handlers of a running radio
//   received_position the user interface's 0x1CFA..0x1CFC and location
//                     texts with any sender to the received position store
//                     of a running radio, 0x1CFD requests and 0x2C41 text
//                     notices to its tracked units
//   location_areas    codeplug area tables of any shape and range into the
//                     loader and the query, and the pre-filter's message
//                     ids and the programmed requests' start messages of
//                     any size and bytes, on a running radio
//   location_polls    position polls and sentence replies of any class,
//                     subtype, length and bytes to the location receiver
//                     of a running radio, with any fix
//   service_sessions  service session opens and closes, list member requests
//                     and list capability requests of any length from any
//                     node, to the PERS task of a running radio
//   service_requests  the message and data services' done, transmit results,
//                     request control and confirmation of any length, to the
//                     PERS task of a running radio with a data request running
//   location_requests position sentence requests, location requests and
//                     commands, position feed switches and requests and
//                     the location services' own ids of any length, to the
//                     PERS task of a radio in PERS mode 2 with a fix held
//   short_data_rx     received short data frames and continuations of any
//                     byte count and bytes, through the in-band data
//                     service's packet parse to the short data bridge of a
//                     running radio
//   received_records  received status and message reports (0x0C37) of any
//                     length and content, to the PERS task of a running radio
//   call_relays       the relays' inputs, the network change, the hold, the
//                     level query and service control of categories 2, 3, 9
//                     and 10, of any length, to the PERS task of a radio in
//                     PERS mode 2
//   selection_retry   the relayed mode state, the off value and the preview
//                     request of any length and content, to the PERS task of
//                     a running radio
//   clock_requests    clock and selection requests (0x1D02, 0x1D04, 0x1D06)
//                     of any length and fields, to the PERS task of a
//                     running radio
//   rip_datagrams     UDP datagrams of any length and bytes from any source
//                     address and port, to the default route listener of a
//                     running radio in its listening state
//   ip_input          IPv4 packets and ARP packets of any length and bytes
//                     arriving on an interface of a running radio (up, ARP
//                     over a 3-byte link, transmit queue on, a UDP socket
//                     bound)
//   ipnat             IPv4 packets of any length and bytes (buffer chains cut
//                     anywhere) forwarded out of and arriving on a
//                     translating interface with static and dynamic entries
//   data_port         bytes of any value in chunks of any length on the line
//                     of the data port's UART (logical port 1) of a running
//                     radio, its PPP link negotiating or up with a peer:
//                     PPP input, the cable word detector and the modem
//                     emulator
//   stored_messages   received texts of any length, message list requests
//                     (0x1D67) of any length and fields, and the parameter
//                     texts of serial command functions 10 and 12 and the
//                     option settings, to the PERS task of a running radio
//   io_messages       logical line sets, input line operations, function sets
//                     by message and the I/O functions' event messages of any
//                     length and fields, to the PERS task of a running radio
//   pers_sys_messages the PERS system messages and the alert outputs' triggers,
//                     toggle and stop messages of any length from any node,
//                     in any hub mode, to the PERS task of a running radio
//   actions           programmable action requests (record runs and labels,
//                     describe lists, key requests), the 0x280F sub-commands
//                     and the listen request of any length and fields, to the
//                     PERS task of a running radio
//   exi_header        an EXI datagram's header and options document, then
//                     the bytes after it through every EXI datatype decoder,
//                     a QName and string values against the body's tables
//   exi_decode        an EXI datagram into the location protocol's decoder
//                     (exi_DecodeToXml, its document freed), and through the
//                     same content handlers behind counters
//   loc_xml           a fix status byte and an EXI datagram of the location
//                     protocol, decoded and read by every reader and
//                     answered by the Immediate-Location-Report builder on
//                     the PERS task of a radio started in PERS mode 2
//   location_protocol a fix status and GPS-in-use byte and one datagram from
//                     the location server, handed to the location protocol
//                     service of a registered radio (PERS mode 2): decoded,
//                     dispatched to every handler, answers built and freed
//   small_services    the key log, recording switch, service request reply,
//                     group selection and session flag messages of any
//                     length from any node, and hex data command texts, to
//                     the PERS task of a running radio
//   coap_datagrams    CoAP datagrams of any length and bytes from three peer
//                     endpoints, with time steps between them, to the CoAP
//                     engine serving four resources (block-wise, all
//                     methods, observable, postponing)
//   api_datagrams     UDP datagrams of any length and bytes from any IPv4
//                     endpoint to the device API's socket of a radio started
//                     by the real start-up, as the socket layer hands them
//                     over, with time steps between them
//   api_messaging     the call services' messages the device API's messaging
//                     modules follow, of any length and bytes from any node
//                     and port, and requests with any payload or id value to
//                     the messaging resources, on a radio started by the real
//                     start-up
//   api_radio_state   the PERS messages the device API's network, bearer,
//                     emergency and identity modules follow, of any length
//                     and bytes from any node and port, requests with any
//                     payload to their resources, any text to the CoAP URI
//                     parser and GPS fixes of any bytes, on a radio started
//                     by the real start-up
//   api_periphery     requests with any payload to the subscriptions, audio
//                     output, time and system versions resources, with any
//                     query, Observe option and payload to the I/O lines and
//                     serial ports, any audio gateway report, line events
//                     and the port manager's tables, on a radio started by
//                     the real start-up
//   api_ui_requests   requests with any query and payload to the comms
//                     selectors, launchers, launcher selection and
//                     notifications, and the PERS messages of those modules
//                     and the list service of any length and bytes from any
//                     node and port, on a radio started by the real start-up
//   api_voice         the call services' messages the device API's voice
//                     sessions, dialler and talk intent follow, of any
//                     length and bytes from any node and port, interleaved
//                     with hardware-flag changes and requests to the voice
//                     resources, on a radio started by the real start-up
//   sndcp_pdu         one SNDCP PDU of any length and bytes, as the data
//                     service registry hands it to the SNDCP engine of a
//                     radio in its alternate state (READY, two contexts, an
//                     activation waiting for NSAPI 3, a user that hands
//                     received data back)
//   sndcp_primitives  a script of SNDCP user primitives interleaved with
//                     PDUs from the air, the packet data bearer's answers
//                     and indications, link confirms and clock steps, to
//                     the SNDCP engine of a booted radio
//   crypto_validation request lines (split at LF) of the crypto validation
//                     console, to its handler on a started radio whose DSP
//                     model answers
//   text_format       a codeplug text used as a format by the safe
//                     formatter, with its output size and argument kinds
//   scp_session       bytes a device sends to the serial command port and
//                     PERS messages of the protocol's classes (report
//                     translator ids, any size), to a running radio with the
//                     protocol's active session on port 0
//   otap_files        an over-the-air file received into the volume: its
//                     header check and its payload CRC steps; the same
//                     bytes as a transfer map file and as a manifest (its
//                     lookups, patch list and verification), then as a
//                     received datagram and broadcast PDU with every accessor
//   otap_patch        the payload of a software file (method record, then
//                     plain bytes, a zlib stream or a BZDIFF40 patch) applied
//                     from the volume of a booted radio to targets cut to
//                     4 KiB; nothing may change outside the second copy
//   otap_db_script    the payload of a database file (format byte, script
//                     lines) named by a manifest for this radio, run through
//                     the patch sequence against the programming engine on
//                     the linked pipes; the ports are released afterwards
//   otap_datagrams    over-the-air programming PDUs of any length and bytes
//                     from the programming server's addresses or another
//                     host, at the UDP bearer's receive entry of a running
//                     radio whose entity is started and registered
//   otap_transfers    PUT_FILE offers, data and control PDUs and whole
//                     files from the programming server into a registered
//                     entity's transfer engines, and manifest bodies read
//                     and verified as the received manifest
//   bt_host_stack     a Bluetooth bond store image as the store hook hands
//                     it back, or one controller event as the host stack's
//                     receive thread reads it
//   bt_manager        Bluetooth manager commands 0x1D23 (the user interface's
//                     and the serial command protocol's) and the connected
//                     accessory's texts, to a started radio's PERS task
//   kmm_header        a key management message on a transport kind the
//                     first byte chooses, to the header parser of a started
//                     radio's PERS task
//   kmm_udp_rx        one datagram from the key management peer's address to
//                     the UDP transport of a started radio with the default
//                     endpoint open and a key of each algorithm
//   accessory_link    typed messages of any type and length to the accessory
//                     link's receive table of a running radio whose
//                     accessory services run in mode 2 or 3
//   kmm_commands      the body of a key management command (1, 3, 5, 8 or
//                     13, as the first byte picks, with a transport kind) to
//                     its handler on a started radio holding keys and SUIDs,
//                     with and without a response stream
//   kfd_link          characters a key-fill device sends to port 0 of a
//                     radio started in keyloading mode, in chunks
//   kmm_key_items     the body of a key loading message (19, 30, 32, 40 or
//                     42, as the first byte picks) through the engine of a
//                     started radio on the key-fill link holding keys,
//                     key-encryption keys of each algorithm and SUIDs
//   kmm_ext_function  the body of key management message 160 (extended
//                     function) to its handler on a started radio, under the
//                     permission pair, response kind and transport kind the
//                     first byte picks, then the end of the exchange
//   kmm_engine        one received key management message, on the serial IP
//                     link or the data service, with or without the key the
//                     first byte picks, through the engine of a started
//                     radio holding a DES-OFB and an AES-256 key: header, key
//                     rule, trailer and MAC, handler, response
#pragma once

#include <cstddef>
#include <cstdint>

int kr_FuzzProgOpen(const uint8_t* data, size_t size);
int kr_FuzzProgAccess(const uint8_t* data, size_t size);
int kr_FuzzCodeplugImage(const uint8_t* data, size_t size);
int kr_FuzzFsVolume(const uint8_t* data, size_t size);
int kr_FuzzNvImage(const uint8_t* data, size_t size);
int kr_FuzzLbmSectors(const uint8_t* data, size_t size);
int kr_FuzzConsoleLine(const uint8_t* data, size_t size);
int kr_FuzzConsolePort(const uint8_t* data, size_t size);
int kr_FuzzBootHandover(const uint8_t* data, size_t size);
int kr_FuzzDspFrames(const uint8_t* data, size_t size);
int kr_FuzzProgClient(const uint8_t* data, size_t size);
int kr_FuzzFramedLink(const uint8_t* data, size_t size);
int kr_FuzzAccLink(const uint8_t* data, size_t size);
int kr_FuzzSeqSymbols(const uint8_t* data, size_t size);
int kr_FuzzBurstWords(const uint8_t* data, size_t size);
int kr_FuzzSmlogFile(const uint8_t* data, size_t size);
int kr_FuzzSeqToneSegments(const uint8_t* data, size_t size);
int kr_FuzzInbandWords(const uint8_t* data, size_t size);
int kr_FuzzP25RxMessages(const uint8_t* data, size_t size);
int kr_FuzzP25Decoders(const uint8_t* data, size_t size);
int kr_FuzzCryptoDspEvents(const uint8_t* data, size_t size);
int kr_FuzzRegistrationEvents(const uint8_t* data, size_t size);
int kr_FuzzP25Ph2Blocks(const uint8_t* data, size_t size);
int kr_FuzzPdRxBlocks(const uint8_t* data, size_t size);
int kr_FuzzSndcpConsole(const uint8_t* data, size_t size);
int kr_FuzzHexLines(const uint8_t* data, size_t size);
int kr_FuzzP25LinkLog(const uint8_t* data, size_t size);
int kr_FuzzDspIntake(const uint8_t* data, size_t size);
int kr_FuzzScanVote(const uint8_t* data, size_t size);
int kr_FuzzBoardControl(const uint8_t* data, size_t size);
int kr_FuzzMmiMessages(const uint8_t* data, size_t size);
int kr_FuzzCallRequests(const uint8_t* data, size_t size);
int kr_FuzzPersHub(const uint8_t* data, size_t size);
int kr_FuzzPersHubRequests(const uint8_t* data, size_t size);
int kr_FuzzLinkFrames(const uint8_t* data, size_t size);
int kr_FuzzEmergency(const uint8_t* data, size_t size);
int kr_FuzzRemoteCommands(const uint8_t* data, size_t size);
int kr_FuzzUnitPosition(const uint8_t* data, size_t size);
int kr_FuzzDisplayLink(const uint8_t* data, size_t size);
int kr_FuzzUnitNotices(const uint8_t* data, size_t size);
int kr_FuzzServiceSessions(const uint8_t* data, size_t size);
int kr_FuzzRegroupEvents(const uint8_t* data, size_t size);
int kr_FuzzGroupActivityEvents(const uint8_t* data, size_t size);
int kr_FuzzServiceRequests(const uint8_t* data, size_t size);
int kr_FuzzLocationPolls(const uint8_t* data, size_t size);
int kr_FuzzGpsStream(const uint8_t* data, size_t size);
int kr_FuzzGpsRelay(const uint8_t* data, size_t size);
int kr_FuzzAssistReply(const uint8_t* data, size_t size);
int kr_FuzzReceivedPosition(const uint8_t* data, size_t size);
int kr_FuzzPp25(const uint8_t* data, size_t size);
int kr_FuzzLocationAreas(const uint8_t* data, size_t size);
int kr_FuzzLocationRequests(const uint8_t* data, size_t size);
int kr_FuzzShortDataRx(const uint8_t* data, size_t size);
int kr_FuzzReceivedRecords(const uint8_t* data, size_t size);
int kr_FuzzCallRelays(const uint8_t* data, size_t size);
int kr_FuzzSelectionRetry(const uint8_t* data, size_t size);
int kr_FuzzAlertRequests(const uint8_t* data, size_t size);
int kr_FuzzClockRequests(const uint8_t* data, size_t size);
int kr_FuzzRipDatagrams(const uint8_t* data, size_t size);
int kr_FuzzIpInput(const uint8_t* data, size_t size);
int kr_FuzzIpnat(const uint8_t* data, size_t size);
int kr_FuzzDataPort(const uint8_t* data, size_t size);
int kr_FuzzStoredMessages(const uint8_t* data, size_t size);
int kr_FuzzIoMessages(const uint8_t* data, size_t size);
int kr_FuzzPersSysMessages(const uint8_t* data, size_t size);
int kr_FuzzActions(const uint8_t* data, size_t size);
int kr_FuzzSmallServices(const uint8_t* data, size_t size);
int kr_FuzzExiHeader(const uint8_t* data, size_t size);
int kr_FuzzCoapDatagrams(const uint8_t* data, size_t size);
int kr_FuzzApiDatagrams(const uint8_t* data, size_t size);
int kr_FuzzApiMessaging(const uint8_t* data, size_t size);
int kr_FuzzApiVoice(const uint8_t* data, size_t size);
int kr_FuzzApiRadioState(const uint8_t* data, size_t size);
int kr_FuzzApiPeriphery(const uint8_t* data, size_t size);
int kr_FuzzApiUiRequests(const uint8_t* data, size_t size);
int kr_FuzzSndcpPdu(const uint8_t* data, size_t size);
int kr_FuzzSndcpPrimitives(const uint8_t* data, size_t size);
int kr_FuzzExiDecode(const uint8_t* data, size_t size);
int kr_FuzzLocXml(const uint8_t* data, size_t size);
int kr_FuzzLocationProtocol(const uint8_t* data, size_t size);
int kr_FuzzCryptoValidation(const uint8_t* data, size_t size);
int kr_FuzzTextFormat(const uint8_t* data, size_t size);
int kr_FuzzScpSession(const uint8_t* data, size_t size);
int kr_FuzzOtapFiles(const uint8_t* data, size_t size);
int kr_FuzzOtapDatagrams(const uint8_t* data, size_t size);
int kr_FuzzOtapPatch(const uint8_t* data, size_t size);
int kr_FuzzOtapDbScript(const uint8_t* data, size_t size);
int kr_FuzzOtapTransfers(const uint8_t* data, size_t size);
int kr_FuzzBtHostStack(const uint8_t* data, size_t size);
int kr_FuzzKmmHeader(const uint8_t* data, size_t size);
int kr_FuzzBtManager(const uint8_t* data, size_t size);
int kr_FuzzKmmUdpRx(const uint8_t* data, size_t size);
int kr_FuzzAccessoryLink(const uint8_t* data, size_t size);
int kr_FuzzKmmCommands(const uint8_t* data, size_t size);
int kr_FuzzKmmKeyItems(const uint8_t* data, size_t size);
int kr_FuzzKfdLink(const uint8_t* data, size_t size);
int kr_FuzzKmmExtFunction(const uint8_t* data, size_t size);
int kr_FuzzKmmEngine(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;  // the corpus and reproducer folder name
  int (*entry)(const uint8_t* data, size_t size);
  // The places (fz::Reach) the target is named for: its corpus must reach
  // each of them.
  const char* reaches[32] = {};
};
inline constexpr FuzzTarget kFuzzTargets[] = {
    {"prog_open", kr_FuzzProgOpen, {"prog: ld", "prog: r"}},
    {"prog_access", kr_FuzzProgAccess, {"prog: write with a write open", "prog: commit with a write open"}},
    {"codeplug_image", kr_FuzzCodeplugImage, {"radio started"}},
    {"fs_volume", kr_FuzzFsVolume, {"radio started"}},
    {"nv_image", kr_FuzzNvImage, {"radio started"}},
    {"lbm_sectors", kr_FuzzLbmSectors,
     {"radio started", "lbm: third copy obsoleted", "lbm: second duplicated block", "lbm: destination copy obsoleted",
      "lbm: broken destination without source taken", "lbm: commits read back after a restart"}},
    {"console_line", kr_FuzzConsoleLine},
    {"console_port", kr_FuzzConsolePort,
     {"console: parse status 0", "console: parse status 2", "console: parse status 3", "console: test-mode table"}},
    {"boot_handover", kr_FuzzBootHandover, {"radio started"}},
    {"dsp_frames", kr_FuzzDspFrames, {"dsp: message delivered"}},
    {"prog_client", kr_FuzzProgClient},
    {"framed_link", kr_FuzzFramedLink},
    {"acc_link", kr_FuzzAccLink},
    {"seq_symbols", kr_FuzzSeqSymbols},
    {"burst_words", kr_FuzzBurstWords},
    {"smlog_file", kr_FuzzSmlogFile},
    {"seq_segments", kr_FuzzSeqToneSegments},
    {"inband_words", kr_FuzzInbandWords},
    {"p25_rx", kr_FuzzP25RxMessages},
    {"p25_decoders", kr_FuzzP25Decoders},
    {"crypto_dsp", kr_FuzzCryptoDspEvents},
    {"p25_ph2_blocks", kr_FuzzP25Ph2Blocks},
    {"pd_rx", kr_FuzzPdRxBlocks},
    {"sndcp_console", kr_FuzzSndcpConsole,
     {"sndcp console: command accepted", "sndcp console: command refused", "sndcp console: connected"}},
    {"hex_lines", kr_FuzzHexLines, {"hex: line delivered", "hex: odd line dropped", "hex: read in chunks"}},
    {"p25_link_log", kr_FuzzP25LinkLog},
    {"dsp_intake",
     kr_FuzzDspIntake,
     {"alternate: sig_DecoderReport", "running: sig_DecoderReport", "alternate: sig_EncoderEndDone",
      "running: sig_EncoderEndDone", "alternate: cp_RadioOwnerRxFrame", "running: cp_RadioOwnerRxFrame",
      "alternate: p25_RxBlockConfirm", "running: drop"}},
    {"scan_vote", kr_FuzzScanVote, {"conventional scan", "vote scan", "vote session", "vote sample", "vote channel"}},
    {"board_control", kr_FuzzBoardControl, {"board: key", "board: input", "board: knob"}},
    {"mmi_messages", kr_FuzzMmiMessages,
     {"mmi: key event", "mmi: notification delivered", "mmi: lamp message", "mmi: status event",
      "mmi: time notification", "mmi: operation notification",
      "mmi: user notice", "mmi: indication expiry", "mmi: feedback notification", "mmi: call frame",
      "mmi: call update", "mmi: accessory link message", "mmi: selector message", "mmi: battery report",
      "mmi: message view report", "mmi: button update", "mmi: supervision or I/O request", "mmi: alert hook",
      "mmi: head slot message", "mmi: setting answer",
      "mmi: dump stop command refused", "mmi: head state applied", "mmi: home screen message",
      "mmi: remote prompt shown", "mmi: dialog report"}},
    {"call_requests", kr_FuzzCallRequests, {"calls: request reported", "calls: 0x0C31 reposted"}},
    {"pers_hub", kr_FuzzPersHub,
     {"hub: identity reply", "hub: channel record", "hub: channel reply", "hub: zone control done",
      "hub: mode step", "hub: selection refused"}},
    {"pers_hub_requests", kr_FuzzPersHubRequests,
     {"list: open answered", "list: items answered", "list: result answered", "info: details answered",
      "info: channel answered", "list: change notice sent"}},
    {"link_frames", kr_FuzzLinkFrames, {"link: framed frame", "link: poll for the own slot"}},
    {"emergency", kr_FuzzEmergency, {"emergency: started", "emergency: status", "emergency: teardown done"}},
    {"remote_commands", kr_FuzzRemoteCommands,
     {"remote: answer sent", "remote: text out", "remote: host line sent", "remote: port line sent"}},
    {"unit_position", kr_FuzzUnitPosition,
     {"position: report shown", "position: session result kept", "preview: notification captured",
      "preview: snapshot active", "location: record stored", "position: received report stored"}},
    {"display_link", kr_FuzzDisplayLink,
     {"display: frame decoded", "display: chunk dropped", "display: head geometry taken"}},
    {"unit_notices", kr_FuzzUnitNotices, {"notice: stored", "notice: head text kept"}},
    {"registration_events", kr_FuzzRegistrationEvents,
     {"registration: result code", "registration: authentication response sent"}},
    {"regroup_events", kr_FuzzRegroupEvents, {"regroup: unit-service packet sent", "regroup: query result"}},
    {"gps_stream", kr_FuzzGpsStream,
     {"gps: RMC taken", "gps: GGA taken", "gps: checksum error counted", "gps: fresh fix", "gps: sentence picked",
      "gps: UBX frame dispatched"}},
    {"gps_relay", kr_FuzzGpsRelay, {"relay: sentence reassembled", "relay: fragment dropped", "relay: stopped"}},
    {"assist_reply", kr_FuzzAssistReply,
     {"assist: almanac record stored", "assist: ephemeris record stored", "assist: HUI block stored"}},
    {"pp25", kr_FuzzPp25, {"pp25: sentence accepted", "pp25: command taken"}},
    {"received_position", kr_FuzzReceivedPosition,
     {"received: position stored", "received: unit handed over", "received: data call",
      "received: short message dropped", "units: unit watched", "units: unit heard from",
      "units: short message dropped"}},
    {"location_areas", kr_FuzzLocationAreas,
     {"areas: loaded", "areas: match", "prefilter: gate input", "requests: started"}},
    {"location_polls", kr_FuzzLocationPolls,
     {"location: poll taken", "location: reply at the short data bridge", "location: sentence reply posted",
      "location: cancel"}},
    {"service_sessions", kr_FuzzServiceSessions,
     {"services: session reported", "services: member result", "services: list capability",
      "services: indicator 43"}},
    {"group_activity_events", kr_FuzzGroupActivityEvents,
     {"group activity: entry kept", "group activity: unit activity"}},
    {"service_requests", kr_FuzzServiceRequests,
     {"arbiter: data request ended", "arbiter: session result sent", "arbiter: failure routed",
      "sessions: the session machine told the CP task"}},
    {"location_requests", kr_FuzzLocationRequests,
     {"location: sentence query started", "location: relay reply", "location: position report",
      "location: display feed"}},
    {"short_data_rx", kr_FuzzShortDataRx, {"short data: message delivered", "short data: continuation appended"}},
    {"received_records", kr_FuzzReceivedRecords,
     {"received: message presented", "received: not submitted reported"}},
    {"call_relays", kr_FuzzCallRelays,
     {"relays: CP relay sent", "relays: PERS relay heard", "exclusive: level sent", "exclusive: status event"}},
    {"selection_retry", kr_FuzzSelectionRetry,
     {"retry: selection made", "retry: zone reported", "retry: preview answered"}},
    {"alert_requests", kr_FuzzAlertRequests,
     {"alert: activation reported", "alert: slot walked", "alert: mode left"}},
    {"clock_requests", kr_FuzzClockRequests, {"clock: report", "clock: set result", "clock: selection report"}},
    {"rip_datagrams", kr_FuzzRipDatagrams, {"route: default route taken", "route: datagram dropped"}},
    {"ip_input", kr_FuzzIpInput, {"ip: udp datagram received", "ip: arp packet answered"}},
    {"ipnat", kr_FuzzIpnat, {"nat: outgoing rewritten", "nat: incoming rewritten"}},
    {"data_port", kr_FuzzDataPort,
     {"data port: OK reply", "data port: connect reply", "data port: cable reply", "data port: PPP reply",
      "data port: short frame dropped at its end", "data port: frame taken on an up link"}},
    {"stored_messages", kr_FuzzStoredMessages,
     {"msglist: text handed over", "msglist: view sent", "msglist: reply sent", "scp: function done"}},
    {"io_messages", kr_FuzzIoMessages,
     {"io: operation dispatched", "io: line out of range dropped", "io: function out of range dropped",
      "io: operation out of range dropped"}},
    {"pers_sys_messages", kr_FuzzPersSysMessages,
     {"sys: node answered", "sys: selection words", "alerts: ended", "alerts: enable reported",
      "supervision: enable reported"}},
    {"actions", kr_FuzzActions,
     {"actions: result sent", "actions: described", "actions: key result sent", "actions: long list cut",
      "actions: sub-command logged"}},
    {"small_services", kr_FuzzSmallServices,
     {"small: group reply", "small: recording report", "small: service reply", "small: session flag on",
      "small: hex data kept"}},
    {"exi_header", kr_FuzzExiHeader,
     {"options: accepted", "options: refused", "header: refused", "strings: value miss",
      "strings: value local hit", "strings: value global hit", "strings: uri miss"}},
    {"coap_datagrams", kr_FuzzCoapDatagrams,
     {"coap: request queued", "coap: handler served", "coap: observer registered", "coap: notification started",
      "coap: block-wise answer", "coap: format error reset", "coap: body too large answered"}},
    {"api_datagrams", kr_FuzzApiDatagrams,
     {"api: datagram to the engine", "api: radio status served", "api: observer registered"}},
    {"api_messaging", kr_FuzzApiMessaging,
     {"api: received status stored", "api: received text stored", "api: status send request decoded",
      "api: text send request decoded"}},
    {"api_radio_state", kr_FuzzApiRadioState,
     {"api: network change notified", "api: own bearer registered", "api: URI parsed", "api: emergency event",
      "api: location answered"}},
    {"api_periphery", kr_FuzzApiPeriphery,
     {"api: time set", "api: versions answered", "api: line put", "api: serial put"}},
    {"api_ui_requests", kr_FuzzApiUiRequests,
     {"api: comms selector created", "api: comms block read", "api: launcher registered", "api: launcher selected",
      "api: notification shown"}},
    {"api_voice", kr_FuzzApiVoice,
     {"api: voice session started", "api: voice session archived", "api: local voice session",
      "api: voice membership put", "api: voice dial sent", "api: talk intent put"}},
    {"sndcp_pdu", kr_FuzzSndcpPdu,
     {"sndcp: refused", "sndcp: accept", "sndcp: activation command", "sndcp: deactivation", "sndcp: reject",
      "sndcp: user data", "sndcp: not intact", "sndcp: accept handed over"}},
    {"sndcp_primitives", kr_FuzzSndcpPrimitives,
     {"sndcp: established", "sndcp: establish refused", "sndcp: released", "sndcp: data sent", "sndcp: data refused",
      "sndcp: data received"}},
    {"exi_decode", kr_FuzzExiDecode,
     {"decode: document", "decode: refused", "decode: start element", "decode: attribute", "decode: string",
      "decode: integer", "decode: float", "decode: decimal", "decode: binary", "decode: date-time",
      "decode: qname", "decode: xsi:type", "decode: AT(*)", "decode: AT untyped",
      "decode: SE(*) built-in grammar", "decode: CH untyped", "decode: EE undeclared"}},
    {"loc_xml", kr_FuzzLocXml,
     {"loc_xml: document", "loc_xml: root name", "loc_xml: element found", "loc_xml: text read",
      "loc_xml: number read", "loc_xml: attribute read", "loc_xml: re-registration hours",
      "loc_xml: position report", "loc_xml: operation error"}},
    {"location_protocol", kr_FuzzLocationProtocol,
     {"location_protocol: handled root", "location_protocol: triggered request kept",
      "location_protocol: registration left"}},
    {"crypto_validation", kr_FuzzCryptoValidation,
     {"crypto: VERSION", "crypto: IV", "crypto: KEY", "crypto: Key", "crypto: KEYs", "crypto: PLAINTEXT",
      "crypto: CIPHERTEXT", "crypto: MODE", "crypto: KEYLEN", "crypto: Klen", "crypto: MonteCarlo",
      "crypto: DT", "crypto: V", "crypto: RNGTEST", "crypto: HASHTEST", "crypto: Tlen", "crypto: Len",
      "crypto: Msg", "crypto: GetSeed", "crypto: CAUSEFAIL", "crypto: Key1", "crypto: Key2", "crypto: Key3",
      "crypto: COUNT",
      "crypto: cipher start", "crypto: rng start", "crypto: hash start", "crypto: self-test start",
      "crypto: self-test error state"}},
    {"text_format", kr_FuzzTextFormat,
     {"format: text substituted", "format: integer substituted", "format: %n copied", "format: result cut"}},
    {"scp_session", kr_FuzzScpSession,
     {"scp: table searched", "scp: handler done", "scp: handler refused", "scp: translator row run",
      "scp: query answered", "scp: text delivery frame", "scp: tunnelled console value", "scp: extension frame",
      "scp: remote session frame"}},
    {"otap_files", kr_FuzzOtapFiles,
     {"otap: header accepted", "otap: header refused", "otap: payload good", "otap: payload bad", "otap: map read",
      "otap: map refused", "otap: manifest read", "otap: manifest refused", "otap: patch list built",
      "otap: datagram parsed", "otap: datagram refused", "otap: broadcast control parsed",
      "otap: broadcast data parsed"}},
    {"otap_patch", kr_FuzzOtapPatch,
     {"patch: start refused", "patch: phase 0", "patch: phase 1", "patch: phase 2", "patch: status 0",
      "patch: status 1", "patch: status 3", "patch: status 4", "patch: status 6"}},
    {"otap_db_script", kr_FuzzOtapDbScript,
     {"db script: code 0", "db script: code 26", "db script: code 133", "db script: code 8"}},
    {"otap_datagrams", kr_FuzzOtapDatagrams,
     {"otap: other host dropped", "otap: broadcast to the engines", "otap: broadcast while unregistered",
      "otap: invalid datagram", "otap: datagram while unregistered", "otap: other destination",
      "otap: command without checksum", "otap: register response", "otap: activate", "otap: get file",
      "otap: put file", "otap: rollback", "otap: query status"}},
    {"otap_transfers", kr_FuzzOtapTransfers,
     {"transfers: block written", "transfers: hole list sent", "transfers: file finalised", "transfers: abort sent",
      "transfers: manifest read"}},
    {"bt_host_stack", kr_FuzzBtHostStack,
     {"bths: store accepted", "bths: store empty", "bths: store refused", "bths: command complete",
      "bths: event refused"}},
    {"kmm_header", kr_FuzzKmmHeader, {"kmm header: accepted", "kmm header: rejected"}},
    {"bt_manager", kr_FuzzBtManager,
     {"bt: command refused", "bt: command taken", "bt: accessory text", "bt: accessory text matched",
      "bt: board line taken", "bt: board line refused", "bt: remote serial bytes"}},
    {"kmm_udp_rx", kr_FuzzKmmUdpRx,
     {"kmm udp: delivered clear", "kmm udp: delivered deciphered", "kmm udp: status 1", "kmm udp: status 2",
      "kmm udp: status 10"}},
    {"accessory_link", kr_FuzzAccessoryLink,
     {"acc: type 2 handled", "acc: type 3 handled", "acc: type 4 handled", "acc: type 5 handled",
      "acc: type 8 handled", "acc: type 11 handled", "acc: type 12 handled", "acc: type 14 handled",
      "acc: type 15 handled", "acc: type 19 handled", "acc: type 21 handled", "acc: type 6 handled",
      "acc: type 7 handled", "acc: type 9 handled", "acc: type 10 handled", "acc: type 13 handled",
      "acc: type 16 handled", "acc: type 17 handled", "acc: type 18 handled", "acc: type 20 handled",
      "acc: type 22 handled", "acc: type 23 handled", "acc: type 24 handled", "acc: type 25 handled",
      "acc: connection linked", "acc: trunk client started", "acc: relay submitted", "acc: relay forwarded",
      "acc: attach checking"}},
    {"kmm_commands", kr_FuzzKmmCommands,
     {"kmm commands: capabilities", "kmm commands: change rsi", "kmm commands: changeover",
      "kmm commands: delete key", "kmm commands: inventory"}},
    {"kmm_key_items", kr_FuzzKmmKeyItems,
     {"kmm key items: 19 answered", "kmm key items: 30 answered", "kmm key items: 32 answered",
      "kmm key items: 40 answered", "kmm key items: 42 answered", "kmm key items: status 0",
      "kmm key items: status 1", "kmm key items: status 2", "kmm key items: status 4",
      "kmm key items: status 9"}},
    {"kfd_link", kr_FuzzKfdLink,
     {"kfd link: <E01>", "kfd link: <E03>", "kfd link: <E04>", "kfd link: <E06>", "kfd link: <E07>",
      "kfd link: <E09>", "kfd link: <E10>", "kfd link: reply", "kfd link: disconnect"}},
    {"kmm_ext_function", kr_FuzzKmmExtFunction, {"kmm ext function: accepted", "kmm ext function: refused"}},
    {"kmm_engine", kr_FuzzKmmEngine,
     {"kmm engine: frame result 0", "kmm engine: frame result 1", "kmm engine: frame result 2",
      "kmm engine: frame result 4", "kmm engine: answered", "kmm engine: nak", "kmm engine: nothing sent"}},
};
