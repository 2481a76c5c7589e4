// Building the maps from the map table.
#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "frame/uUtil.h"
#include "gamedata/svTableReader.h"
#include "platform/Paths.h"
#include "world/uManager.h"

namespace {

// Up to `n` numbers of an "a:b:..." text.
void SplitNumbers(std::string_view text, int32_t* out, size_t n) {
    // Cleared first, so parts that the text lacks read as 0. For n = 2, "5" gives 5 and 0, and in
    // "1:2:3" the 3 is ignored.
    for (size_t i = 0; i < n; ++i) out[i] = 0;
    for (size_t i = 0; i < n && !text.empty(); ++i) {
        auto [part, rest] = SplitAtChar(text, ':');
        out[i] = CheckedStrToInt(part);
        text = rest;
    }
}

}  // namespace

const std::vector<std::string_view>& MapTableColumns() {
    // Built on the first call and kept, so the returned reference and its views stay valid for
    // callers.
    static const std::vector<std::string_view> kColumns = {
        "SmpName",         "MapName",        "ObjName",          "RofName",       "TilName",         "MapTitle",
        "SoundBase",       "SoundEffect",    "boUseChemistDrug", "boUseDrug",     "boUsePowerItem",  "boNotUseHideItem",
        "boUseGuildMagic", "boUseWindMagic", "boUseRiseMagic",   "boUseEtcMagic", "boUsePowerLevel", "boItemDrop",
        "boHit",           "boNotDeal",      "boBigSay",         "boShop",        "boPrison",        "boNotAllowPK",
        "boSetGroupKey",   "boPK",           "boPosDie",         "boShowMiniMap", "boGetExp",        "boEvent",
        "boMakeGuild",     "boWeather",      "boPick",           "boDark",        "boRain",          "boChangeLife",
        "ChangeDelay",     "ChangeSize",     "ChangePercentage", "Attribute",     "RegenInterval",   "EffectInterval",
        "TargetServerID",  "TargetX",        "TargetY",          "LoginServerID", "LoginX",          "LoginY",
        "GroupKey",        "EventAge",       "EventID",          "EventX",        "EventY",          "SubMap",
        "MotherMap",       "Script"};
    return kColumns;
}

bool TManagerList::LoadMaps(std::string_view fileName) {
    TUserStringDb table;
    if (!FileExists(ResolvePath(fileName))) ReportDataFault("Map table not found: " + std::string(fileName));
    // Set before the load, because it governs how the rows are taken in.
    table.SetShortRowsDropped(true);
    table.LoadFromFile(ResolvePath(fileName), fileName);
    LoadMaps(table);
    // Says nothing about the data: a missing file or column goes out through ReportDataFault, not
    // through this result.
    return true;
}

