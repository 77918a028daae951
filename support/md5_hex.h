// Digests of byte data as hexadecimal text, through the CryptoAPI.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// Upper-case hex of the digest, two digits for every byte that
// CryptGetHashParam reports; empty when any CryptoAPI step fails.
TextValue HashToHex(const ByteSet& data, int32_t algorithmId, int32_t digestLength);

// MD5 in lower case unless upperCase; shortForm keeps digits 9 to 24 only.
TextValue Md5Hex(const ByteSet& data, bool upperCase = false, bool shortForm = false);
