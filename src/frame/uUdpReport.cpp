/*
 * Frames a report text as a small binary datagram and passes it to a send function given at
 * construction, with one destination and one failure record per report kind. Report builds the
 * data and picks the named sender of the kind; the senders lead to the private Send, which frames
 * the data, checks the port and makes the call. An exception on that path ends in Send, and
 * LogFailure turns it into log lines at a limited rate. Ports start at the table's defaults until
 * SetTarget replaces them.
 */
#include "frame/uUdpReport.h"

#include "frame/SVLog.h"
#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "platform/TickClock.h"

#include <exception>
#include <stdexcept>

TUdpReporter* UdpReporter = nullptr;

namespace {
constexpr uint32_t kFailureLogInterval = 6000;  // ticks: one minute
// Indexed by the value of TUdpTarget, so the rows must stay in the order of the enumerators.
constexpr std::array<TUdpTargetInfo, kUdpTargetCount> kTargets = {{{"UDP_ITEM", 6001},
                                                                   {"UDP_MOUSEEVENT", 6001},
                                                                   {"UDP_MONITER", 6000},
                                                                   {"UDP_CONNECT", 6022},
                                                                   {"UDP_PAY", 6000},
                                                                   {"UDP_OBJECT", 3003}}};
}  // namespace

const TUdpTargetInfo& UdpTargetInfo(TUdpTarget target) { return kTargets[size_t(target)]; }

std::vector<uint8_t> MakeReportData(std::string_view text, uint8_t kind) {
    // The cut bounds the data at 1 + 2 + 4093 = 4096 bytes, so a datagram made from it (4100 bytes
    // at most) fits kUdpReportBuffer.
    if (text.size() > kMaxWordString) text = text.substr(0, kMaxWordString);
    // The last + 1 is room for the zero byte behind a word string, which its size does not count.
    // The resize below drops it: "hi" takes 6 bytes here and leaves 5.
    std::vector<uint8_t> data(1 + 2 + text.size() + 1);
    TWriteCursor w(data.data(), data.size());
    w.U8(kind);
    w.WordString(text);
    data.resize(w.Position());
    return data;
}

// An empty result means refusal. It cannot be confused with a report of size 0, which still gives
// the 4 bytes of its Size field. The largest size accepted is 8188.
std::vector<uint8_t> MakeReportDatagram(const uint8_t* data, int32_t size) {
    if (size < 0 || size + 4 > kUdpReportBuffer || (size > 0 && !data)) return {};
    std::vector<uint8_t> out(size_t(size) + 4);
    TWriteCursor w(out.data(), out.size());
    w.I32(size);
    w.Bytes(data, size_t(size));
    return out;
}

TUdpReporter::TUdpReporter(SendFn send) : send_(std::move(send)) {
    for (size_t i = 0; i < kUdpTargetCount; ++i) targets_[i].port = kTargets[i].DefaultPort;
}

void TUdpReporter::SetTarget(TUdpTarget target, std::string host, int32_t port) {
    Target& t = targets_[size_t(target)];
    t.host = std::move(host);
    t.port = port;
}

// The count of suppressed failures waits for the next failure after the interval; no timer writes
// it. Failures at ticks 100, 2000, 5000 and 6100 give a line at 100 and one at 6100 that mentions
// 2 more.
void TUdpReporter::LogFailure(TUdpTarget target, const char* failLine, std::string_view reason) {
    Target& t = targets_[size_t(target)];
    const uint32_t now = TickClock::Ticks();
    // Without failedBefore, the initial lastLogTick of 0 would pass for a recent line and hide a
    // first failure during the clock's first minute.
    if (t.failedBefore && TickElapsed(now, t.lastLogTick) < kFailureLogInterval) {
        ++t.unlogged;
        return;
    }
    std::string line = std::string(failLine) + ": " + kTargets[size_t(target)].Section + " " + t.host + ":" +
                       std::to_string(t.port) + ": " + std::string(reason);
    if (t.unlogged > 0) line += " (" + std::to_string(t.unlogged) + " more failed in the last minute)";
    WriteLogInfo(line);
    t.failedBefore = true;
    t.lastLogTick = now;
    t.unlogged = 0;
}

