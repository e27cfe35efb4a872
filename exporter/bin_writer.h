#pragma once
// The field's BIN form: the frames exactly as video memory held them, 4000 bytes each, one
// after another, with no header and no SAUCE record (a reader told "80 columns" draws them).
#include <string>

#include "exporter/text_writers.h"

namespace exporter {

// Appends one frame's 4000 bytes.
void AppendBinFrame(std::string& out, FrameBytes frame);

}  // namespace exporter
