// The guild list: the guild file, the archive of destroyed guilds, the update rotation and the
// guild questions of players, scripts and the map list.
#include "creatures/uGuild.h"
#include "creatures/uGuildNpc.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "frame/uKeptFiles.h"
#include "frame/uListRotation.h"
#include "frame/uStartupFiles.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svTableReader.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "platform/FileWriter.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/uManager.h"

#include <cstdio>
#include <unistd.h>

TGuildList* GuildList = nullptr;

namespace {

constexpr std::string_view kGuildHeader =
    "Name,Title,MapID,X,Y,Durability,MaxDurability,GuildMagic,MagicExp,MakeDate,Sysop,SubSysop0,SubSysop1,"
    "SubSysop2,Npc0,Npc1,Npc2,Npc3,Npc4,Wear0,Wear1,BasicPoint,AwardPoint,BattleRejectCount,ChallengeGuild,"
    "ChallengeGuildUser,ChallengeDate,AllyGuild,\r\n";
constexpr std::string_view kDeletedHeader =
    "Index,DeletedDate,Name,Durability,X,Y,Sysop,SubSysop0,SubSysop1,SubSysop2,GuildMagic,MakeDate,MagicExp\r\n";

std::string Cut(std::string_view text, size_t size) { return std::string(text.substr(0, size)); }

// A value written into a guild cell: one that holds a separator of the file or of a list cell
// would shift the columns or the list, so it is written empty.
std::string Safe(std::string_view value) {
    return value.find_first_of(",:\r\n") == std::string_view::npos ? std::string(value) : std::string();
}

std::vector<std::string> SplitColons(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string_view::npos) end = text.size();
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Part(const std::vector<std::string>& parts, size_t i) {
    return i < parts.size() ? parts[i] : std::string();
}

// A guild of the file is archived once its durability is 0: a cell that holds no number (empty,
// cut off with its row, or under a column the file lacks) must not destroy it, so it reads as
// `otherwise` (for the durability, the guild's maximum).
int32_t ReadDurability(TUserStringDb& t, std::string_view row, std::string_view column, int32_t otherwise) {
    const std::string text = t.GetFieldValueString(row, column);
    int32_t value = 0;
    if (!text.empty() && TryCheckedStrToInt(text, value)) return value;
    ReportDataFault(t.FileName() + " : " + std::string(row) + " : " + std::string(column) + " : " +
                    (text.empty() ? std::string("empty") : "\"" + text + "\" is not a number") + ", read as " +
                    std::to_string(otherwise));
    return otherwise;
}

// Why a guild file as loaded cannot be written back without losing what it holds (a column it
// lacks, a row cut short, a guild listed twice); empty when it can.
std::string UnwritableGuildFile(TUserStringDb& t) {
    if (t.Count() == 0) return {};
    std::string_view header = kGuildHeader.substr(0, kGuildHeader.find('\r'));
    while (!header.empty()) {
        auto [column, rest] = SplitAtChar(header, ',');
        header = rest;
        if (!column.empty() && t.GetFieldIndex(column) < 0) return "it has no column " + std::string(column);
    }
    if (t.ShortRowCount() > 0) return "a row is cut short";
    return {};
}

std::string ColumnName(const char* base, int i) { return std::string(base) + std::to_string(i); }

std::string NpcCell(const TGuildNpcEntry& entry) {
    const std::string name = Safe(entry.Name);
    if (name.empty()) return {};
    return name + ":" + std::to_string(entry.X) + ":" + std::to_string(entry.Y) + ":" + std::to_string(entry.Kind) +
           ":";
}

std::string WearCell(const TGuildWearEntry& entry) {
    const std::string name = Safe(entry.Name);
    if (name.empty()) return {};
    return name + ":" + std::to_string(entry.Second) + ":" + std::to_string(entry.First) + ":";
}

}  // namespace

TGuildList::TGuildList() { Load(kGuildFile); }

TGuildList::TGuildList(TEmpty) {}

