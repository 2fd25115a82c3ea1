#pragma once

#include "base/byte_stream.h"
#include "base/path_buffer.h"

namespace vorlix {

void JoinFiles(int count, const PathBuffer& outputPath);
void AppendFile(ByteStream& output, const PathBuffer& inputPath);

}  // namespace vorlix
