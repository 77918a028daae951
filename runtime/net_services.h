// The runtime's service commands: network, text decoding, deciphering, the
// shell and special folders.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// The body of one HTTP/1.0 GET with the user agent
// "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)", fetched afresh and not
// from the cache. Empty when the server cannot be reached or stays silent past
// the silence limit, a read fails, the body is shorter than its Content-Length,
// or the status is not 200 (an error page is never taken as content).
ByteSet HttpGetBytes(const TextValue& address);

// The UTF-8 bytes as a text in the local ANSI code page. The conversion stops
// at the first byte that does not begin a valid UTF-8 sequence, and at a zero byte.
TextValue Utf8ToLocalText(const ByteSet& utf8);

// Deciphers the data with the algorithm (2: RC4, the key text's bytes being
// the key). Empty for another algorithm or an empty key.
ByteSet DecipherBytes(const ByteSet& data, const TextValue& key, int32_t algorithm);

// Hands the address to the shell's "open" verb, shown normally.
void OpenWebPage(const TextValue& address);

// A special folder ending in a backslash: 8 the user's application data, 3 the
// user's desktop folder. Empty when Windows gives none or for another number.
TextValue SpecialFolderPath(int32_t folder);