TGuildList::~TGuildList() {
    if (saveOnDestroy_) SaveToFile(kGuildFile);
    Clear();
}

void TGuildList::Clear() {
    for (auto& stone : list_) {
        stone->EndProcess();
        RetireObject(std::move(stone));
    }
    list_.clear();
    cursor_ = 0;
}

void TGuildList::Load(std::string_view fileName) {
    std::string bytes;
    if (!ReadStoreFile(fileName, bytes)) return;
    TUserStringDb table;
    table.SetValueLimit(kGuildFileValueSize);
    table.LoadFromBytes(bytes, fileName);
    LoadTable(table);
}

void TGuildList::LoadFromBytes(std::string_view bytes) {
    TUserStringDb table;
    table.SetValueLimit(kGuildFileValueSize);
    table.LoadFromBytes(bytes, kGuildFile);
    LoadTable(table);
}

void TGuildList::LoadTable(TUserStringDb& t) {
    const size_t first = list_.size();
    std::string unwritable = UnwritableGuildFile(t);
    for (int32_t r = 0; r < t.Count(); ++r) {
        const std::string row = t.GetIndexName(r);
        if (row.empty()) continue;
        // The row name finds the first row: a second guild of that name cannot be read, and a save
        // would drop it.
        if (IsRepeatedRow(t, r, t.FileName())) {
            unwritable = "the guild " + row + " is listed twice";
            continue;
        }
        auto stone = std::make_unique<TGuildObject>();
        TGuildInfo& g = stone->GetGuildInfo();
        g.Name = Cut(row, TGuildInfo::kTextSize);
        g.Title = Cut(t.GetFieldValueString(row, "Title"), TGuildInfo::kTitleSize);
        g.MapID = t.GetFieldValueInteger(row, "MapID");
        g.X = t.GetFieldValueInteger(row, "X");
        g.Y = t.GetFieldValueInteger(row, "Y");
        g.MaxDurability = ReadDurability(t, row, "MaxDurability", TGuildObject::kNewMaxDurability);
        g.Durability = ReadDurability(t, row, "Durability", g.MaxDurability);
        g.GuildMagic = Cut(t.GetFieldValueString(row, "GuildMagic"), TGuildInfo::kTextSize);
        g.MagicExp = t.GetFieldValueInteger(row, "MagicExp");
        g.MakeDate = Cut(t.GetFieldValueString(row, "MakeDate"), TGuildInfo::kTextSize);
        g.Sysop = Cut(t.GetFieldValueString(row, "Sysop"), TGuildInfo::kTextSize);
        for (int i = 0; i < TGuildInfo::kSubSysops; ++i)
            g.SubSysop[i] = Cut(t.GetFieldValueString(row, ColumnName("SubSysop", i)), TGuildInfo::kTextSize);
        for (int i = 0; i < TGuildInfo::kNpcs; ++i) {
            const std::vector<std::string> p = SplitColons(t.GetFieldValueString(row, ColumnName("Npc", i)));
            g.Npc[i] = TGuildNpcEntry{Cut(Part(p, 0), TGuildInfo::kTextSize), CheckedStrToInt(Part(p, 1)),
                                      CheckedStrToInt(Part(p, 2)), uint8_t(CheckedStrToInt(Part(p, 3)))};
        }
        for (int i = 0; i < TGuildInfo::kWears; ++i) {
            const std::vector<std::string> p = SplitColons(t.GetFieldValueString(row, ColumnName("Wear", i)));
            g.Wear[i].Name = Cut(Part(p, 0), TGuildInfo::kWearNameSize);
            g.Wear[i].Second = CheckedStrToInt(Part(p, 1));
            g.Wear[i].First = CheckedStrToInt(Part(p, 2));
        }
        g.BasicPoint = t.GetFieldValueInteger(row, "BasicPoint");
        g.AwardPoint = t.GetFieldValueInteger(row, "AwardPoint");
        g.BattleRejectCount = uint16_t(t.GetFieldValueInteger(row, "BattleRejectCount"));
        g.ChallengeGuild = Cut(t.GetFieldValueString(row, "ChallengeGuild"), TGuildInfo::kTextSize);
        g.ChallengeGuildUser = Cut(t.GetFieldValueString(row, "ChallengeGuildUser"), TGuildInfo::kTextSize);
        g.ChallengeDate = Cut(t.GetFieldValueString(row, "ChallengeDate"), TGuildInfo::kTextSize);
        const std::string allies = t.GetFieldValueString(row, "AllyGuild");
        TManager* map = ManagerList ? ManagerList->GetManagerByServerId(g.MapID) : nullptr;
        if (map) stone->SetManagerClass(map);
        // A guild of the file has its member file; only a guild made since has none yet.
        if (const std::string members = GuildUserFileName(g.Name); !members.empty()) CheckStartupFile(members);
        stone->Initial(allies);
        // A seat is an office of the guild: one held by a name its member list does not hold
        // (a member file edited or lost, or an expel that kept the seat) is given up. A member
        // file that could not be read says nothing of who is a member.
        for (int i = 0; i < TGuildInfo::kSubSysops; ++i) {
            std::string& seat = g.SubSysop[i];
            if (seat.empty() || stone->IsGuildUser(seat) || !stone->MembersKnown()) continue;
            ReportDataFault(t.FileName() + " : " + g.Name + " : SubSysop" + std::to_string(i) + " " + seat +
                            " is no member of the guild; the seat is emptied");
            seat.clear();
        }
        if (map) stone->StartProcess();
        list_.push_back(std::move(stone));
    }
    // Member files are found ignoring letter case: two such names share one file.
    for (size_t i = first; i < list_.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const std::string& a = list_[j]->GetGuildInfo().Name;
            const std::string& b = list_[i]->GetGuildInfo().Name;
            if (a != b && SameTextNoCase(a, b))
                ReportDataFault(t.FileName() + " : the guilds " + a + " and " + b +
                                " differ only in letter case and share one member file; rename one");
        }
    // Allies that name no loaded guild are dropped.
    for (size_t i = first; i < list_.size(); ++i) {
        std::vector<std::string> kept;
        for (const std::string& name : SplitColons(list_[i]->AllyText()))
            if (!name.empty() && GetGuildObject(name)) kept.push_back(name);
        list_[i]->SetAllies(std::move(kept));
    }
    if (!unwritable.empty()) KeepUnreadFile(t.FileName(), unwritable);
}

