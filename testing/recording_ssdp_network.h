#pragma once

// An SsdpNetwork that sends nothing: it records the searches and hands out
// the answers and descriptions a test sets.

#include "discovery/ssdp_network.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rimbota::test {

class RecordingSsdpNetwork : public ssdp::SsdpNetwork {
public:
    std::vector<ssdp::Ipv4Bytes> interfaces = {{198, 18, 0, 2}};
    std::vector<std::pair<ssdp::Ipv4Bytes, std::string>> answers; // handed out in order
    std::map<std::string, std::string> descriptions;              // URL: body
    std::vector<std::string> searches;                            // every datagram sent
    std::vector<std::string> fetched;                             // every URL fetched

    std::vector<ssdp::Ipv4Bytes> SearchInterfaces() override { return interfaces; }
    int Open(const ssdp::Ipv4Bytes&) override { return m_next++; }
    bool SendToGroup(int, std::string_view datagram) override {
        searches.emplace_back(datagram);
        return true;
    }
    bool Receive(const std::vector<int>&, std::chrono::milliseconds, std::string& datagram,
                 ssdp::Ipv4Bytes& from) override {
        if (m_answer >= answers.size())
            return false;
        from = answers[m_answer].first;
        datagram = answers[m_answer++].second;
        return true;
    }
    void Close(int) override {}
    std::optional<std::string> Fetch(const std::string& url, const ssdp::Ipv4Bytes&,
                                     std::chrono::milliseconds) override {
        fetched.push_back(url);
        auto it = descriptions.find(url);
        return it == descriptions.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

private:
    int m_next = 3;
    std::size_t m_answer = 0;
};

} // namespace rimbota::test
