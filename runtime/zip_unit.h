// The zip-extraction unit. Paths are GBK texts; entry names are UTF-8 when
// the entry says so (general-purpose flag bit 11), code page 936 otherwise.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/text.h"

// Called after every entry with entries done * 100 / entries total, and once
// more with 100 when every entry has been handled.
using UnzipProgressCallback = std::function<void(int32_t percent)>;

// Extracts every entry below destinationFolder (which may end in a backslash),
// creating folders and overwriting files. An entry whose name is absolute,
// holds a drive or a colon, or climbs out with ".." is skipped and nothing is
// written for it. False for a missing or damaged archive or a file that
// cannot be written; what was extracted before stays.
bool ExtractZipArchive(const TextValue& archivePath, const TextValue& destinationFolder,
                       const UnzipProgressCallback& progress);

// ExtractZipArchive raising UnzipProgress on the unit for each report.
bool UnzipToFolder(const TextValue& unitName, const TextValue& archivePath, const TextValue& destinationFolder);