bool TGuildList::Known(std::string_view guildName) const {
    if (IsUnreadKept(kGuildFile)) return false;
    const TGuildObject* stone = guildName.empty() ? nullptr : GetGuildObject(guildName);
    return !stone || stone->MembersKnown();
}

void TGuildList::FillTable(TUserStringDb& t, bool members) {
    for (const auto& stone : list_) {
        TGuildInfo& g = stone->GetGuildInfo();
        // A stone on its way out (archived) is no longer a guild of the file.
        if (g.Name.empty() || stone->boAllowDelete) continue;
        stone->SaveState(members);
        const std::string row = g.Name;
        if (!t.AddName(row)) continue;
        t.SetFieldValueString(row, "Title", Safe(g.Title));
        t.SetFieldValueInteger(row, "MapID", g.MapID);
        t.SetFieldValueInteger(row, "X", g.X);
        t.SetFieldValueInteger(row, "Y", g.Y);
        t.SetFieldValueInteger(row, "Durability", g.Durability);
        t.SetFieldValueInteger(row, "MaxDurability", g.MaxDurability);
        t.SetFieldValueString(row, "GuildMagic", Safe(g.GuildMagic));
        t.SetFieldValueInteger(row, "MagicExp", g.MagicExp);
        t.SetFieldValueString(row, "MakeDate", Safe(g.MakeDate));
        t.SetFieldValueString(row, "Sysop", Safe(g.Sysop));
        for (int i = 0; i < TGuildInfo::kSubSysops; ++i)
            t.SetFieldValueString(row, ColumnName("SubSysop", i), Safe(g.SubSysop[i]));
        for (int i = 0; i < TGuildInfo::kNpcs; ++i) t.SetFieldValueString(row, ColumnName("Npc", i), NpcCell(g.Npc[i]));
        for (int i = 0; i < TGuildInfo::kWears; ++i)
            t.SetFieldValueString(row, ColumnName("Wear", i), WearCell(g.Wear[i]));
        t.SetFieldValueInteger(row, "BasicPoint", g.BasicPoint);
        t.SetFieldValueInteger(row, "AwardPoint", g.AwardPoint);
        t.SetFieldValueInteger(row, "BattleRejectCount", g.BattleRejectCount);
        t.SetFieldValueString(row, "ChallengeGuild", Safe(g.ChallengeGuild));
        t.SetFieldValueString(row, "ChallengeGuildUser", Safe(g.ChallengeGuildUser));
        t.SetFieldValueString(row, "ChallengeDate", Safe(g.ChallengeDate));
        std::string allies;
        for (int32_t i = 0; i < stone->AllyCount(); ++i) {
            const std::string name = Safe(stone->GetAllyGuildName(i));
            if (name.empty()) continue;
            if (!allies.empty()) allies += ":";
            allies += name;
        }
        t.SetFieldValueString(row, "AllyGuild", allies);
    }
}

