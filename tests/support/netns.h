#pragma once
// A network namespace of the test's own, entered by the calling thread for its lifetime, with
// links made by `ip` and byte counters driven exactly by raw frames.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesparo::testing {

class NetworkNamespace {
public:
    // Makes and enters a fresh namespace with IPv6 off (so the kernel sends nothing of its own).
    // Null, with `whyNot` set, where that is not possible here.
    static std::unique_ptr<NetworkNamespace> Create(std::string& whyNot);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return name_; }

    // Runs `ip -n <namespace> <arguments>`; throws when it fails.
    void Ip(const std::string& arguments) const;
    // Runs each line through one `ip -n <namespace> -batch`.
    void IpBatch(const std::vector<std::string>& lines) const;
    // Runs a shell command inside the namespace (`ip netns exec`).
    void Exec(const std::string& command) const;

    static unsigned Index(const std::string& link);
    // Sends raw frames out of `link` whose lengths add up to exactly `bytes` (at least 14).
    static void SendBytes(const std::string& link, std::uint64_t bytes);
    // rx_bytes and tx_bytes as /proc/net/dev of this namespace reports them.
    static std::pair<std::uint64_t, std::uint64_t> KernelCounters(const std::string& link);
    struct LinkCounters {
        std::string name;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };
    // Every link of this namespace with its rx_bytes and tx_bytes, in /proc/net/dev's order.
    static std::vector<LinkCounters> AllKernelCounters();

private:
    NetworkNamespace(std::string name, int home) : name_(std::move(name)), home_(home) {}
    std::string name_;
    int home_;   // the namespace the thread came from
};

// Runs a shell command; throws with the command when it fails.
void Shell(const std::string& command);

// The `ip -batch` lines that add `count` ifb links named <prefix>0, <prefix>1, ...
std::vector<std::string> IfbLinks(const std::string& prefix, int count);

}  // namespace vesparo::testing

// Enters a fresh namespace for the rest of the test, or skips it with the reason.
#define VESPARO_ENTER_NAMESPACE(variable)                                                     \
    std::string variable##WhyNot;                                                           \
    auto variable = ::vesparo::testing::NetworkNamespace::Create(variable##WhyNot);         \
    if (!variable)                                                                          \
        GTEST_SKIP() << variable##WhyNot
