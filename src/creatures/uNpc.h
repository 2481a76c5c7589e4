#pragma once
// The NPC of a map (a life object built from one NPC table row and the setting files its row
// and spawn row name) and the per-map list that creates, updates and finds NPCs.
#include "creatures/uCreatureList.h"
#include "creatures/uLifeObj.h"
#include "frame/uDropCount.h"
#include "gamedata/svCreateRows.h"
#include "gamedata/svMagic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBuySellSkill;
class TSaleSkill;
class TSpeechSkill;
class TDeallerSkill;
class TManager;
struct TNpcData;

class TNpc : public TLifeObject {
public:
    // Ticks between two thinks, and the corpse times of the death rules.
    static constexpr uint32_t kThinkInterval = 20;
    static constexpr uint32_t kMapResetCorpseTicks = 800;
    static constexpr uint32_t kCorpseTicks = 1600;
    static constexpr int kPlaceTries = 10;
    static constexpr int kAttackMagicSlots = 5;

    TNpc();
    ~TNpc() override;

    // False when the NPC table lacks the name (the lookup logs it): such an NPC must not be
    // kept.
    bool Initial(std::string_view name, int32_t x, int32_t y, int32_t width, std::string_view bookName);
    void SetAttribute();
    void LoadAttackMagics(std::string_view text);
    // A random one of the five attack magics (empty ones too) while the head holds out, else
    // the current one.
    void PickAttackMagic(TMagicData& out) const;
    bool PickBattleMagic(std::string& viewName) override;

    bool Start();
    bool Regen();
    // The AI, made on first use with its point at the current cell.
    TAttackSkill* EnsureAttackSkill();

    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    // An observer hears blows between users beyond its view window.
    bool HearsOnlyItsView() const override;
    void TradeWindow(std::string_view userName, uint8_t kind) override;

    const TNpcData* Data() const { return data_; }
    const std::string& NpcName() const { return npcName_; }
    TBuySellSkill* BuySellSkill() const { return buySell_.get(); }
    TSaleSkill* SaleSkill() const { return sale_.get(); }
    TSpeechSkill* SpeechSkill() const { return speech_.get(); }
    TDeallerSkill* DeallerSkill() const { return dealler_.get(); }

    TMagicData AttackMagics[kAttackMagicSlots]{};
    TMagicData CurAttackMagic{};

private:
    bool Place(bool currentFirst);
    void Think(uint32_t curTick);
    void CorpseRules(uint32_t curTick);
    void FillPartLives();
    void TakeFirstAttackMagic();
    int32_t React(uint16_t msg, TBasicData& sender, TSubData& subData);
    // The message needs the AI; false (with its line) when there is none.
    bool NeedsAttackSkill(uint16_t msg);
    void DropItems();
    bool IsVisibleSender(const TBasicData& sender) const;
    void RunBoundEvent(int32_t event, TBasicObject* sender, std::string_view argument);

    const TNpcData* data_ = nullptr;
    std::unique_ptr<TBuySellSkill> buySell_;
    std::unique_ptr<TSpeechSkill> speech_;
    std::unique_ptr<TDeallerSkill> dealler_;
    std::string npcName_;
    std::unique_ptr<TSaleSkill> sale_;
};

class TNpcList : public TCreatureList {
public:
    // A bound on one map's NPCs, so that a placement row's count cannot exhaust memory.
    static constexpr size_t kMaxNpcs = 100000;

    explicit TNpcList(TManager* manager);

    // Builds the map's NPCs from its placement file; also serves as the map reset.
    void LoadFromFile();
    // The rows of a placement table already read (the file, tests, benchmarks).
    void LoadFromRows(const std::vector<TCreateNpcData>& rows);
    // Takes an NPC set up by its caller; the list finds it by id from now on.
    TNpc* Append(std::unique_ptr<TNpc> npc);
    // Any other map object the list should update (a test's own objects); never found by id.
    using TObjectList::Append;

    // One NPC, not yet placed (its first update places it); none for an unknown name.
    TNpc* AddNpc(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script, std::string_view bookName);
    // One NPC placed at once and following the named user; kept even when no cell was free
    // (its updates go on trying). None only for an unknown name.
    TNpc* CallNpc(std::string_view name, int32_t x, int32_t y, int32_t width, std::string_view userName);

    // With more NPCs than the budget, budget-many turns in rotation (a removal uses its turn and
    // the cursor still moves on); otherwise every NPC, last to first.
    void Update(uint32_t curTick) { UpdateBudgeted(curTick, true); }

    int32_t GetLiveCount() const { return CountLive({}, true); }
    TNpc* GetNpcById(int32_t id) const { return static_cast<TNpc*>(FindById(id)); }
    // By NpcName: the first that is not dead, or with withDead the first at all. Another kind of
    // object is matched by its Name.
    TBasicObject* GetNpcByName(std::string_view name, bool withDead) const;
    // "view name:x:y" of every NPC shown on the mini-map, joined by ",".
    std::string GetMinimapNpcList() const;
    // The first NPC of the name reads its trade lists and speech lines again.
    void ReloadNpcSetting(std::string_view name);
    // By Name: every NPC off the map is placed again.
    void RegenNpc(std::string_view name);

    // Messages that needed the AI reaching one of its NPCs without one: one line, then a count
    // a minute (they can repeat with every message).
    TDropCount& MissingSkillLines() { return missingSkillLines_; }

private:
    TDropCount missingSkillLines_;

    TNpc* NpcAt(size_t i) const { return dynamic_cast<TNpc*>(members_[i].get()); }
    std::string NpcNameAt(size_t i) const;
    TNpc* NewNpc(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script, std::string_view bookName);
    std::string MemberName(const TBasicObject& member) const override;
};
