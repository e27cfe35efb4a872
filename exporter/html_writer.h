#pragma once
// Frames as one self-contained HTML page: a <pre> a frame, the 16 VGA colours as CSS classes,
// blink as a CSS animation. Bytes in, bytes out.
#include <string>

#include "exporter/text_writers.h"

namespace exporter {

// The page up to its first frame; `title` (a file name: any bytes) is shown as the page's
// title, escaped and made valid UTF-8 here.
void AppendHtmlStart(std::string& out, const std::string& title);

// One frame as its own section; with `ice` bit 7 selects the bright backgrounds.
void AppendHtmlFrame(std::string& out, FrameBytes frame, int number, bool ice);

void AppendHtmlEnd(std::string& out);

}  // namespace exporter