std::string TGuildList::SaveToBytes(std::string_view oldBytes, bool members) {
    // The rows are written anew under the file's own header line.
    std::string_view header = oldBytes.substr(0, oldBytes.find_first_of("\r\n"));
    TUserStringDb table;
    table.SetValueLimit(kGuildFileValueSize);
    table.LoadFromBytes(header, kGuildFile);
    if (table.FieldCount() == 0) table.LoadFromBytes(kGuildHeader, kGuildFile);
    FillTable(table, members);
    return table.SaveToBytes();
}

bool TGuildList::GuildFileBytes(std::string_view fileName, bool members, std::string& bytes) {
    bytes.clear();
    // A guild file that could not be read at start holds guilds this list never had.
    if (IsUnreadKept(fileName)) return false;
    const bool exists = FileExists(fileName);
    bool anyNamed = false;
    for (const auto& stone : list_) anyNamed = anyNamed || !stone->GetGuildInfo().Name.empty();
    // A missing guild file is made when there is a guild to keep.
    if (!exists && !anyNamed) return true;
    std::string old;
    if (exists && !ReadWholeFile(fileName, old)) {
        WriteLogInfo(std::string(fileName) + " : cannot be read, guilds not saved");
        return false;
    }
    bytes = SaveToBytes(old, members);
    return true;
}

bool TGuildList::SaveToFile(std::string_view fileName) {
    // A queued hourly write must not land over this one.
    FlushSaves();
    std::string bytes;
    if (!GuildFileBytes(fileName, true, bytes)) {
        // A file kept unread is not written by design; any other reason loses what changed.
        if (!IsUnreadKept(fileName)) NoteStoreWrite(fileName, false);
        return false;
    }
    const bool written = bytes.empty() || WriteFileReplacing(fileName, bytes);
    NoteStoreWrite(fileName, written);
    if (written) return true;
    WriteLogInfo(std::string(fileName) + " : Save Failed");
    return false;
}

bool TGuildList::SaveHourly() {
    std::string bytes;
    if (!GuildFileBytes(kGuildFile, false, bytes)) return false;
    if (bytes.empty()) return true;
    if (!writer_) writer_ = std::make_unique<TFileWriter>();
    // The members first, as the shutdown save: a guild file never lists a guild whose member
    // file is older than it.
    for (const auto& stone : list_)
        if (!stone->GuildName().empty() && !stone->boAllowDelete) stone->QueueMembers(*writer_);
    writer_->Write(kGuildFile, std::move(bytes));
    return true;
}

void TGuildList::FlushSaves() {
    if (!writer_) return;
    writer_->Flush();
    TakeWriteFailures();
}

