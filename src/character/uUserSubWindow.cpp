#include "character/uUserSubWindow.h"

#include "character/uUserSubItem.h"
#include "frame/uReadCursor.h"
#include "player/UUser.h"

bool ReadDragData(const uint8_t* body, size_t size, TDragData& out) {
    TReadCursor r(body, size);
    r.Skip(1);
    out.SourceWindow = r.U8();
    out.TargetWindow = r.U8();
    out.SourceId = r.I32();
    out.TargetId = r.I32();
    r.Skip(4);
    out.TargetX = r.U16();
    out.TargetY = r.U16();
    out.SourceSlot = r.U16();
    out.TargetSlot = r.U16();
    return !r.Failed();
}

bool ReadCountAnswer(const uint8_t* body, size_t size, TCountAnswer& out) {
    TReadCursor r(body, size);
    r.Skip(1);
    out.Ok = r.U8();
    out.Slot = r.U16();
    out.Parameter = r.U16();
    out.RequestKind = r.U32();
    out.Count = r.I32();
    return !r.Failed();
}

std::string_view BadUserTagText(TBadUserTag) { return {}; }

TShowWindowClass::TShowWindowClass(TUserObject& owner, THaveItemClass& inventory, TSendClass& sender)
    : owner_(owner), inventory_(inventory), sender_(sender) {}

TShowWindowClass::~TShowWindowClass() = default;

std::string TShowWindowClass::GetWindowName() const { return {}; }
std::string TShowWindowClass::GetStateText() const { return {}; }
bool TShowWindowClass::CheckWindow(uint8_t expected) { return kind_ == expected; }
void TShowWindowClass::SetWindowState(uint8_t kind, uint8_t subKind) {
    kind_ = kind;
    subKind_ = subKind;
}
void TShowWindowClass::CloseWindow() { kind_ = subKind_ = 0; }
void TShowWindowClass::CancelWorkWindow() {}
bool TShowWindowClass::AskCount(uint32_t, const TDragData&, const TItemData&) { return false; }
bool TShowWindowClass::RequestCount(uint32_t, uint16_t, uint16_t, int32_t, std::string_view) { return false; }
bool TShowWindowClass::AnswerOnePiece(uint32_t, uint16_t, uint16_t) { return false; }
void TShowWindowClass::CountWindowAnswer(const TCountAnswer&) {}
void TShowWindowClass::ShowQuestionWindow(uint32_t, std::string_view, std::string_view) {}
bool TShowWindowClass::ShowHelpWindow(std::string_view, std::string_view) { return false; }
bool TShowWindowClass::ShowHelpWindow2(std::string_view, std::string_view) { return false; }
void TShowWindowClass::SetOpener(const TBasicObject*) {}
void TShowWindowClass::SelectHelpWindow(std::string_view) {}
void TShowWindowClass::CloseHelpWindow(std::string_view) {}
bool TShowWindowClass::ShowGuildMagicWindow() { return false; }
void TShowWindowClass::SendWindowItemInfo(uint8_t, uint16_t) {}
void TShowWindowClass::PickUpFromScreen(const TDragData&) {}
void TShowWindowClass::PickUpToItemWindow(const TDragData&) {}
void TShowWindowClass::ReportBadUser(TBadUserTag) {}
bool TShowWindowClass::OpenWorkWindow(uint8_t, uint8_t) { return false; }
THaveItemClass* TShowWindowClass::WorkCopy(std::string_view) { return workCopy_.get(); }
bool TShowWindowClass::CommitWorkWindow(std::string_view) { return false; }
bool TShowWindowClass::WorkCopyRuleHolds() const { return true; }
