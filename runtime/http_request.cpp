/*
 * Turns an address into a sent WinINet GET: the address is split into its parts, a connection is
 * opened to the host, and a request on that connection gets its headers and is sent. Each step
 * needs the handle made before it, so any failure returns early with the request handle empty,
 * which is what the result's bool test looks at. AnnouncedContentLength is for the request handle
 * of a result that passed that test.
 */
#include "runtime/http_request.h"

#include <string>

HttpRequest OpenHttpRequest(HINTERNET session, const TextValue& url, const HttpRequestOptions& options) {
    HttpRequest result;
    if (!session || url.empty()) return result;
    // InternetCrackUrlA copies each part into the buffer given for it, so every buffer has
    // WinINet's maximum for its part plus a terminator.
    std::string host(INTERNET_MAX_HOST_NAME_LENGTH + 1, '\0');
    std::string user(INTERNET_MAX_USER_NAME_LENGTH + 1, '\0');
    std::string password(INTERNET_MAX_PASSWORD_LENGTH + 1, '\0');
    std::string path(INTERNET_MAX_URL_LENGTH + 1, '\0');
    std::string extra(INTERNET_MAX_URL_LENGTH + 1, '\0');
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = static_cast<DWORD>(host.size());
    parts.lpszUserName = user.data();
    parts.dwUserNameLength = static_cast<DWORD>(user.size());
    parts.lpszPassword = password.data();
    parts.dwPasswordLength = static_cast<DWORD>(password.size());
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = static_cast<DWORD>(path.size());
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts)) return result;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return result;
    // The lengths now count the characters copied, without the terminator. Cutting the strings to
    // them matters for path + extra below: zero filler left after the path would end c_str()
    // before the query.
    host.resize(parts.dwHostNameLength);
    user.resize(parts.dwUserNameLength);
    password.resize(parts.dwPasswordLength);
    path.resize(parts.dwUrlPathLength);
    extra.resize(parts.dwExtraInfoLength);

    DWORD flags = options.flags;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    result.connection.reset(InternetConnectA(session, host.c_str(), parts.nPort, user.empty() ? nullptr : user.c_str(),
                                             password.empty() ? nullptr : password.c_str(), INTERNET_SERVICE_HTTP,
                                             flags, 0));
    if (!result.connection) return result;
    DWORD limit = options.silenceLimitMs;
    // Connect, send and receive each get the full limit: with 30000, a connect that took 20
    // seconds still leaves 30 seconds for the first silent read.
    for (DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        InternetSetOptionA(result.connection.get(), option, &limit, sizeof(limit));
    }

    static const char* kAnyType[] = {"*/*", nullptr};
    std::string object = path.empty() && extra.empty() ? std::string("/") : path + extra;
    // Held in a local owner until the send succeeds. A failure from here on closes the request and
    // returns a result that still holds the connection but tests false.
    InternetHandle request(HttpOpenRequestA(result.connection.get(), "GET", object.c_str(), options.version, nullptr,
                                            options.acceptAnyType ? kAnyType : nullptr, flags, 0));
    if (!request) return result;
    if (!options.headers.empty() &&
        !HttpAddRequestHeadersA(request.get(), options.headers.c_str(), static_cast<DWORD>(options.headers.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
        return result;
    }
    if (!HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) return result;
    result.request.reset(request.release());
    return result;
}

int64_t AnnouncedContentLength(HINTERNET request) {
    char digits[32] = {};
    // One byte less than the zero-filled buffer, so the text stays terminated. A missing header
    // and one longer than the buffer both make the query fail and give -1.
    DWORD size = sizeof(digits) - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, digits, &size, nullptr)) return -1;
    return ToInt64(digits);
}
