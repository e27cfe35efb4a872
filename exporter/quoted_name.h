#pragma once
// A file name as a message shows it: as it is when it is plain, else quoted as a shell would
// read it back, with control bytes and bytes that are not UTF-8 written as $'\ooo' escapes, so
// that no name can send a sequence to the terminal.
#include <string>

namespace exporter {

std::string QuotedName(const std::string& name);

}  // namespace exporter
