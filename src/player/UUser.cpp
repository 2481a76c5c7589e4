#include "player/UUser.h"

#include "frame/SVLog.h"
#include "frame/FrameGlobals.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"

#include <fmt/format.h>

TUserList* UserList = nullptr;

void TUser::Update(uint32_t curTick) { (void)curTick; }

TUserList::TUserList() = default;

TUserList::~TUserList() = default;

int32_t TUserList::CountOnServer(int32_t serverId) const {
    int32_t n = 0;
    for (const auto& u : users_)
        if (u->ServerId == serverId) ++n;
    return n;
}

TUser* TUserList::GetUserByName(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

bool TUserList::InitialLayer(std::string_view name, TConnector* connector) {
    if (GetUserByName(name)) return false;
    auto user = std::make_unique<TUser>(std::string(name), connector);
    byName_.emplace(user->Name, user.get());
    users_.push_back(std::move(user));
    return true;
}

void TUserList::StartChar(std::string_view name) {
    if (!GetUserByName(name)) WriteLogInfo("TUserList.StartChar () failed");
}

void TUserList::FinalLayer(TConnector* connector) {
    for (auto it = users_.begin(); it != users_.end(); ++it) {
        if ((*it)->Connector != connector) continue;
        byName_.erase((*it)->Name);
        users_.erase(it);
        return;
    }
    WriteLogInfo("TUserList.FinalLayer () failed");
}

void TUserList::Update(uint32_t curTick) {
    rotation_.Run(Count(), ProcessListCount, [&](int32_t i) {
        TUser* user = users_[size_t(i)].get();
        try {
            int64_t took = TimeMemberUpdate(DiagnosticMaxima.UserList, [&] { user->Update(curTick); });
            if (took >= 0) WriteLog(fmt::format("MDUT:{}({},{},{}) {}", user->Name, "", 0, 0, took));
        } catch (...) {
            WriteLogInfo(fmt::format("TUser.Update ({}) exception", user->Name));
        }
    });
}

void TUserList::SendNoticeMessage(std::string_view text, int32_t kind) {
    // Goes out as a send-to-all gate message; with no gate connected nobody receives it.
    (void)text;
    (void)kind;
}

void TUserList::SendWeather(const TWeatherData& weather) { (void)weather; }

void TUserList::GetConnectionCountText(std::string& out) const {
    out = TranslateFormat(K("<현재사용자> %d명 입니다."), {Count()});
}