void TGuildList::TakeWriteFailures() {
    for (const std::string& path : writer_->TakeFailures()) {
        WriteLogInfo(path + " : Save Failed");
        NoteStoreWrite(path, false);
        for (const auto& stone : list_) {
            const std::string memberFile = GuildUserFileName(stone->GuildName());
            if (!memberFile.empty() && TFileWriter::Target(memberFile) == path) stone->MembersNotSaved();
        }
    }
}

void TGuildList::UpdateStep(uint32_t curTick, TMemberTimer& timer, bool& stop) {
    if (cursor_ >= Count()) cursor_ = 0;
    TGuildObject* stone = list_[size_t(cursor_)].get();
    if (stone->boAllowDelete) {
        stone->EndProcess();
        RetireObject(std::move(list_[size_t(cursor_)]));
        list_.erase(list_.begin() + cursor_);
        timer.Restart();
        return;
    }
    try {
        const int64_t took = timer.Run(DiagnosticMaxima.GuildList, [&] { stone->Update(curTick); });
        if (took >= 0) {
            WriteLog(
                FormatText("MDGT:%s(%d,%d) %d", {stone->GuildName(), stone->BasicData.X, stone->BasicData.Y, took}));
            timer.Restart();
        }
    } catch (...) {
        WriteLogInfo("TGuild.Update (" + stone->GuildName() + ") exception");
        // The failing stone is passed over, so that it cannot hold the others up.
        stop = true;
    }
    ++cursor_;
}

void TGuildList::Update(uint32_t curTick) {
    bool stop = false;
    // One clock read a step: each step's end is the next one's start.
    TMemberTimer timer;
    // A list smaller than the budget gives each stone many turns a call: a turn that would
    // change nothing passes on at once, without reading the clock.
    bool passedOn = false;
    for (int32_t step = 0; step < ProcessListCount && !list_.empty() && !stop; ++step) {
        if (cursor_ >= Count()) cursor_ = 0;
        if (list_[size_t(cursor_)]->UpdatedAt(curTick)) {
            ++cursor_;
            passedOn = true;
            continue;
        }
        if (passedOn) timer.Restart();
        passedOn = false;
        UpdateStep(curTick, timer, stop);
    }
    if (writer_) TakeWriteFailures();
}

TGuildObject* TGuildList::AddGuildObject(std::string_view guildName, std::string_view masterName, int32_t mapId,
                                         int32_t x, int32_t y) {
    auto stone = std::make_unique<TGuildObject>();
    TGuildInfo& g = stone->GetGuildInfo();
    g.Name = Cut(guildName, TGuildInfo::kTextSize);
    g.MapID = mapId;
    g.X = x;
    g.Y = y;
    g.Durability = TGuildObject::kNewDurability;
    g.MaxDurability = TGuildObject::kNewMaxDurability;
    g.Sysop = Cut(masterName, TGuildInfo::kTextSize);
    if (TManager* map = ManagerList->GetManagerByServerId(mapId)) stone->SetManagerClass(map);
    stone->Initial("");
    stone->StartProcess();
    list_.push_back(std::move(stone));
    return list_.back().get();
}

bool TGuildList::CheckGuildName(std::string_view guildName, std::string_view masterName) const {
    for (const auto& stone : list_) {
        if (stone->GuildName().empty()) continue;
        // Member files are found ignoring letter case: names that differ only so would share one.
        if (!guildName.empty() && SameTextNoCase(stone->GuildName(), guildName)) return false;
        if (stone->IsGuildSysop(masterName) || stone->IsGuildSubSysop(masterName)) return false;
    }
    return true;
}

