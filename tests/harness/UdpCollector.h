#pragma once
// A UDP report collector on a loopback port: keeps every datagram it gets.
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace harness {

class UdpCollector {
public:
    explicit UdpCollector(uint16_t port = 0);
    ~UdpCollector();
    UdpCollector(const UdpCollector&) = delete;
    UdpCollector& operator=(const UdpCollector&) = delete;

    bool Start();
    uint16_t Port() const { return port_; }
    const std::vector<std::vector<uint8_t>>& Datagrams() const { return datagrams_; }
    // The text of a report datagram (Size, Kind 1, word string); empty when it is not one.
    static std::string ReportText(const std::vector<uint8_t>& datagram);

private:
    void Receive();

    uint16_t port_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unique_ptr<asio::ip::udp::socket> socket_;
    asio::ip::udp::endpoint from_;
    std::vector<uint8_t> buf_ = std::vector<uint8_t>(65536);
    std::vector<std::vector<uint8_t>> datagrams_;
};

}  // namespace harness
