#pragma once
// The object reports (kills and drops) that a test's creatures send, caught on loopback.
#include "frame/uGlobal.h"
#include "frame/uUdpReport.h"
#include "harness/FakeLinkPeer.h"
#include "harness/UdpCollector.h"
#include "platform/UdpSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct ObjectReports {
    harness::UdpCollector collector;
    ScopedGlobal<TUdpReporter> reporter{
        UdpReporter,
        std::make_unique<TUdpReporter>([sender = std::make_shared<UdpSender>()](const std::string& host, uint16_t port,
                                                                                const uint8_t* bytes, size_t n) {
            sender->SetRemote(host, port);
            sender->Send(bytes, int32_t(n));
        })};
    size_t read = 0;

    ObjectReports() {
        if (collector.Start()) UdpReporter->SetTarget(TUdpTarget::Object, "127.0.0.1", collector.Port());
    }
    // The texts sent since the last call; a closing report marks the end, since loopback keeps
    // the order of one sender's datagrams.
    std::vector<std::string> Take() {
        UdpReporter->Report(TUdpTarget::Object, "END");
        EXPECT_TRUE(harness::RunLoopUntil(
            [&] {
                const auto& d = collector.Datagrams();
                return d.size() > read && harness::UdpCollector::ReportText(d.back()) == "END";
            },
            10000, 0));
        std::vector<std::string> out;
        const auto& d = collector.Datagrams();
        for (size_t i = read; i + 1 < d.size(); ++i) out.push_back(harness::UdpCollector::ReportText(d[i]));
        read = d.size();
        return out;
    }
};
