// The runtime's file commands. Paths are local-code-page texts handed to the A
// functions. Open files are known by a file number; 0 is no file.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// Mode 4: create, or truncate an existing file, for writing only. Mode 5: open
// an existing file without truncating it, or create it, for writing only.
// Other openers may read and write the file meanwhile; the position starts at 0.
// Any other mode, or a file that cannot be opened, gives 0.
int32_t FileOpen(const TextValue& path, int32_t mode);
void FileClose(int32_t file);
bool FileSeekEnd(int32_t file);
// Writes the bytes at the file's position and advances it.
bool FileWrite(int32_t file, const ByteSet& bytes);

// True when the path names an existing file (not a folder).
bool FileExists(const TextValue& path);
// Creates one folder level; nothing happens when it exists or its parent is missing.
bool MakeDirectory(const TextValue& path);
bool RemoveFile(const TextValue& path);
// Creates or truncates the file and writes the bytes; empty bytes leave an empty file.
bool WriteBytesToFile(const TextValue& path, const ByteSet& bytes);
// A new, empty temporary file in the folder of path, for content that is to
// replace that file once it is whole; empty when path names no file or the
// folder cannot take one.
TextValue MakeTempFileBeside(const TextValue& path);
// Writes the bytes into a temporary file beside path, which then replaces
// path; on failure path is left as it was and no temporary file remains.
bool ReplaceFileWithBytes(const TextValue& path, const ByteSet& bytes);
// WritePrivateProfileStringA(section, key, value, file).
bool WriteIniEntry(const TextValue& file, const TextValue& section, const TextValue& key, const TextValue& value);
