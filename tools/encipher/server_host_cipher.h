// The download server's host, as the build stores it: RC4-enciphered under
// the 13-character key. Defined by a source that tools/encipher/encipher.py
// generates from the SERVER_HOST and SERVER_HOST_KEY settings.
#pragma once

#include "runtime/text.h"

extern const ByteSet ServerHostCiphertext;
extern const TextValue ServerHostKey;
