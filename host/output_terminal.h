#pragma once
// What the exporter asks of the system about where its output goes: whether it is a terminal,
// and the terminal that the environment names.
#include <string>

#include "pure/terminal_decision.h"

namespace host {

// Whether output named `name` (empty: standard output) is a terminal: standard output, or a
// character device that is one (/dev/tty, /dev/pts/N, /dev/stdout on a terminal). Only a
// character device is opened to ask, without becoming the controlling terminal and without
// waiting; nothing is written to it.
bool OutputIsTerminal(const std::string& name);

// The profile of the terminal this process's environment names (TERM, COLORTERM, the terminal's
// version variables, its terminfo entry), decided as the viewer decides it.
DetectedTerminal EnvironmentTerminal();

// NO_COLOR set and not empty: the user asks for no colour by default.
bool NoColourRequested();

}  // namespace host
