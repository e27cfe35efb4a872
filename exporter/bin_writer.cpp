/*
 * Copies a frame's character and attribute bytes unchanged onto the output.
 */
#include "exporter/bin_writer.h"

namespace exporter {

void AppendBinFrame(std::string& out, FrameBytes frame) {
  out.append(reinterpret_cast<const char*>(frame.data()), frame.size());
}

}  // namespace exporter