void TManagerList::LoadMaps(TUserStringDb& table) {
    // Frees the present maps before the new ones are built, so pointers to maps taken earlier are
    // dead from here on.
    Clear();
    // A table without rows is not checked for its columns and leaves the map list empty.
    if (table.Count() > 0)
        for (std::string_view column : MapTableColumns())
            if (table.GetFieldIndex(column) < 0)
                ReportDataFault("Map table " + table.FileName() + ": column " + std::string(column) + " not found");
    for (int32_t i = 0; i < table.Count(); ++i) {
        std::string row = table.GetIndexName(i);
        if (row.empty()) continue;
        // These three readers hold `row` by reference and serve this pass of the loop. A flag cell
        // is brought to exactly 1 or 0.
        auto text = [&](std::string_view c) { return table.GetFieldValueString(row, c); };
        auto num = [&](std::string_view c) { return table.GetFieldValueInteger(row, c); };
        auto flag = [&](std::string_view c) -> uint8_t { return table.GetFieldValueBoolean(row, c) ? 1 : 0; };

        // The row name is the map's server id, the number by which GetManagerByServerId and
        // RegenMap find it.
        int32_t serverId = StrToIntTrim(row);
        std::string smpName = text("SmpName");
        auto maper = std::make_unique<TMaper>();
        // The grid file name comes from a table cell: it must stay inside the data folder.
        if (IsConfinedName(smpName)) {
            maper->LoadFromFile(".\\Smp\\" + smpName);
        } else {
            // The map is still built, around the grid as constructed, and the other cells of the
            // row are read as usual.
            ReportDataFault("Map " + row + ": grid file name refused: " + smpName);
        }
        const std::string title = text("MapTitle");
        // The title is the key of GetManagerByTitle, which compares it exactly, so the cell is
        // checked before the map takes it.
        CheckNameCell(table.FileName(), row, "MapTitle", title);
        auto m = std::make_unique<TManager>(serverId, title, std::move(maper));
        m->SmpName = smpName;
        m->MapName = text("MapName");
        m->ObjName = text("ObjName");
        m->RofName = text("RofName");
        m->TilName = text("TilName");
        m->SoundBase = text("SoundBase");
        m->SoundEffect = text("SoundEffect");
        m->boUseChemistDrug = flag("boUseChemistDrug");
        m->boUseDrug = flag("boUseDrug");
        m->boUsePowerItem = flag("boUsePowerItem");
        m->boUseGuildMagic = flag("boUseGuildMagic");
        m->boUseRiseMagic = flag("boUseRiseMagic");
        m->boUseWindMagic = flag("boUseWindMagic");
        m->boUsePowerLevel = flag("boUsePowerLevel");
        m->boUseEtcMagic = flag("boUseEtcMagic");
        m->boItemDrop = flag("boItemDrop");
        m->boGetExp = flag("boGetExp");
        m->boBigSay = flag("boBigSay");
        m->boMakeGuild = flag("boMakeGuild");
        m->boPosDie = flag("boPosDie");
        m->boHit = flag("boHit");
        m->boWeather = flag("boWeather");
        m->boPrison = flag("boPrison");
        m->boChangeLife = flag("boChangeLife");
        m->ChangeDelay = num("ChangeDelay");
        m->ChangeSize = num("ChangeSize");
        m->Attribute = num("Attribute");
        m->boDark = flag("boDark");
        m->boRain = flag("boRain");
        m->ChangePercentage = num("ChangePercentage");
        m->boPick = flag("boPick");
        m->boNotDeal = flag("boNotDeal");
        m->EffectInterval = num("EffectInterval");
        m->RegenInterval = num("RegenInterval");
        m->TargetServerID = num("TargetServerID");
        // Coordinates are held in 16 bits. DoRegen reads a 0 in either of them as "no target" for
        // the map's own users.
        m->TargetX = uint16_t(num("TargetX"));
        m->TargetY = uint16_t(num("TargetY"));
        m->LoginServerID = num("LoginServerID");
        m->LoginX = int16_t(num("LoginX"));
        m->LoginY = int16_t(num("LoginY"));
        m->boSetGroupKey = flag("boSetGroupKey");
        m->GroupKey = num("GroupKey");
        m->boPK = flag("boPK");
        m->boEvent = flag("boEvent");
        m->EventAge = num("EventAge");
        m->EventID = num("EventID");
        SplitNumbers(text("EventX"), m->EventX, 2);
        SplitNumbers(text("EventY"), m->EventY, 2);
        // "101:102" fills the first two entries and leaves eight at 0. DoRegen looks at the first
        // entry to tell whether there are sub maps and skips the zeros after it.
        SplitNumbers(text("SubMap"), m->SubMap, 10);
        m->MotherMap = num("MotherMap");
        m->boNotAllowPK = flag("boNotAllowPK");
        m->boShop = flag("boShop");
        // Turns the interval into hours, minutes and seconds once: 720000 ticks give 2:00:00.
        TManager::SplitTime(m->RegenInterval, m->RegenHour, m->RegenMin, m->RegenSec);
        // The time left starts as the full interval, because Update does not write it during the
        // first second.
        TManager::SplitTime(m->RegenInterval, m->RemainHour, m->RemainMin, m->RemainSec);
        // The map joins the list before its objects load, so a lookup by id or title made during
        // the load already finds it. Ownership has moved, so `m` is empty from here and `map` is
        // used instead.
        TManager* map = Add(std::move(m));
        // Comes after the rules above are filled in, so that objects started here find the map's
        // settings in place.
        map->LoadLists();
        // Binds the timer script once the lists are loaded; its first call comes a minute or more
        // after the map was constructed.
        map->SetScript(num("Script"));
        // This flag and the next are set last and still read 0 while the lists load and the script
        // is bound. Code run from there must not rely on them.
        map->boShowMiniMap = flag("boShowMiniMap");
        map->boNotUseHideItem = flag("boNotUseHideItem");
    }
}
