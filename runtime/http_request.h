// One HTTP request over WinINet, opened as InternetOpenUrlA opens one (connect,
// open request, add headers, send) but with the silence limit on the
// connection handle: Wine honours WinINet's receive and send timeouts only
// there, not on the session, and closing a handle from another thread does not
// end a call that is blocked on a silent server.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>

#include "runtime/internet_handle.h"
#include "runtime/text.h"

// How long a request waits for the server to connect, take the request or
// send its next bytes; the limit counts silence, not the whole transfer.
constexpr DWORD kServerSilenceLimitMs = 30000;

struct HttpRequest {
    InternetHandle connection;  // declared first, so it closes after the request
    InternetHandle request;
    explicit operator bool() const { return static_cast<bool>(request); }
};

struct HttpRequestOptions {
    DWORD flags = 0;
    TextValue headers;              // extra request headers, as InternetOpenUrlA takes them
    const char* version = nullptr;  // null: HTTP/1.1
    bool acceptAnyType = true;      // "Accept: */*", as InternetOpenUrlA sends it
    DWORD silenceLimitMs = kServerSilenceLimitMs;
};

// A GET of an http or https address on the session, sent and with its
// response headers read. Empty handles when the address cannot be parsed or
// any step fails (refused, silent past the limit).
HttpRequest OpenHttpRequest(HINTERNET session, const TextValue& url, const HttpRequestOptions& options);

// The response's Content-Length; -1 when it announced none.
int64_t AnnouncedContentLength(HINTERNET request);
