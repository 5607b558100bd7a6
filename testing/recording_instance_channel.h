#pragma once

// An instance channel that answers what a test sets and records what was
// asked, with no socket behind it.

#include "app/instance_channel.h"

#include <string>
#include <vector>

namespace rimbota::test {

class RecordingInstanceChannel : public InstanceChannel {
public:
    explicit RecordingInstanceChannel(std::vector<std::string>& calls) : m_calls(calls) {}

    InstanceAnswer AskToShow(const std::string& name, std::string& why) override {
        m_calls.push_back("ask " + name);
        if (notOurs)
            why = "something foreign";
        return notOurs        ? InstanceAnswer::NotOurs
               : othersAnswer ? InstanceAnswer::Shown
                              : InstanceAnswer::NoneThere;
    }
    int Listen(const std::string& name) override {
        m_calls.push_back("listen " + name);
        return listenDescriptor;
    }
    bool TakeRequests() override {
        m_calls.push_back("take");
        return false;
    }

    bool othersAnswer = false;
    bool notOurs = false;
    int listenDescriptor = -1;

private:
    std::vector<std::string>& m_calls;
};

} // namespace rimbota::test
