#include "frame/uGConnect.h"

#include "frame/SVLog.h"

TGateConnectorList* GateConnectorList = nullptr;

namespace {
std::function<void(const std::string&)>& GateLogSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
}  // namespace

void GateWindowLog(const std::string& text) {
    if (GateLogSink()) GateLogSink()(text);
    else WriteLog(text);
}

void SetGateWindowLogSink(std::function<void(const std::string&)> sink) { GateLogSink() = std::move(sink); }

TGateConnectorList::TGateConnectorList() = default;
TGateConnectorList::~TGateConnectorList() = default;
void TGateConnectorList::AddSendData(int32_t, uint32_t, size_t, const uint8_t*) {}
void TGateConnectorList::SendGateMessage(int32_t, uint32_t, uint8_t, const uint8_t*, size_t) {}
