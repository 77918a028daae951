/*
 * Hashes bytes through a CryptoAPI provider and spells the digest as hexadecimal text. HashToHex
 * acquires a context, creates a hash in it, feeds it the data in one call, reads the digest and
 * writes two digits per byte. A failure at any of these steps returns empty text at once, and the
 * two wrapper classes free what had been obtained by then. Md5Hex builds on it and changes only
 * case and length.
 */
#include "support/md5_hex.h"

#include <windows.h>
#include <wincrypt.h>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

class CryptContext {
public:
    CryptContext() = default;
    CryptContext(const CryptContext&) = delete;
    CryptContext& operator=(const CryptContext&) = delete;
    ~CryptContext() { release(); }
    HCRYPTPROV* out() { return &handle_; }
    HCRYPTPROV get() const { return handle_; }
    void release() {
        // Zero means nothing was acquired, so release may run twice or after a failed acquire.
        if (handle_) CryptReleaseContext(handle_, 0);
        handle_ = 0;
    }

private:
    HCRYPTPROV handle_ = 0;
};

class CryptHash {
public:
    CryptHash() = default;
    CryptHash(const CryptHash&) = delete;
    CryptHash& operator=(const CryptHash&) = delete;
    ~CryptHash() { release(); }
    HCRYPTHASH* out() { return &handle_; }
    HCRYPTHASH get() const { return handle_; }
    void release() {
        if (handle_) CryptDestroyHash(handle_);
        handle_ = 0;
    }

private:
    HCRYPTHASH handle_ = 0;
};

}  // namespace

TextValue HashToHex(const ByteSet& data, int32_t algorithmId, int32_t digestLength) {
    // Declared context first: the hash is destroyed before the context is released.
    CryptContext provider;
    if (!CryptAcquireContextA(provider.out(), "", "", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        !CryptAcquireContextA(provider.out(), "", "", PROV_RSA_FULL, 0)) {
        return {};
    }
    CryptHash hash;
    if (!CryptCreateHash(provider.get(), static_cast<ALG_ID>(algorithmId), 0, 0, hash.out())) return {};
    if (!CryptHashData(hash.get(), data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()), 0)) {
        return {};
    }
    ByteSet digest = MakeZeroBytes(digestLength);
    // In and out: the buffer's capacity goes in, the number of bytes written comes back and bounds
    // the loop below.
    DWORD length = static_cast<DWORD>(digestLength);
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest.empty() ? nullptr : digest.data(), &length, 0)) return {};

    ByteSet output = MakeZeroBytes(2 * digestLength);
    for (DWORD i = 0; i < length && 2 * i + 1 < output.size(); ++i) {
        // The high half comes first: 0x3F gives 3 and 15, written as "3F".
        const uint8_t b = digest[i];
        output[2 * i] = static_cast<uint8_t>(kHexDigits[b >> 4]);
        output[2 * i + 1] = static_cast<uint8_t>(kHexDigits[b & 0x0F]);
    }
    return ToText(output);
}

TextValue Md5Hex(const ByteSet& data, bool upperCase, bool shortForm) {
    TextValue text = HashToHex(data, 0x8003, 16);
    if (!upperCase) text = TextToLower(text);
    // 16 bytes make 32 digits; 16 digits from position 9 are the middle half.
    if (shortForm) return TextMiddle(text, 9, 16);
    return text;
}
