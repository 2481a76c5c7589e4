/*
 * Defines the shared settings object and two ready-made weather messages, which ToBytes turns into
 * the body that is sent.
 */
#include "frame/ServerSettings.h"

#include "frame/uReadCursor.h"

TServerSettings ServerSettings;

TWeatherData TWeatherData::Rain() {
    TWeatherData w;
    w.Param1 = 10, w.Param2 = 200, w.Param3 = 50, w.Param4 = 600, w.Snow = 0;
    return w;
}

TWeatherData TWeatherData::SnowFall() {
    TWeatherData w;
    w.Param1 = 1, w.Param2 = 200, w.Param3 = 20, w.Param4 = 600, w.Snow = 1;
    return w;
}

std::array<uint8_t, TWeatherData::kSize> TWeatherData::ToBytes() const {
    // One byte, four 4-byte numbers and one byte fill kSize exactly: 1 + 16 + 1 = 18.
    std::array<uint8_t, kSize> b{};
    TWriteCursor out(b.data(), b.size());
    out.U8(Msg);
    out.I32(Param1);
    out.I32(Param2);
    out.I32(Param3);
    out.I32(Param4);
    out.U8(Snow);
    return b;
}
