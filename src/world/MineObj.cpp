#include "world/MineObj.h"

#include "world/uManager.h"

void TMineObject::Initial(std::string_view spotName, std::string_view groupName, int16_t shape, int16_t y, int16_t x) {
    (void)spotName, (void)groupName, (void)shape, (void)y, (void)x;
}
bool TMineObject::Activate() { return false; }
void TMineObject::StartProcess() { TBasicObject::StartProcess(); }
void TMineObject::EndProcess() { TBasicObject::EndProcess(); }
void TMineObject::Update(uint32_t curTick) { TBasicObject::Update(curTick); }
int32_t TMineObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    int32_t result;
    BaseFieldProc(receiver, msg, senderInfo, subData, result);
    return result;
}

void TMineObjectList::LoadFromFile() {}
void TMineObjectList::LoadFromBytes(std::string_view) {}
void TMineObjectList::Update(uint32_t curTick) { UpdateAll(curTick); }
std::string TMineObjectList::GetInfoText() const { return {}; }
int32_t TMineObjectList::ActiveCount() const { return 0; }

int64_t& MineUpdateLongestMs() {
    static int64_t longest = 0;
    return longest;
}
