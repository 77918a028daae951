// For test programs under Wine: sets routes of the test download server and
// reads its request log through its /_test/ requests, over plain Winsock so
// that the WinINet state under test is not touched. The server is started by
// run_with_server.py; its host comes from TEST_SERVER_HOST (SERVER_HOST).
#pragma once

// clang-format off
#include <winsock2.h>  // before windows.h
#include <windows.h>
// clang-format on

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#ifndef TEST_SERVER_HOST
#error "TEST_SERVER_HOST must name the host the test server listens on"
#endif

namespace test_server {

inline constexpr int kPort = 5001;

inline std::string Host() { return TEST_SERVER_HOST; }
inline std::string Url(const std::string& path) { return "http://" + Host() + ":" + std::to_string(kPort) + path; }

// Byte i of the pattern is ((i * 131) ^ (i >> 9) ^ (seed * 17)) & 0xFF, as the server makes it.
inline std::vector<uint8_t> Pattern(size_t size, int seed = 0) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9) ^ (seed * 17));
    return bytes;
}

// One control request; the response body, or empty when the server did not answer.
inline std::string Control(const std::string& method, const std::string& path, const std::string& body = {}) {
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return {};
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return {};
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = inet_addr(Host().c_str());
    std::string response;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        std::string request = method + " " + path + " HTTP/1.0\r\nHost: " + Host() +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        send(s, request.data(), static_cast<int>(request.size()), 0);
        char buffer[8192];
        int n;
        while ((n = recv(s, buffer, sizeof(buffer), 0)) > 0) response.append(buffer, static_cast<size_t>(n));
    }
    closesocket(s);
    size_t bodyStart = response.find("\r\n\r\n");
    return bodyStart == std::string::npos ? std::string() : response.substr(bodyStart + 4);
}

inline std::string Escape(const std::string& text) {
    std::string out;
    char hex[4];
    for (unsigned char c : text) {
        if (isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// spec: the route's fields (body_text, body_hex or body_size and seed; status,
// content_length, chunked, range, cut_after, reset, pieces, delay_ms, headers).
inline bool SetRoute(const std::string& path, const nlohmann::json& spec) {
    return Control("POST", "/_test/route?path=" + Escape(path), spec.dump()) == "{}";
}

inline bool Reset() { return Control("POST", "/_test/reset") == "{}"; }

// [{"method", "path", "version", "headers": [[name, value], ...]}, ...]
inline nlohmann::json Log() { return nlohmann::json::parse(Control("GET", "/_test/log"), nullptr, false); }

// The value of a logged request's header; "<absent>" when it was not sent.
inline std::string Header(const nlohmann::json& entry, const std::string& name) {
    for (const auto& pair : entry["headers"]) {
        if (_stricmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return pair[1].get<std::string>();
    }
    return "<absent>";
}

}  // namespace test_server
