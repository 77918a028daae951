#include "download/socket_snapshot.h"

#include <windows.h>

#include <algorithm>

namespace {

bool WinsockReady() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// Socket handles are ordinary handle values, handed out from the low end of the
// process's table; twice the number of open handles bounds the search.
std::vector<SOCKET> ConnectedSockets() {
    std::vector<SOCKET> sockets;
    if (!WinsockReady()) return sockets;
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    const UINT_PTR limit = 4 * (2 * static_cast<UINT_PTR>(handles) + 256);
    for (UINT_PTR value = 4; value < limit; value += 4) {
        sockaddr_storage peer;
        int size = sizeof(peer);
        if (getpeername(static_cast<SOCKET>(value), reinterpret_cast<sockaddr*>(&peer), &size) == 0)
            sockets.push_back(static_cast<SOCKET>(value));
    }
    return sockets;
}

}  // namespace

SocketSnapshot::SocketSnapshot() : sockets_(ConnectedSockets()) {}

void SocketSnapshot::ShutDownNewSockets() const {
    for (SOCKET socket : ConnectedSockets()) {
        if (std::find(sockets_.begin(), sockets_.end(), socket) == sockets_.end()) shutdown(socket, SD_BOTH);
    }
}
