#pragma once
// What the settings file gives the frame and its links, and the weather message the frame sends
// every player.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TNetTarget {
    std::string IpAddress;
    int32_t Port = 0;
};

// What the settings file ".\svZelk.Ini" gives the frame.
struct TServerSettings {
    std::string GameStartDate;
    int32_t BufferSizeS2S = 1048576;
    int32_t BufferSizeS2C = 8192;
    TNetTarget UdpItem, UdpMouseEvent, UdpMoniter, UdpConnect, UdpPay, UdpObject, DbServer, BattleServer, NoticeServer;
    // Where a stop ended by the operator leaves the records the database never answered for.
    std::string RecoveryFolder = "Recovery";
};
extern TServerSettings ServerSettings;

constexpr const char* kSettingsFileName = ".\\svZelk.Ini";

// The weather message body (18 bytes, little-endian); the numbers are the client's.
struct TWeatherData {
    static constexpr size_t kSize = 18;
    uint8_t Msg = 38;
    int32_t Param1 = 0, Param2 = 0, Param3 = 0, Param4 = 0;
    uint8_t Snow = 0;

    static TWeatherData Rain();
    static TWeatherData SnowFall();
    std::array<uint8_t, kSize> ToBytes() const;
};