bool TGuildList::SetGuildName(int32_t objectId, int32_t, std::string_view guildName, std::string_view masterName) {
    // The name becomes a file name and a row of the guild file: the rule is checked here too. A
    // guild file kept unread may hold the name, and the new guild could never be saved.
    if (!IsValidGuildName(guildName) || GuildUserFileName(guildName).empty() || !Known()) return false;
    for (const auto& stone : list_) {
        if (stone->BasicData.Id != objectId) continue;
        stone->Say(TranslateFormat(K("문파이름은 %s입니다."), {guildName}));
        TGuildInfo& g = stone->GetGuildInfo();
        g.Sysop = Cut(masterName, TGuildInfo::kTextSize);
        g.Name = std::string(guildName);
        SetFixedText(stone->BasicData.Name, guildName);
        SetFixedText(stone->BasicData.ViewName, guildName);
        stone->NameStone(guildName);
        stone->SendChangeFeature();
        g.MakeDate = ShortDateText(LocalNow());
        return true;
    }
    return false;
}

namespace {

// The online players of an archived guild leave it, as an expelled member does.
void ClearOnlineMembers(std::string_view guildName) {
    // A snapshot: leaving broadcasts to the players around.
    std::vector<TUser*> members;
    for (int32_t i = 0; i < UserList->Count(); ++i)
        if (TUser* user = UserList->GetUserByIndex(i); user && user->GuildName == guildName) members.push_back(user);
    for (TUser* user : members) user->LeaveGuild();
}

}  // namespace

int32_t TGuildList::CompactGuild() {
    // Without the guilds of a kept guild file, every guild art would seem to belong to none.
    if (!Known()) {
        WriteLogInfo(std::string(kGuildFile) + " : kept unread, no guild archived and no guild art compacted");
        return 0;
    }
    // A queued member file must not come back after its guild's file is removed.
    FlushSaves();
    if (ProbeFile(kDeletedFile) == TFileState::Missing) WriteFileReplacing(kDeletedFile, kDeletedHeader);
    std::string old;
    if (!ReadWholeFile(kDeletedFile, old)) {
        // Written back without the guilds archived before, the archive would lose them.
        WriteLogInfo(std::string(kDeletedFile) + " : cannot be read, no guild archived");
        return 0;
    }
    if (old.empty()) old = kDeletedHeader;
    TUserStringDb table;
    table.LoadFromBytes(old, kDeletedFile);
    int32_t archived = 0;
    for (const auto& stone : list_) {
        const TGuildInfo& g = stone->GetGuildInfo();
        if (stone->GuildName().empty() || g.Durability > 0 || stone->boAllowDelete) continue;
        const std::string row = std::to_string(table.Count());
        if (!table.AddName(row)) continue;
        table.SetFieldValueString(row, "DeletedDate", ShortDateText(LocalNow()));
        table.SetFieldValueString(row, "Name", Safe(g.Name));
        table.SetFieldValueInteger(row, "Durability", g.Durability);
        table.SetFieldValueInteger(row, "X", g.X);
        table.SetFieldValueInteger(row, "Y", g.Y);
        table.SetFieldValueString(row, "Sysop", Safe(g.Sysop));
        for (int i = 0; i < TGuildInfo::kSubSysops; ++i)
            table.SetFieldValueString(row, ColumnName("SubSysop", i), Safe(g.SubSysop[i]));
        table.SetFieldValueString(row, "GuildMagic", Safe(g.GuildMagic));
        table.SetFieldValueString(row, "MakeDate", Safe(g.MakeDate));
        table.SetFieldValueInteger(row, "MagicExp", g.MagicExp);
        stone->boAllowDelete = 1;
        ++archived;
        ClearOnlineMembers(stone->GuildName());
        const std::string memberFile = GuildUserFileName(stone->GuildName());
        if (!memberFile.empty() && !IsUnreadKept(memberFile)) ::unlink(ResolvePath(memberFile).c_str());
    }
    if (archived > 0) table.SaveToFile(kDeletedFile);
    // The archived guilds leave the guild file now, not at the next hourly save.
    if (archived > 0) SaveToFile(kGuildFile);
    MagicClass->CompactGuildMagic();
    return archived;
}

bool TGuildList::DeleteGuild(std::string_view guildName) {
    if (!Known()) return false;
    if (TGuildObject* stone = GetGuildObject(guildName)) stone->GetGuildInfo().Durability = 0;
    CompactGuild();
    return true;
}

