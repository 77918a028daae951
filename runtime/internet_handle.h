// Owner of one WinINet handle (session, connection or request).
#pragma once

#include <windows.h>
#include <wininet.h>

// Holds one WinINet handle and closes it on destruction or when another replaces it; null means
// nothing is held. Ownership can move but not be copied, since two owners would close the same
// handle twice. release gives the handle up without closing it.
class InternetHandle {
public:
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    InternetHandle(InternetHandle&& other) noexcept : handle_(other.release()) {}
    InternetHandle& operator=(InternetHandle&& other) noexcept {
        // The source is emptied first; reset then closes the handle held here before taking the
        // new one.
        if (this != &other) reset(other.release());
        return *this;
    }
    ~InternetHandle() { reset(); }

    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HINTERNET release() {
        HINTERNET handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(HINTERNET handle = nullptr) {
        if (handle_) InternetCloseHandle(handle_);
        handle_ = handle;
    }

private:
    HINTERNET handle_ = nullptr;
};

// The numeric HTTP status of an opened request; 0 when it has none.
inline DWORD HttpStatusOf(HINTERNET request) {
    DWORD status = 0, size = sizeof(status);
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
    return status;
}
