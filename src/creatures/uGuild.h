#pragma once
// The guilds: each guild is its stone on a map, with its record, members, allies and guards;
// the one guild list loads, saves, updates, founds, names and archives them.
#include "creatures/uGuildServices.h"
#include "creatures/uGuildUser.h"
#include "world/BasicObj.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSubData;
class TGuildNpc;
class TUser;
class TManager;

// What a guild's stone answers of itself to a member's request.
class TGuildStone {
public:
    virtual ~TGuildStone() = default;
    virtual bool IsGuildSysop(std::string_view userName) const = 0;
    // The guild's own martial art; empty while it has none.
    virtual std::string GetGuildMagicName() const = 0;
    virtual void SetGuildMagic(std::string_view magicName) = 0;
};

// One guard entry of the guild record: a free entry has an empty name.
struct TGuildNpcEntry {
    std::string Name;  // at most 20 bytes
    int32_t X = 0, Y = 0;
    uint8_t Kind = 0;  // 1..4
};

// Loaded and saved only.
struct TGuildWearEntry {
    std::string Name;  // at most 18 bytes
    int32_t First = 0, Second = 0;
};

// The guild record, one row of the guild file.
struct TGuildInfo {
    static constexpr size_t kTextSize = 20, kTitleSize = 80, kWearNameSize = 18;
    static constexpr int kSubSysops = 3, kNpcs = 5, kWears = 2;

    std::string Name;  // empty while the stone is not named
    std::string Title;
    int32_t MapID = 0, X = 0, Y = 0;
    int32_t Durability = 0, MaxDurability = 0;
    std::string GuildMagic;
    int32_t MagicExp = 0;
    std::string MakeDate;
    std::string Sysop;
    std::string SubSysop[kSubSysops];
    TGuildNpcEntry Npc[kNpcs];
    TGuildWearEntry Wear[kWears];
    int32_t BasicPoint = 0, AwardPoint = 0;
    uint16_t BattleRejectCount = 0;
    std::string ChallengeGuild, ChallengeGuildUser, ChallengeDate;
};

class TGuildObject : public TBasicObject, public TGuildStone {
public:
    // Ticks after which an unnamed stone goes, between decay steps, between notice lines, and
    // how long a notice is repeated.
    static constexpr uint32_t kUnnamedTicks = 18000, kDecayTicks = 500, kNoticeTicks = 1000, kNoticeSpanTicks = 18000;
    static constexpr int32_t kHitDamage = 20;
    static constexpr int32_t kNewDurability = 1200000, kNewMaxDurability = 1100000;
    static constexpr int kMaxGuards = 5;

    TGuildObject();
    ~TGuildObject() override;

    // Empties the allies, frees the guards (ending the active ones) and the members.
    void Clear();
    // Sets the stone up from its record: members, magic, guards waiting to be placed.
    void Initial(std::string_view allyText);
    TGuildInfo& GetGuildInfo() { return info_; }
    const TGuildInfo& GetGuildInfo() const { return info_; }
    const std::string& GuildName() const { return guildName_; }
    // The stone takes the name its founder gave (the record and basic data are the list's).
    void NameStone(std::string_view name) { guildName_ = std::string(name); }
    const std::string& AllyText() const { return allyText_; }
    void SetAllyText(std::string_view text) { allyText_ = text; }

    std::string GetInfoText() const;
    void SendGuildInfo(TUser& user) const;

    bool IsGuildUser(std::string_view name) const { return members_->IsUser(name); }
    // False while the member file is kept unread: who is a member is then unknown, not nobody.
    bool MembersKnown() const;
    bool IsGuildSysop(std::string_view name) const override { return !name.empty() && info_.Sysop == name; }
    bool IsGuildSubSysop(std::string_view name) const;
    // Who gives the officers' orders: the master, and a sub-master who is a member.
    bool IsGuildOfficer(std::string_view name) const {
        return IsGuildSysop(name) || (IsGuildSubSysop(name) && IsGuildUser(name));
    }
    std::string GetUserGrade(std::string_view userName);
    void UserLogin(std::string_view name);
    void UserLogout(std::string_view name);
    bool IsMasterOnline() const { return masterOnline_ != 0; }
    int32_t OnlineMemberCount() const { return onlineCount_; }

    std::string GetGuildMagicName() const override { return info_.GuildMagic; }
    void SetGuildMagic(std::string_view magicName) override;

    bool IsGuildNpcName(std::string_view name) const;
    int32_t GetGuildNpcIndex(std::string_view name) const;
    void ChangeGuildNpcName(std::string_view oldName, std::string_view newName);
    bool AddGuildNpc(std::string_view name, int32_t x, int32_t y, uint8_t kind);