bool TGuildList::MoveGuild(std::string_view guildName, int32_t mapId, int32_t x, int32_t y) {
    TGuildObject* stone = GetGuildObject(guildName);
    return stone && stone->MoveTo(mapId, x, y);
}

bool TGuildList::PlaceGuild(std::string_view guildName, std::string_view masterName, int32_t mapId, int32_t x,
                            int32_t y) {
    TGuildObject* stone = GetGuildObject(guildName);
    return stone && !stone->boReg && stone->Place(masterName, mapId, x, y);
}

std::string TGuildList::GetRandomGuildName() const {
    std::vector<const TGuildObject*> named, lively;
    for (const auto& stone : list_) {
        if (stone->GuildName().empty()) continue;
        named.push_back(stone.get());
        if (stone->IsMasterOnline() && stone->OnlineMemberCount() > 4) lively.push_back(stone.get());
    }
    const std::vector<const TGuildObject*>& pool = lively.empty() ? named : lively;
    if (pool.empty()) return {};
    return pool[size_t(RandomInt(int32_t(pool.size())))]->GuildName();
}

TGuildObject* TGuildList::GetGuildObject(std::string_view guildName) const {
    for (const auto& stone : list_)
        if (stone->GuildName() == guildName) return stone.get();
    return nullptr;
}

TGuildStone* TGuildList::GetGuildByName(std::string_view guildName) const { return GetGuildObject(guildName); }

bool TGuildList::IsGuildUser(std::string_view guildName, std::string_view userName) const {
    TGuildObject* stone = GetGuildObject(guildName);
    return stone && stone->IsGuildUser(userName);
}

std::optional<std::string> TGuildList::GetGuildByMagicName(std::string_view magicName) const {
    for (const auto& stone : list_)
        if (stone->GetGuildInfo().GuildMagic == magicName) return stone->GuildName();
    return std::nullopt;
}

int32_t TGuildList::GetGuildMapId(std::string_view guildName) const {
    TGuildObject* stone = GetGuildObject(guildName);
    return stone && !stone->boAllowDelete ? stone->GetGuildInfo().MapID : -1;
}

std::string TGuildList::GetGuildGradeName(std::string_view guildName, std::string_view userName) const {
    TGuildObject* stone = GetGuildObject(guildName);
    return stone ? stone->GetUserGrade(userName) : std::string();
}

std::string TGuildList::GetGuildInfoText(std::string_view guildName) const {
    TGuildObject* stone = GetGuildObject(guildName);
    return stone ? stone->GetInfoText() : std::string();
}

void TGuildList::SendGuildInfo(std::string_view guildName, TUser& user) const {
    if (TGuildObject* stone = GetGuildObject(guildName)) stone->SendGuildInfo(user);
}

std::string TGuildList::GetUserGuildTitle(std::string_view userName) const {
    for (const auto& stone : list_) {
        if (stone->GuildName().empty()) continue;
        if (stone->IsGuildSysop(userName)) return TranslateFormat(K("%s문의 문주"), {stone->GuildName()});
        if (stone->IsGuildSubSysop(userName)) return TranslateFormat(K("%s문의 부문주"), {stone->GuildName()});
    }
    return {};
}

bool TGuildList::SendGuildMessage(std::string_view guildName, uint16_t msg, TSubData& subData) {
    TGuildObject* stone = GetGuildObject(guildName);
    if (!stone) return false;
    stone->FieldProc(stone->BasicData.Id, msg, stone->BasicData, subData);
    return true;
}

void TGuildList::UserLogin(std::string_view guildName, std::string_view userName) {
    if (TGuildObject* stone = GetGuildObject(guildName)) stone->UserLogin(userName);
}

void TGuildList::UserLogout(std::string_view guildName, std::string_view userName) {
    if (TGuildObject* stone = GetGuildObject(guildName)) stone->UserLogout(userName);
}
