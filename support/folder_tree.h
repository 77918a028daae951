// Folder paths on the local file system: directory test, creating every level,
// deleting a tree, and emptying a folder behind a guard. The text forms take
// GBK paths and convert them with TextToUtf16; the wide forms take UTF-16LE.
// Only the backslash separates levels here; a slash is an ordinary character.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// 1 when the path names an existing directory, else 0.
int32_t IsDirectory(const TextValue& path);
int32_t IsDirectoryWide(const ByteSet& path);

// Creates every level after the first of the path; 1 when it is a directory afterwards.
int32_t CreateFolderTree(const TextValue& path);
// path: terminated wide text. Creation failures are passed over.
void CreateFolderTreeWide(const ByteSet& path);

// Deletes the folder and everything in it; RemoveDirectoryW's result for the
// folder, or 0. A path beginning with a backslash is refused. Reparse points
// inside the tree are removed themselves and never followed.
int32_t DeleteFolderTree(const TextValue& path);
int32_t DeleteFolderTreeWide(const ByteSet& path);

// 1 when the path, runs of backslashes and of slashes collapsed, begins with an
// ASCII letter and holds ":\" or ":/"; with refuseDriveRoot a bare root gives 0.
int32_t IsSafeFolderPath(const TextValue& path, bool refuseDriveRoot = false);

// Deletes the folder's tree and creates the folder again, when the path passes
// the guard (drive roots refused) and names an existing directory.
void EmptyDirectory(const TextValue& path);