    void SetGuildNotice(std::string_view speaker, std::string_view text);
    const std::string& Notice() const { return notice_; }

    int32_t AllyCount() const { return int32_t(allies_.size()); }
    std::string GetAllyGuildName(int32_t index) const;
    // The ally list as the guild list filters it at load.
    void SetAllies(std::vector<std::string> allies) { allies_ = std::move(allies); }

    // Spoken alliance commands; the reply the stone says (empty: delivered).
    std::string RequestAlly(std::string_view guildName);
    std::string BreakAlly(std::string_view guildName);

    bool MoveTo(int32_t mapId, int32_t x, int32_t y);
    bool Place(std::string_view masterName, int32_t mapId, int32_t x, int32_t y);

    // Prepares the record for the guild file: guard entries and ally text; with `members`, also
    // writes the member file when it changed.
    void SaveState(bool members = true);
    // Hands the member file to the writer when it changed.
    void QueueMembers(class TFileWriter& writer);
    // The member file's write failed: it is written again with the next save.
    void MembersNotSaved();

    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    // Whether an update at `curTick` would change nothing: one has already run at that tick,
    // no guard stands or waits (a guard's turn, and a waiting guard's try for a cell, act at
    // every update), and the stone is not to be removed. The stone's own rules compare ticks,
    // so they act once a tick however many turns the stone has.
    bool UpdatedAt(uint32_t curTick) const {
        return updated_ && lastUpdateTick_ == curTick && active_.empty() && waiting_.empty() && !boAllowDelete;
    }
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    TGuildUserList& Members() { return *members_; }
    const std::vector<std::unique_ptr<TGuildNpc>>& ActiveGuards() const { return active_; }
    const std::vector<std::unique_ptr<TGuildNpc>>& WaitingGuards() const { return waiting_; }
    int32_t GuardCount() const { return int32_t(active_.size() + waiting_.size()); }
    bool HasTeacher() const { return teacherAssigned_ != 0; }

private:
    // The spoken guild commands (FM_SAY): founding, alliances, members, officers, guards.
    int32_t HearSay(TBasicData& senderInfo, TSubData& subData);
    int32_t OnHit(TBasicData& senderInfo, TSubData& subData);
    int32_t OnPickup(TBasicData& senderInfo, TSubData& subData);
    int32_t OnAddItem(TSubData& subData);
    void OnAlly(uint16_t msg, TSubData& subData);
    // The stone's text in the translation table's form, said or sent.
    void SayText(std::string_view text);
    void TellMembers(std::string_view text) const;
    std::string JoinAllies(std::string_view separator, bool lineBreaks) const;
    std::unique_ptr<TGuildNpc> NewGuard(const TGuildNpcEntry& entry);
    void MakeTeacher(TGuildNpc& guard, int32_t exp, bool broadcast);
    void EndGuards();
    void PlaceWaitingGuards();
    void CarryGuards();
    bool BindToMap(int32_t mapId);

    std::string guildName_;
    std::string notice_;
    uint32_t noticeStartTick_ = 0, noticeLastTick_ = 0;
    TGuildInfo info_;
    std::string allyText_;
    std::vector<std::string> allies_;
    std::vector<std::unique_ptr<TGuildNpc>> active_, waiting_;
    std::unique_ptr<TGuildUserList> members_;
    uint32_t decayTick_ = 0;
    // The tick of the last update that ran to its end.
    bool updated_ = false;
    uint32_t lastUpdateTick_ = 0;
    uint8_t masterOnline_ = 0;
    int32_t onlineCount_ = 0;
    uint8_t teacherAssigned_ = 0;
    // False while the guild's art is unknown because the guild art table was kept unread.
    bool artKnown_ = true;
};

// The name rule of guild names and titles: characters of the character set's letters and
// digits, 2 to 12 bytes.
bool IsValidGuildName(std::string_view name);

class TGuildList {
public:
    static constexpr const char* kGuildFile = ".\\Guild\\CreateGuild.SDB";
    static constexpr const char* kDeletedFile = ".\\Guild\\DeletedGuild.SDB";
    // The ally cell holds every ally: longer than the table's usual cell.
    static constexpr size_t kGuildFileValueSize = 4096;

    // Loads the guilds of the guild file.
    TGuildList();
    // Nothing loaded: a list for tests and tools that load a file of their own.
    struct TEmpty {};
    explicit TGuildList(TEmpty);
    virtual ~TGuildList();
    TGuildList(const TGuildList&) = delete;
    TGuildList& operator=(const TGuildList&) = delete;

