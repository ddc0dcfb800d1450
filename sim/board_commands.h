// The board control line's commands: the simulator's stand-in for the
// unit's keypad, buttons, input lines and knob. One text line per command,
// answered "ok" or "bad <reason>":
//
//   key <code> down|up   what the keypad and its driver would send: the
//                        local key code message (MSG_ID_KEY_CODE,
//                        messages/uimmi_engine.h) to the UIMMI_ENGINE task. Codes 0..22, 30
//                        and 31. For codes 5..10 (programmable buttons 0..5)
//                        logical input 17..22 is asserted before the press
//                        and released after the release when the board's
//                        input set gives it an expander mask.
//   input <n> on|off     asserts (mask bits cleared) or releases logical
//                        input n (0..29) in the I/O expander's scanner word,
//                        for inputs whose mask lies in the expander's input
//                        field; the other fields of the word stay.
//   knob <1..16>         moves selector 0 to that position: position - 1 in
//                        the word's bits 27..24, the step bits 31 and 15
//                        clear (a direct move never passes the wrap point).
//   dump <0..999>        what a host or linked unit sends to the crash dump
//                        service: message 0x1CF0 (16 bytes: u32 12 the
//                        command; requester this node, port 0) to the
//                        UIMMI_ENGINE task.
//   bt on                powers Bluetooth as the Bluetooth facade will: a
//                        mode-1 power request on the BLUETOOTH_MAIN task;
//                        its call-back prints "kr5100: bluetooth power
//                        result <r>" (0 on, 6 busy, 7 controller not
//                        recognised, 8 mode refused). A technician's switch:
//                        the Bluetooth manager powers it itself.
//   bt <command> [<arg> [pin <text>]]  what the user interface sends the
//                        Bluetooth manager: message 0x1D23 (36 bytes: u32 12
//                        the command, u8 16 the argument, 0 when absent; u8
//                        17 the PIN length, 18..33 the PIN text, 1..15
//                        characters 0x21..0x7E, NUL-filled; length 0 without
//                        one) to the PERS task. Both numbers 0..255, passed
//                        unchecked (the manager refuses bad ones itself).
//   bt search            what the user interface's list of found devices
//                        does when it opens: bt_SearchStart on the PERS task
//                        ("kr5100: bt search refused" when refused).
//   bt select <n>        its choice of the n-th device found (0..255):
//                        bt_FoundDeviceSelect on the PERS task.
//   bt remote ...        the remote devices (sim/bt_remotes.h).
//   display              the glass as text (sim/display_view.h): the header
//                        line "display 128x64 on|off crc32 <hex>", 64 rows,
//                        then "ok".
//   display png <file>   writes the glass to file as a PNG: "ok <crc32>", or
//                        "bad cannot write <file>".
//   display texts        the texts the screens draw: the UIMMI_ENGINE task
//                        draws every mapped screen once more into the frame
//                        buffer (the same pixels, no frame sent) and answers
//                        one line per text in drawing order,
//                        text <x> <y> <font> "<text>"
//                        (the pen and baseline in display coordinates, the
//                        font's number in ui/fonts/; bytes outside
//                        0x20..0x7E, '"' and '\' as \xNN, two upper-case
//                        hex digits), then "ok"; "bad ui down" while the
//                        screens are not up. It answers later, through the
//                        answer sink of its caller.
//   display texts visible  the same lines, in drawing order, for only the
//                        texts still seen on the glass: the frame buffer's
//                        pixels the text could draw (its box, pen to pen
//                        plus its width by its font's ascent and descent
//                        about the baseline, inside the drawing's clip
//                        region) are kept right after it is drawn, and the
//                        text is listed when, at the end of the drawing
//                        pass, the buffer still holds them all (a text drawn
//                        over or cleared in part is left out, and so is one
//                        its window clips away whole).
//   air carrier on [tone <t>]  a carrier on the receiver's frequency (the
//                        conventional air model, platform/board/
//                        conv_air_model.h), with a subaudible tone of t
//                        tenths of Hz (1..2999) when given.
//   air carrier off      takes it away.
//   air voice <g> <unit> <n> [nac <hex>]  P25 voice on the receiver's
//                        frequency from unit (six hex digits) to group g
//                        (1..65535): a header, n superframes (1..999), a
//                        terminator, at air time, frame word nac (three hex
//                        digits, default 293).
//   site answer <op> ack|deny <reason>|silence  how the trunked site model
//                        (platform/board/p25_site_units.h, --p25-site)
//                        answers a unit's request of opcode op (two hex
//                        digits, 00..3F) from now on: an acknowledgement, a
//                        deny with reason (0..255), or nothing.
//
// Lines come from a host client: any bytes are answered, never acted on
// beyond these commands. Runs in the machine (a kernel injection or a test
// driver), never on the host thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Carries out one line (without its line end) and returns the answer (more
// than one line for `display`, '\n' between them).
std::string sim_BoardCommand(const char* line, size_t length);
// True for a command word of this list.
bool sim_BoardCommandKnown(std::string_view word);
// Where a command that answers later (display texts) sends its answer; the
// caller sets it before sim_BoardCommand, which then returns an empty text.
// Null: such an answer is dropped.
using SimBoardSink = void (*)(const std::string& answer);
void sim_BoardAnswerSinkSet(SimBoardSink sink);
