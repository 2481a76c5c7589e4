#pragma once
// Shared body of the receiver fuzz targets: the first byte picks the ring size, the piece
// sizes and whether packets are copied out or read in place; the rest is the stream. Every
// packet that comes out must be whole.
#include "frame/SVLog.h"
#include "frame/uPackets.h"

#include <cstdlib>
#include <vector>

inline int FuzzReceiver(const uint8_t* data, size_t size, bool decode) {
    if (size == 0) return 0;
    SetLogFilesEnabled(false);  // protocol errors log; no log file in the working folder
    const uint8_t mode = data[0];
    const int32_t ring = (mode & 1) ? 16384 : 9000;
    const size_t piece = 1 + size_t(mode >> 1) * 37;
    TPacketReceiver rx("FUZZ", ring, decode);
    std::vector<uint8_t> out(kMaxPacketLen);
    for (size_t pos = 1; pos < size;) {
        const size_t n = std::min(piece, size - pos);
        const bool taken = rx.PutData(data + pos, int32_t(n));
        rx.Update();
        int32_t got = 0;
        TPacketView v;
        while ((mode & 0x40) ? rx.NextPacket(v) : rx.GetPacket(out.data(), int32_t(out.size()), &got)) {
            if (mode & 0x40) got = v.DataSize + kPacketHeaderSize;
            else if (!ReadPacket(out.data(), got, v)) std::abort();
            if (got < kPacketHeaderSize || got > kMaxPacketLen || v.Header.Len != got) std::abort();
            TReadCursor r = v.Payload();
            (void)r.WordString();
        }
        if (taken) pos += n;
        else if (rx.ProtocolError() || rx.FreeRoom() < int32_t(n)) break;
    }
    return 0;
}
