// Small helpers shared by the data tools: whole-file reads and writes, and trace
// reports of the engine code printed on standard error.
#pragma once
#include <cstddef>
#include <string>

// Reads a whole file; false with a message in *error on failure.
bool toolReadFile(const std::string& path, std::string* data, std::string* error);
// Writes a file through a temporary beside it and a rename, so that a failed
// write never leaves a partial file under the final name.
bool toolWriteFile(const std::string& path, const void* data, size_t size, std::string* error);
// The temporary name used for `path` while it is written.
std::string toolTempName(const std::string& path);
// Prints every report that the engine code makes to the trace sink on standard
// error, prefixed with the program's name.
void toolReportTraces(const char* program);
