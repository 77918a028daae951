// The connected sockets of this process at one moment. WinINet gives no access
// to the socket of a request, so the one a request opened is found as the
// socket that is connected now and was not at the snapshot.
#pragma once

#include <winsock2.h>

#include <vector>

class SocketSnapshot {
public:
    SocketSnapshot();

    // Shuts down both directions of every socket that is connected now but was
    // not when the snapshot was taken.
    void ShutDownNewSockets() const;

private:
    std::vector<SOCKET> sockets_;
};
