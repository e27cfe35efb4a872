#pragma once
// The console's terminal device: shows the video memory model on the controlling terminal (or
// as plain text on standard error without one), owns the terminal's modes and signals, and reads
// the keys typed. The model tells what changed (pure/video_memory.h); this device alone
// decides what to send and when.
#include <cstdint>

#include "pure/dos_codes.h"
#include "pure/key_decoder.h"

namespace host {

// Binds the device to /dev/tty, or to plain text on standard error without one. A SIGINT runs
// the runtime's Ctrl-Break hook (host/runtime_hooks.h; it only records) and queues the
// Ctrl-Break key. Fails (TooManyOpenFiles) when no descriptor is left for the terminal; nothing
// is set up then.
[[nodiscard]] DosCode OpenConsoleDevice();
// Presents what the model still holds and gives the terminal back exactly as it was; nothing
// when the device is not open.
void CloseConsoleDevice();
bool ConsoleDeviceOpen();
// After the close: one line on standard error when screen updates were drawn on a terminal too
// small for the whole screen, saying what it hid; nothing otherwise.
void WriteSmallTerminalNotice();

// Takes the model's queued changes in order and presents them with the cursor: in line mode,
// or mirroring the whole screen from the first time the model was addressed as a whole.
void PresentConsole();

// Acts on what the terminal's signals recorded (resize, Ctrl-Z, continue); cheap when none came.
void ServiceConsoleSignals();

// Waits for a key from the keyboard queue or the terminal. With no terminal the keyboard is
// gone: the Ctrl-Break key is returned (character 0, scan 0) and `onInterrupt` run.
BiosKey ReadBiosKey();
// Pushes a key to the keyboard queue (async-signal-safe).
void QueueKeyFromSignal(BiosKey key);
// Throws away every key waiting, queued or typed ahead.
void FlushKeyboard();

}  // namespace host
