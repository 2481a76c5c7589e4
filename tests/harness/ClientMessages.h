#pragma once
// The client side of the client protocol: one writer per message kind the server dispatches,
// each body laid out byte for byte (body byte 0 = kind, little-endian, unaligned), texts cut
// so that no body passes 4096 bytes. RawBody writes anything at all, for hostile clients.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

using Body = std::vector<uint8_t>;

constexpr size_t kMaxClientBody = 4096;

// Client message kinds (named apart from the server's own constants on purpose).
namespace cm {
constexpr uint8_t Turn = 10, Move = 11, Say = 12, Hit = 13, KeyDown = 19, Click = 20, DblClick = 21, DragDrop = 22,
                  InputString = 26, SelectCount = 27, CancelExchange = 28, MouseEvent = 29, WindowConfirm = 30,
                  GuildMagic = 35, KeepAlive = 36, MiniMapText = 38, SetQuickKey = 39, Password = 40,
                  SelectHelpWindow = 41, InfoBox = 42, CloseHelpWindow = 43, JobInfo = 44, MakeItem = 45,
                  ProcessItem = 46, Market = 48, MyMarketItem = 49, ServerTime = 50;
}  // namespace cm

// One row per kind the server dispatches: its shortest valid body (kind byte included, and the
// length word of a word string that ends it) and whether a word string ends it.
struct ClientKindInfo {
    uint8_t Kind;
    const char* Name;
    size_t MinSize;
    bool EndsInWordString;
};
const std::vector<ClientKindInfo>& ClientKinds();
// nullptr for a kind the server does not dispatch.
const ClientKindInfo* FindClientKind(uint8_t kind);

// The body of a click, double-click or information-box request.
struct ClickData {
    uint8_t Window = 0;
    uint8_t Flags = 0;  // bit value 1: monsters, 4: players (screen double-click)
    uint32_t ObjectId = 0;
    uint16_t Slot = 0, X = 0, Y = 0;
};

struct DragData {
    uint8_t SourceWindow = 0, TargetWindow = 0;
    uint32_t SourceId = 0, TargetId = 0;
    uint16_t TargetX = 0, TargetY = 0, SourceSlot = 0, TargetSlot = 0;
};

struct SelectCountData {
    uint8_t Ok = 1;  // 0 = cancel
    uint16_t Slot = 0, Parameter = 0;
    uint32_t RequestKind = 0;
    int32_t Count = 0;
};

struct GuildMagicData {
    std::string Name;  // cut to 20 bytes
    uint8_t Type = 0;
    // AttackSpeed, DamageBody, Recovery, Avoid, Accuracy, KeepRecovery, DamageHead, DamageArm,
    // DamageLeg, ArmorBody, ArmorHead, ArmorArm, ArmorLeg, eOutPower, eInPower, eMagic, eLife.
    std::array<uint16_t, 17> Figures{};
};

Body WriteTurn(uint16_t dir);
// The cell is the one the client believes it stands on.
Body WriteMove(uint16_t dir, uint16_t x, uint16_t y);
Body WriteSay(std::string_view text);
Body WriteHit(uint16_t dir, uint32_t targetId, uint16_t x, uint16_t y);
Body WriteKeyDown(uint16_t key);
Body WriteClick(const ClickData& click);
Body WriteDblClick(const ClickData& click);
Body WriteDragDrop(const DragData& drag);
Body WriteInputString(std::string_view text);
Body WriteSelectCount(const SelectCountData& count);
Body WriteCancelExchange();
Body WriteMouseEvent(const std::array<int32_t, 10>& counters);
Body WriteWindowConfirm(uint8_t confirmKind, uint8_t subKind, uint8_t answer);
Body WriteGuildMagic(const GuildMagicData& art);
Body WriteKeepAlive(int32_t sequence, int32_t serverTick, int32_t clientTick);
Body WriteMiniMapText();
Body WriteSetQuickKey(uint8_t slot, uint8_t value);
// The password is cut to the 8 bytes its field holds; the terminator byte is 0.
Body WritePassword(std::string_view password, uint8_t kind);
Body WriteSelectHelpWindow(std::string_view link);
Body WriteInfoBox(const ClickData& click);
Body WriteCloseHelpWindow(std::string_view link);
Body WriteJobInfo();
Body WriteMakeItem();
Body WriteProcessItem();
Body WriteMarket();
Body WriteMyMarketItem();
Body WriteServerTime();

// A well-formed body of the kind with small distinct values (empty for a kind not dispatched).
Body SampleBody(uint8_t kind);

// Writes exactly what it is told, past 4096 bytes too, and lets a word string's length lie.
class RawBody {
public:
    explicit RawBody(uint8_t kind) { bytes_.push_back(kind); }
    RawBody& U8(uint8_t v);
    RawBody& U16(uint16_t v);
    RawBody& U32(uint32_t v);
    RawBody& Bytes(std::string_view bytes);
    RawBody& Fill(size_t n, uint8_t v = 0);
    // A length word of `declared` followed by the bytes as they are.
    RawBody& WordString(uint16_t declared, std::string_view bytes);
    Body Take() { return std::move(bytes_); }

private:
    Body bytes_;
};

}  // namespace harness
