// Arbitrary bytes as a map file and its area file: loading and the cell queries never crash.
// Input: a little-endian u16 with the length of the map part, the map bytes, then the area
// bytes (none when nothing is left).
#include "frame/SVLog.h"
#include "world/MapUnit.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    if (size < 2) return 0;
    size_t mapSize = size_t(data[0] | data[1] << 8);
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (mapSize > rest.size()) mapSize = rest.size();
    std::string_view mapBytes = rest.substr(0, mapSize), areaBytes = rest.substr(mapSize);
    TMaper m;
    m.LoadFromBytes(mapBytes, areaBytes, !areaBytes.empty());
    TBasicData d;
    d.FootDx[0] = -1;
    d.FootDy[1] = 1;
    for (int32_t y = -1; y <= m.Height() && y < 40; ++y)
        for (int32_t x = -1; x <= m.Width() && x < 40; ++x) {
            (void)m.IsNearBlockBit(x, y);
            (void)m.IsStaticItemNear(x, y);
            (void)m.GetAreaIndex(x, y);
            m.MapProc(10001, TMaper::MP_MOVE, x, y, x + 1, y, d);
        }
    uint16_t x = 1, y = 1;
    (void)m.GetMoveableXy(x, y);
    (void)m.GetNearXy(x, y, 9);
    ClearDataFaults();
    return 0;
}
