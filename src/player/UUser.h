#pragma once
// The player object and the list of online players.
#include "frame/uListRotation.h"
#include "player/uSendCls.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TConnector;
struct TWeatherData;

class TUser {
public:
    TUser(std::string name, TConnector* connector) : Name(std::move(name)), Connector(connector) { SendClass.SetConnector(connector); }

    void Update(uint32_t curTick);

    const std::string Name;
    TConnector* const Connector;
    TSendClass SendClass;
    int32_t ServerId = 1;
};

class TUserList {
public:
    TUserList();
    ~TUserList();

    int32_t Count() const { return int32_t(users_.size()); }
    int32_t CountOnServer(int32_t serverId) const;
    TUser* GetUserByName(std::string_view name) const;

    // False, with nothing created, when a player of that name is online.
    bool InitialLayer(std::string_view name, TConnector* connector);
    void StartChar(std::string_view name);
    void FinalLayer(TConnector* connector);

    // Updates at most ProcessListCount players a call, in rotation.
    void Update(uint32_t curTick);

    // A coloured notice (kind 0-3, 10-15) once through every gate.
    void SendNoticeMessage(std::string_view text, int32_t kind);
    // The weather message to the players on maps where weather is on.
    void SendWeather(const TWeatherData& weather);
    // The online count as players are told it.
    void GetConnectionCountText(std::string& out) const;

private:
    std::vector<std::unique_ptr<TUser>> users_;
    std::map<std::string, TUser*, std::less<>> byName_;
    TListRotation rotation_;
};

extern TUserList* UserList;
