// Every test starts with the process-wide state as at start-up (the nesting depths at zero, an
// empty graveyard, no dump file written yet, the default date and time forms, the settings at
// their defaults ...), whatever ran before it: a shuffled or repeated run puts any test after
// any other. Every test also has a translation table, empty unless the test installs its own,
// as the start-up makes one before anything else. A test ends with every global instance as it
// found it (or null): one it left pointing elsewhere fails that test, and is put back so that
// the tests after it do not fail for it.
#include "character/uItemLogServices.h"
#include "creatures/uGuildServices.h"
#include "frame/FGate.h"
#include "frame/FSockets.h"
#include "frame/ProcessState.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uGlobal.h"
#include "frame/uUdpReport.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svLists.h"
#include "gamedata/svPrison.h"
#include "player/UserListServices.h"
#include "player/uLetter.h"
#include "script/uScriptManager.h"
#include "world/EventClass.h"
#include "world/GateObj.h"
#include "world/GateObjEx.h"
#include "world/GroupMoveObj.h"
#include "world/MirrorObj.h"
#include "world/SearchPath.h"
#include "world/SoundObj.h"
#include "world/ZoneEffectObj.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// One global instance: what it held when the test began.
class TWatchedGlobal {
public:
    virtual ~TWatchedGlobal() = default;
    virtual void Remember() = 0;
    // False, and the global put back, when it now holds neither that nor null.
    virtual bool PutBackIfChanged() = 0;
    virtual const char* Name() const = 0;
};

template <class T>
class TWatched final : public TWatchedGlobal {
public:
    TWatched(const char* name, T*& slot) : name_(name), slot_(slot) {}
    void Remember() override { before_ = slot_; }
    bool PutBackIfChanged() override {
        if (slot_ == before_ || slot_ == nullptr) return true;
        slot_ = before_;
        return false;
    }
    const char* Name() const override { return name_; }

private:
    const char* name_;
    T*& slot_;
    T* before_ = nullptr;
};

template <class T>
std::unique_ptr<TWatchedGlobal> Watch(const char* name, T*& slot) {
    return std::make_unique<TWatched<T>>(name, slot);
}

#define SV_WATCH(global) Watch(#global, global)

// Every global instance of the server.
std::vector<std::unique_ptr<TWatchedGlobal>> WatchedGlobals() {
    std::vector<std::unique_ptr<TWatchedGlobal>> all;
    // frame
    all.push_back(SV_WATCH(VyrStringClass));
    all.push_back(SV_WATCH(WaitPlayerList));
    all.push_back(SV_WATCH(ConnectorList));
    all.push_back(SV_WATCH(GateConnectorList));
    all.push_back(SV_WATCH(GateListener));
    all.push_back(SV_WATCH(UdpReporter));
    all.push_back(SV_WATCH(FrmMain));
    all.push_back(SV_WATCH(FrmSockets));
    all.push_back(SV_WATCH(frmGate));
    // gamedata
    all.push_back(SV_WATCH(ForbiddenNameWords));
    all.push_back(SV_WATCH(TipList));
    all.push_back(SV_WATCH(MagicDeletedTodayList));
    all.push_back(SV_WATCH(RandomClass));
    all.push_back(SV_WATCH(QuestClass));
    all.push_back(SV_WATCH(QuestSummaryClass));
    all.push_back(SV_WATCH(AreaClass));
    all.push_back(SV_WATCH(PosByDieClass));
    all.push_back(SV_WATCH(SysopClass));
    all.push_back(SV_WATCH(ItemMaterialClass));
    all.push_back(SV_WATCH(ItemClass));
    all.push_back(SV_WATCH(JobClass));
    all.push_back(SV_WATCH(ItemDrugClass));
    all.push_back(SV_WATCH(MagicClass));
    all.push_back(SV_WATCH(AddAttribClass));
    all.push_back(SV_WATCH(MagicParamClass));
    all.push_back(SV_WATCH(NpcClass));
    all.push_back(SV_WATCH(DynamicObjectClass));
    all.push_back(SV_WATCH(MineObjectClass));
    all.push_back(SV_WATCH(MonsterClass));
    all.push_back(SV_WATCH(SystemAlert));
    all.push_back(SV_WATCH(HelpFiles));
    all.push_back(SV_WATCH(QuizSystem));
    all.push_back(SV_WATCH(PrisonClass));
    // world
    all.push_back(SV_WATCH(ManagerList));
    all.push_back(SV_WATCH(EventClass));
    all.push_back(SV_WATCH(SearchPathClass));
    all.push_back(SV_WATCH(GateList));
    all.push_back(SV_WATCH(GateListEx));
    all.push_back(SV_WATCH(GroupMoveList));
    all.push_back(SV_WATCH(MirrorList));
    all.push_back(SV_WATCH(ZoneEffectList));
    all.push_back(SV_WATCH(SoundObjList));
    // script
    all.push_back(SV_WATCH(ScriptManager));
    // player
    all.push_back(SV_WATCH(UserList));
    all.push_back(SV_WATCH(LetterManager));
    // character
    all.push_back(SV_WATCH(ItemLog));
    // creatures
    all.push_back(SV_WATCH(GuildList));
    return all;
}

#undef SV_WATCH

class TProcessStateReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        ResetProcessState();
        for (auto& g : globals_) g->Remember();
        translation_.emplace(VyrStringClass);
    }
    // Listeners hear of a test's end in reverse order: this one before the printer, so a
    // failure here is the test's own.
    void OnTestEnd(const testing::TestInfo&) override {
        translation_.reset();
        for (auto& g : globals_)
            if (!g->PutBackIfChanged())
                ADD_FAILURE() << "the test left the global " << g->Name()
                              << " pointing elsewhere than where it found it (put back now)";
    }

    std::vector<std::unique_ptr<TWatchedGlobal>> globals_ = WatchedGlobals();
    std::optional<ScopedDefaultGlobal<TVyrStringClass>> translation_;
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TProcessStateReset);
    return true;
}();

}  // namespace
