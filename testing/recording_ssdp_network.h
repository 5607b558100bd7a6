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
    std::vector<ssdp::Ipv4Bytes> sentTo;                          // unicast searches' hosts
    // What happened, in order: "receive" for each wait for an answer,
    // "fetch URL" for each fetch; a test adds its own (a TV told of).
    std::vector<std::string> events;

    std::vector<ssdp::Ipv4Bytes> SearchInterfaces() override { return interfaces; }
    int Open(const ssdp::Ipv4Bytes&) override { return m_next++; }
    bool SendToGroup(int, std::string_view datagram) override {
        searches.emplace_back(datagram);
        return true;
    }
    bool SendTo(int, std::string_view datagram, const ssdp::Ipv4Bytes& to) override {
        searches.emplace_back(datagram);
        sentTo.push_back(to);
        return true;
    }
    bool Receive(const std::vector<int>&, std::chrono::milliseconds, std::string& datagram,
                 ssdp::Ipv4Bytes& from) override {
        events.emplace_back("receive");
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
        events.push_back("fetch " + url);
        auto it = descriptions.find(url);
        return it == descriptions.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

private:
    int m_next = 3;
    std::size_t m_answer = 0;
};

} // namespace rimbota::test
