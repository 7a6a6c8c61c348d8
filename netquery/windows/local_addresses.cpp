// The machine's IPv4 addresses on Windows, from Winsock's interface list.

#include "netquery/local_addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace vesparo {

namespace {

// Winsock for as long as this object lives.
class WinsockSession {
public:
    WinsockSession() : started_(::WSAStartup(MAKEWORD(1, 1), &data_) == 0) {}
    ~WinsockSession()
    {
        if (started_)
            ::WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    explicit operator bool() const { return started_; }

private:
    WSADATA data_{};
    bool started_;
};

class Socket {
public:
    explicit Socket(SOCKET socket) : socket_(socket) {}
    ~Socket()
    {
        if (socket_ != INVALID_SOCKET)
            ::closesocket(socket_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return socket_; }

private:
    SOCKET socket_;
};

// The first list holds 64 addresses; it grows fourfold while the call says it is too small,
// up to about 16 MiB (some 220,000 addresses).
constexpr std::size_t kFirstEntries = 64;
constexpr std::size_t kMaxBytes = 16u << 20;

}  // namespace

std::vector<std::string> QueryLocalAddresses() noexcept
{
    std::vector<std::string> addresses;
    try {
        const WinsockSession winsock;
        if (!winsock)
            return addresses;
        const Socket socket(::socket(AF_INET, SOCK_STREAM, 0));
        if (socket.get() == INVALID_SOCKET)
            return addresses;

        std::vector<INTERFACE_INFO> list(kFirstEntries);
        DWORD returned = 0;
        for (;;) {
            const auto bytes = static_cast<DWORD>(list.size() * sizeof(INTERFACE_INFO));
            if (::WSAIoctl(socket.get(), SIO_GET_INTERFACE_LIST, nullptr, 0, list.data(), bytes, &returned,
                           nullptr, nullptr) == 0)
                break;
            if (::WSAGetLastError() != WSAEFAULT || bytes * 4 > kMaxBytes)
                return addresses;
            list.resize(list.size() * 4);
        }

        // Only whole entries within what the call says it wrote.
        const std::size_t entries = std::min<std::size_t>(returned / sizeof(INTERFACE_INFO), list.size());
        addresses.reserve(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const sockaddr_in& address = list[i].iiAddress.AddressIn;
            if (address.sin_family != AF_INET)
                continue;
            if (const char* text = ::inet_ntoa(address.sin_addr); text != nullptr)
                addresses.emplace_back(text);
        }
    } catch (...) {
        // Out of memory part way: what was read stays.
    }
    return addresses;
}

}  // namespace vesparo
