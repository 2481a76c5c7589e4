/*
 * Counts the items players drop on an owner object, pays out a reward when enough pieces came, and
 * makes the owner speak on a timer. A setting text becomes rules and speech lines, or finished
 * settings are handed in. DropItem takes a piece from the giver before counting it and passes the
 * reward through GiveOrDropAtPlayer, which falls back on DropItemAtCell. Update walks the speech
 * lines with one index and one tick mark. The running counts live inside the rules, so they last
 * as long as the event object.
 */
#include "world/DragDropEvent.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "world/BasicObj.h"
#include "world/ItemObj.h"

#include <algorithm>

namespace {

// None holds before the first header and after an unknown one; lines read in that state are
// skipped.
enum class TSection { None, DragDrop, SelfSpeech };

std::string Upper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && uint8_t(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && uint8_t(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

// "name:count": the name cut to its width, the count strict.
void ReadNameCount(std::string_view value, std::string& name, int32_t& count) {
    auto [n, c] = SplitAtChar(value, ':');
    name = std::string(CutCp949(n, TDragDropSettings::kMaxItemName));
    count = CheckedStrToInt(c);
}

void ReadDragDropKey(TDragDropSettings& s, std::string_view key, std::string_view value) {
    if (key == "ITEM") {
        TDragDropRule rule;
        ReadNameCount(value, rule.ItemName, rule.Needed);
        s.Rules.push_back(std::move(rule));
        return;
    }
    // Reward keys belong to the rule read last; before the first one they mean nothing.
    if (s.Rules.empty()) return;
    TDragDropRule& rule = s.Rules.back();
    if (key == "GIVEITEM") {
        TDragDropReward reward;
        ReadNameCount(value, reward.ItemName, reward.Count);
        rule.Rewards.push_back(std::move(reward));
    } else if (key == "SAY") {
        // The line joins the reward read last, so a SAY standing before the rule's first GIVEITEM
        // is dropped.
        if (!rule.Rewards.empty()) rule.Rewards.back().SayLines.emplace_back(value);
    } else if (key == "RANDOM") {
        rule.Random = SameTextNoCase(TrimBlanks(value), "TRUE") ? 1 : 0;
    }
}

void ReadSpeechKey(TDragDropSettings& s, std::string_view key, std::string_view value) {
    if (key == "SAY") s.SpeechLines.emplace_back(value);
    else if (key == "INTERVAL") s.Interval = CheckedStrToInt(value);
    else if (key == "LOOPINTERVAL") s.LoopInterval = CheckedStrToInt(value);
}

}  // namespace

// Cuts one line at a time off the front of the text and drops a trailing '\r', so both line
// endings work. Section headers must match exactly, while keys are compared in upper case.
TDragDropSettings ParseDragDropSettings(std::string_view text, std::string_view fileName) {
    TDragDropSettings s;
    TSection section = TSection::None;
    while (!text.empty()) {
        auto [raw, rest] = SplitAtChar(text, '\n');
        text = rest;
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() == '@') {
            if (line == "@END") break;
            section = line == "@DRAGDROPEVENT" ? TSection::DragDrop
                      : line == "@SELFSPEECH"  ? TSection::SelfSpeech
                                               : TSection::None;
            continue;
        }
        if (section == TSection::None) continue;
        // The split is at the first '=', so later ones stay in the value: "SAY=a=b" gives "a=b".
        // The key is not trimmed, so a blank before the '=' keeps it from matching.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = Upper(line.substr(0, eq));
        const std::string_view value = line.substr(eq + 1);
        if (section == TSection::DragDrop) ReadDragDropKey(s, key, value);
        else ReadSpeechKey(s, key, value);
    }
    // An interval of 0 would have the object speak on every tick to everyone around it.
    const int32_t interval = s.Interval, loop = s.LoopInterval;
    if (s.Interval < 1) s.Interval = TDragDropSettings::kDefaultInterval;
    if (s.LoopInterval < 0) s.LoopInterval = 0;
    if (interval != s.Interval || loop != s.LoopInterval)
        ReportDataFault(std::string(fileName) + ": INTERVAL " + std::to_string(interval) + " and LOOPINTERVAL " +
                        std::to_string(loop) + " read as " + std::to_string(s.Interval) + " and " +
                        std::to_string(s.LoopInterval));
    return s;
}

std::string DragDropFileName(std::string_view objectName) {
    // The name comes from a table cell and must name a file inside the setting folder.
    if (objectName.empty() || objectName.find_first_of("/\\:") != std::string_view::npos ||
        objectName.find("..") != std::string_view::npos)
        return {};
    std::string name = ".\\NpcSetting\\" + std::string(objectName) + ".TXT";
    return IsConfinedName(name) ? name : std::string();
}

bool DropItemAtCell(TBasicObject& dropper, const TItemData& item, uint16_t x, uint16_t y) {
    if (!dropper.Phone) return false;
    // FM_ADDITEM gets its target cell through the sender's NextX and NextY, so both are lent to
    // the message and put back whether or not the item was placed. A dynamic object keeps its
    // frame numbers in these fields and would show other frames if the cell stayed there.
    const uint16_t nx = dropper.BasicData.NextX, ny = dropper.BasicData.NextY;
    dropper.BasicData.NextX = x;
    dropper.BasicData.NextY = y;
    TSubData drop;
    drop.ItemData = item;
    drop.ServerId = dropper.ServerId;
    const bool placed = dropper.Phone->SendMessage(1, FM_ADDITEM, drop, dropper.BasicData) == 0;
    dropper.BasicData.NextX = nx;
    dropper.BasicData.NextY = ny;
    return placed;
}

void GiveOrDropAtPlayer(TBasicObject& giver, TBasicObject& player, const TItemData& item) {
    TSubData gift;
    gift.ItemData = item;
    gift.ServerId = giver.ServerId;
    if (giver.SendLocalMessage(player.BasicData.Id, FM_ADDITEM, gift, giver.BasicData) == 0) return;
    DropItemAtCell(giver, item, player.BasicData.X, player.BasicData.Y);
}

namespace {
// The first line is due at creation, whatever the tick.
uint32_t SpeechStart(const TDragDropSettings& settings) { return CurTick() - uint32_t(settings.Interval); }
}  // namespace

TDragDropEvent::TDragDropEvent(TBasicObject* owner, std::string_view objectName) : owner_(owner) {
    // Gives the early return below a valid mark from the default interval; the mark is worked out
    // again once the file's INTERVAL is known.
    lastSpeech_ = SpeechStart(settings_);
    const std::string name(objectName);
    const std::string file = DragDropFileName(name);
    if (file.empty()) {
        if (!name.empty()) ReportDataFault("NpcSetting file name refused: " + name);
        return;
    }
    std::string bytes;
    if (ReadWholeFile(ResolvePath(file), bytes)) settings_ = ParseDragDropSettings(bytes, file);
    lastSpeech_ = SpeechStart(settings_);
}

// The mark is computed from the member settings_, not from the parameter, which has been moved
// from by then. This relies on settings_ being declared before lastSpeech_ in the class.
TDragDropEvent::TDragDropEvent(TBasicObject* owner, TDragDropSettings settings)
    : owner_(owner), settings_(std::move(settings)), lastSpeech_(SpeechStart(settings_)) {}

// Uses the first rule whose name matches exactly. The result and `taken` are separate answers: a
// false result with `taken` set means the piece is gone, but the owner should still go on with its
// own item handling.
bool TDragDropEvent::DropItem(std::string_view itemName, TBasicData& giver, bool& taken) {
    taken = false;
    if (!owner_ || giver.Race != RACE_USER) return false;
    TDragDropRule* rule = nullptr;
    for (TDragDropRule& r : settings_.Rules)
        if (r.ItemName == itemName) {
            rule = &r;
            break;
        }
    if (!rule) return false;
    TBasicObject* player = owner_->GetViewObjectById(giver.Id);
    if (!player) return false;
    // The piece counts only once it has left the giver.
    TSubData take;
    if (!ItemClass->GetItemData(itemName, take.ItemData)) return false;
    // One piece is taken per call, however many the giver dropped.
    take.ItemData.Count = 1;
    if (owner_->SendLocalMessage(giver.Id, FM_DELITEM, take, owner_->BasicData) != 0) return false;
    taken = true;
    ++rule->Given;
    TSubData heal;
    heal.HitData.HitBase = 1000;
    // The heal goes to the owner as an ordinary message, so the owner's own handling limits it; a
    // dynamic object fills up to its full life at most.
    owner_->SendLocalMessage(owner_->BasicData.Id, FM_HEAL, heal, owner_->BasicData);
    // With Needed 3, the first two drops stop here at Given 1 and 2; the third sets Given back to
    // 0 and goes on to the reward.
    if (rule->Given < rule->Needed) return true;
    rule->Given = 0;
    // A rule without rewards leaves the completing drop to the owner, with `taken` still true.
    if (rule->Rewards.empty()) return false;
    const TDragDropReward& reward = rule->Rewards[size_t(RandomInt(int32_t(rule->Rewards.size())))];
    TItemData item;
    // A reward the item table does not know is skipped; the drop still counted.
    if (ItemClass->GetItemData(reward.ItemName, item)) {
        item.Count = std::max(reward.Count, 1);
        SetItemDropInfo(item, owner_->ServerId, owner_->BasicData, "");
        GiveOrDropAtPlayer(*owner_, *player, item);
    }
    for (const std::string& line : reward.SayLines) owner_->Say(line);
    return true;
}

void TDragDropEvent::Update(uint32_t curTick) {
    if (!owner_ || settings_.SpeechLines.empty()) return;
    // A signed difference: the pause after the last line puts the mark ahead of the clock.
    if (int32_t(TickElapsed(curTick, lastSpeech_)) < settings_.Interval) return;
    lastSpeech_ = curTick;
    // After the last line the index stays at the line count through the pause, and goes back to 0
    // just before the next line is said.
    if (speechIndex_ >= int32_t(settings_.SpeechLines.size())) speechIndex_ = 0;
    owner_->Say(settings_.SpeechLines[size_t(speechIndex_)]);
    ++speechIndex_;
    // With an interval of 300 and a loop interval of 500 the mark lies 500 ticks ahead, so the
    // first line comes again 800 ticks after the last one.
    if (speechIndex_ >= int32_t(settings_.SpeechLines.size())) lastSpeech_ += uint32_t(settings_.LoopInterval);
}
