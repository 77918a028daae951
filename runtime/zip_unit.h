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
// creating folders and overwriting files. Every name is checked first: an
// archive holding a name that would land outside the destination (absolute,
// with a drive or a colon, climbing out with "..", a device name, a component
// of dots and spaces) is refused whole: false, nothing written, not even the
// destination folder, and no progress reported. False also for a missing or
// damaged archive or an entry whose data fails its check (the extraction ends
// there, the entry's file is removed and what was extracted before stays),
// and for a file that cannot be written (the other entries are still written).
bool ExtractZipArchive(const TextValue& archivePath, const TextValue& destinationFolder,
                       const UnzipProgressCallback& progress);

// ExtractZipArchive raising UnzipProgress on the unit for each report.
bool UnzipToFolder(const TextValue& unitName, const TextValue& archivePath, const TextValue& destinationFolder);

// The archive checked whole, writing nothing: true when it opens, every name
// is one ExtractZipArchive accepts, and every entry's data reads through to
// the size and CRC that its directory entry gives.
bool VerifyZipArchive(const TextValue& archivePath);