    int32_t Count() const { return int32_t(list_.size()); }
    TGuildObject* At(int32_t i) const { return list_[size_t(i)].get(); }
    // Ends and frees every stone.
    void Clear();
    void Load(std::string_view fileName);
    void LoadFromBytes(std::string_view bytes);
    // Rewrites the guild file (created with its header when missing) and every changed member
    // file from the live guilds. False when the guild file could not be written.
    bool SaveToFile(std::string_view fileName);
    std::string SaveToBytes(std::string_view oldBytes, bool members = true);
    // The hourly save: the guild file and the changed member files are made now and written by
    // the file writer's thread, so that the syncs of a thousand files never hold the main loop.
    // A failed write is logged by a later update, and a member file is then written again with
    // the next save. False when the guild file could not be read for its header.
    bool SaveHourly();
    // Waits until the hourly save's files are written (the list's own saves do this first).
    void FlushSaves();
    // The shutdown save is skipped for a list that must write nothing (a data check).
    void SetSaveOnDestroy(bool save) { saveOnDestroy_ = save; }

    // ProcessListCount stone updates a call, in rotation, also with fewer stones.
    void Update(uint32_t curTick);
    TGuildObject* AddGuildObject(std::string_view guildName, std::string_view masterName, int32_t mapId, int32_t x,
                                 int32_t y);
    // False when a named guild already has the name or the would-be master leads a guild; an
    // empty name checks the master alone.
    bool CheckGuildName(std::string_view guildName, std::string_view masterName) const;
    // Names the freshly placed nameless guild stone with that object id; false when none or
    // the name breaks the rule.
    bool SetGuildName(int32_t objectId, int32_t flag, std::string_view guildName, std::string_view masterName);
    // Archives every named guild whose durability is 0 or less, then saves the guild file;
    // the number archived. Nothing while the guild file is not known.
    int32_t CompactGuild();
    // False (nothing done) while the guild file is not known.
    bool DeleteGuild(std::string_view guildName);
    // What the readers of the guilds ask before they act on them: false while the guild file
    // was kept unread (or kept unwritten: a column missing, a row cut short or repeated), or,
    // for a guild of the list, while its member file was kept unread. What such a file holds
    // is unknown, not empty.
    bool Known(std::string_view guildName = {}) const;
    bool MoveGuild(std::string_view guildName, int32_t mapId, int32_t x, int32_t y);
    bool PlaceGuild(std::string_view guildName, std::string_view masterName, int32_t mapId, int32_t x, int32_t y);

    // A named guild with its master and more than 4 other members online, else any named one;
    // empty when no guild is named.
    std::string GetRandomGuildName() const;
    // The guild exists and lists the player as a member.
    bool IsGuildUser(std::string_view guildName, std::string_view userName) const;
    // The name of the first guild whose guild martial art has exactly this name; none when
    // no guild owns it.
    std::optional<std::string> GetGuildByMagicName(std::string_view magicName) const;
    // The stone of the guild of that name, or none.
    virtual TGuildStone* GetGuildByName(std::string_view guildName) const;
    TGuildObject* GetGuildObject(std::string_view guildName) const;
    int32_t GetGuildMapId(std::string_view guildName) const;
    std::string GetGuildGradeName(std::string_view guildName, std::string_view userName) const;
    std::string GetGuildInfoText(std::string_view guildName) const;
    void SendGuildInfo(std::string_view guildName, TUser& user) const;
    std::string GetUserGuildTitle(std::string_view userName) const;
    // A field message delivered straight to the stone of the guild of that name; false when
    // there is none.
    virtual bool SendGuildMessage(std::string_view guildName, uint16_t msg, TSubData& subData);
    void UserLogin(std::string_view guildName, std::string_view userName);
    void UserLogout(std::string_view guildName, std::string_view userName);

private:
    void LoadTable(class TUserStringDb& table);
    void FillTable(class TUserStringDb& table, bool members);
    // The guild file's new bytes, empty when there is nothing to write (no file and no named
    // guild); false when the old file cannot be read.
    bool GuildFileBytes(std::string_view fileName, bool members, std::string& bytes);
    void UpdateStep(uint32_t curTick, class TMemberTimer& timer, bool& stop);
    void TakeWriteFailures();

    int32_t cursor_ = 0;
    std::unique_ptr<class TFileWriter> writer_;
    bool saveOnDestroy_ = true;
    std::vector<std::unique_ptr<TGuildObject>> list_;
};