void TUdpReporter::Send(TUdpTarget target, int32_t size, const uint8_t* data, const char* failLine) {
    try {
        std::vector<uint8_t> datagram = MakeReportDatagram(data, size);
        // Thrown inside the try, so a refused size or port takes the same logging path as a failed
        // send.
        if (datagram.empty()) throw std::length_error("report of " + std::to_string(size) + " bytes does not fit");
        const Target& t = targets_[size_t(target)];
        // Must come before the cast to uint16_t, which would turn 65537 into port 1.
        if (t.port <= 0 || t.port > 65535) throw std::out_of_range("port out of range");
        // With an empty send function the datagram is dropped and no failure is logged.
        if (send_) send_(t.host, uint16_t(t.port), datagram.data(), datagram.size());
    } catch (const std::exception& e) {
        LogFailure(target, failLine, e.what());
    } catch (...) {
        LogFailure(target, failLine, "unknown failure");
    }
}

// Has its own check ahead of Send: size 0 is refused here, and the limit is 8187, one byte below
// that of the other senders. A refusal is logged on each call, outside the one-minute limit.
bool TUdpReporter::UDPSendMouseInfo(int32_t size, const uint8_t* data) {
    if (!data || size <= 0 || size + 4 >= kUdpReportBuffer) {
        WriteLogInfo("FrmSockets UDPSendMouseInfo Except (Cnt : " + std::to_string(size) + ")");
        return true;
    }
    Send(TUdpTarget::MouseEvent, size, data, "FrmSockets UDPSendMouseInfo Except");
    return true;
}

bool TUdpReporter::UdpItemMoveInfoAddData(int32_t size, const uint8_t* data) {
    Send(TUdpTarget::Item, size, data, "FrmSockets UdpItemMoveInfoAddData Except");
    return true;
}

bool TUdpReporter::UdpMonitorAddData(int32_t size, const uint8_t* data) {
    Send(TUdpTarget::Moniter, size, data, "FrmSockets UdpMonitorAddData Except");
    return true;
}

// A failure of these three must also stay inside the sender; they log in the same style.
bool TUdpReporter::UdpConnectAddData(int32_t size, const uint8_t* data) {
    Send(TUdpTarget::Connect, size, data, "FrmSockets UdpConnectAddData Except");
    return true;
}

bool TUdpReporter::UdpPayAddData(int32_t size, const uint8_t* data) {
    Send(TUdpTarget::Pay, size, data, "FrmSockets UdpPayAddData Except");
    return true;
}

bool TUdpReporter::UdpObjectAddData(int32_t size, const uint8_t* data) {
    Send(TUdpTarget::Object, size, data, "FrmSockets UdpObjectAddData Except");
    return true;
}

// Goes through the named senders, not straight to Send, so that mouse reports keep their extra
// check and each kind its own failure text.
bool TUdpReporter::Report(TUdpTarget target, std::string_view text) {
    std::vector<uint8_t> data = MakeReportData(text);
    const int32_t size = int32_t(data.size());
    switch (target) {
    case TUdpTarget::Item: return UdpItemMoveInfoAddData(size, data.data());
    case TUdpTarget::MouseEvent: return UDPSendMouseInfo(size, data.data());
    case TUdpTarget::Moniter: return UdpMonitorAddData(size, data.data());
    case TUdpTarget::Connect: return UdpConnectAddData(size, data.data());
    case TUdpTarget::Pay: return UdpPayAddData(size, data.data());
    case TUdpTarget::Object: return UdpObjectAddData(size, data.data());
    }
    // Reached by a value that is no enumerator: nothing is sent, and the result is still true.
    return true;
}
