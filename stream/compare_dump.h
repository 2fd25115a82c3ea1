#pragma once

namespace vorlix {

void CompareFiles(const char* outputPath, const char* firstPath);
void DumpFileHead(const char* path);

}  // namespace vorlix
