#pragma once

#include "base/path_buffer.h"

namespace vorlix {

void RenameSequential(int count, const PathBuffer& outputPath);

}  // namespace vorlix
