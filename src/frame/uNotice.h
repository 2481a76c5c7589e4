#pragma once
// Orders from the notice server: a 66-byte notice record with Kind 1 (kick the named
// character) or 2 (send the full list).
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t NOTICE_USERINFO = 1;  // link message to the notice server
constexpr uint8_t NOTICE_COMMAND = 7;   // link message from it
constexpr uint8_t NOTICE_KICKUSER = 1, NOTICE_REQUESTLIST = 2;

struct TNoticeCommand {
    uint8_t Kind = 0;
    std::string MasterName, Name, IpText;  // each at most 20 bytes
};

// False (nothing read) for a payload shorter than the notice record.
bool ReadNoticeCommand(const uint8_t* payload, size_t size, TNoticeCommand& out);
