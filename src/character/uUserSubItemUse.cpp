// What the player does with an inventory item: drags out of the item window, the double-click
// use and the info box.
//
// Every move here checks that the receiving side takes the item before anything leaves the
// inventory, and a removal that follows is one that cannot be refused any more (the slot was
// just seen holding the piece, unlocked), so nothing is made or lost on the way.
#include "character/uItemLog.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svDescription.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svJob.h"
#include "gamedata/svMagic.h"
#include "gamedata/svQuest.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "world/uManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace {

enum : uint8_t {
    kKindDye = 1,
    kKindBook = 2,
    kKindWear = 6,
    kKindPartyItem = 10,
    kKindDrug = 13,
    kKindTravel = 18,
    kKindHiding = 19,
    kKindNotExchanged = 20,
    kKindPouch = 21,
    kKindSeeing = 23,
    kKindWearB = 24,
    kKindWearC = 27,
    kKindWearD = 29,
    kKindHelp = kHelpItemKind,
    kKindQuestSummary = 37,
};
constexpr uint8_t kRefusalStyle = 2;
// A drop on the map view reaches cells closer than this.
constexpr int32_t kDropRange = 4;
constexpr int32_t kChemistDrug = 6;
constexpr int32_t kMaxPouches = TItemLog::kMaxPages;
constexpr int32_t kRiseVirtueLevel = 6000;
constexpr int32_t kRiseMaxEnergy = 8000;
constexpr uint8_t kDeadState = 3;

bool IsWearKind(uint8_t kind) {
    return kind == kKindWear || kind == kKindWearB || kind == kKindWearC || kind == kKindWearD;
}

// A sender the world never saw, standing at the player's cell: a drop stamp names it with "@".
TBasicData MadeUpSender(const TBasicData& at, std::string_view name) {
    TBasicData s{};
    s.Race = RACE_NPC;
    s.X = at.X;
    s.Y = at.Y;
    SetFixedText(s.Name, name);
    return s;
}

// The word a drop given to an object other than a player is stamped with, by item kind.
std::string_view GiftWord(uint8_t kind) {
    if (kind == kKindDye) return K("염색아이템");
    if (kind == kKindPartyItem) return K("문파포졸");
    return K("소모아이템");
}

// The player an inventory belongs to, or null for a work copy or an object that is no player.
TUser* PlayerOf(TUserObject& owner, bool workCopy) { return workCopy ? nullptr : dynamic_cast<TUser*>(&owner); }

void Refuse(TSendClass& sender, std::string_view text) { sender.SendChatMessage(TranslateText(text), kRefusalStyle); }

// The piece an object took leaves its slot. The object's handler may have run a script that
// changed the slot meanwhile; then nothing else is taken and the operator hears of it.
void TakeGivenPiece(THaveItemClass& items, int32_t slot, const TItemData& given, const TItemData& moved) {
    if (items.MatchesOffer(slot, given) && items.DeleteItem(slot, 1, moved)) return;
    WriteLogInfo(fmt::format("FM_ADDITEM taken but slot {} of {} no longer holds {}", slot, items.OwnerName(),
                             given.Name.Str()));
}

}  // namespace

// ---- drags

void THaveItemClass::DragItemToItem(const TDragData& drag) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user || !user->ShowWindowClass->CheckWindow(WK_NONE)) return;
    SwapSlots(drag.SourceSlot, drag.TargetSlot);
}

void THaveItemClass::DragItemToWear(const TDragData& drag) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user || !user->ShowWindowClass->CheckWindow(WK_NONE)) return;
    TItemData item;
    if (!ViewItem(drag.SourceSlot, item)) return;
    if (item.boPower && user->Manager && !user->Manager->boUsePowerItem) {
        Refuse(sender_, K("능력치 아이템을 사용할 수 없는 지역입니다"));
        return;
    }
    TItemData piece = item;
    piece.Count = 1;
    const bool done =
        item.Kind == kKindDye ? user->WearItem->DyeItem(drag.TargetSlot, piece) : user->WearItem->PutOn(piece, true);
    if (done) DeleteItem(drag.SourceSlot, 1, TItemData{});
}

void THaveItemClass::DragItemToExchange(const TDragData& drag) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user) return;
    TShowWindowClass& window = *user->ShowWindowClass;
    if (window.GetWindowKind() != WK_EXCHANGE) return;
    TItemData item;
    if (!ViewItem(drag.SourceSlot, item)) return;
    if (item.Kind == kKindNotExchanged || item.boNotExchange) {
        Refuse(sender_, K("교환할 수 없는 아이템입니다"));
        return;
    }
    if (window.AddExchangeItem(item)) window.AskCount(CR_EXCHANGEADD, drag, item);
}

void THaveItemClass::DragItemToJob(const TDragData& drag) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user) return;
    TItemData item;
    if (!ViewItem(drag.SourceSlot, item)) return;
    if (item.boNotSkill) {
        Refuse(sender_, K("넣을 수 없는 아이템입니다"));
        return;
    }
    TShowWindowClass& window = *user->ShowWindowClass;
    const THaveJobClass& job = *user->HaveJob;
    // A single piece moves at once; the count answer does the move and the refreshes after it.
    if (drag.TargetSlot < THaveJobClass::kMaterialSlots) {
        if (item.Upgrade != 0) Refuse(sender_, K("가공된 아이템입니다"));
        if (job.FindMaterialSlot(item) < 0) Refuse(sender_, K("더 이상 추가할 수 없습니다"));
        else if (item.Count == 1) window.AnswerOnePiece(CR_JOBIN, drag.SourceSlot, drag.TargetSlot);
        else window.AskCount(CR_JOBIN, drag, item);
        return;
    }
    if (drag.TargetSlot == THaveJobClass::kProductSlot) {
        if (item.MaxUpgrade == 0) Refuse(sender_, K("넣을 수 없는 아이템입니다"));
        else if (job.IsProductSlotEmpty()) window.AnswerOnePiece(CR_JOBIN, drag.SourceSlot, drag.TargetSlot);
        else Refuse(sender_, K("넣을 수 없습니다"));
    }
}

void THaveItemClass::DragItemToMarket(const TDragData&) {
    // The personal market is switched off.
}

void THaveItemClass::DragItemToItemLog(const TDragData& drag) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user) return;
    TShowWindowClass& window = *user->ShowWindowClass;
    if (window.GetWindowKind() != WK_ITEMLOG) {
        window.ReportBadUser(TBadUserTag::FromItemWindowToItemLog);
        return;
    }
    THaveItemClass* copy = window.WorkCopy("PutOnItemLogProcess");
    if (!copy) return;
    TItemData item;
    if (!copy->ViewItem(drag.SourceSlot, item)) return;
    if (item.boNotSSamzie) {
        Refuse(sender_, K("쌈지에 넣을 수 없는 아이템입니다."));
        return;
    }
    if (!window.ItemLogEntryTakes(drag.TargetSlot, item)) return;
    if (item.Count == 1) window.AnswerOnePiece(CR_ITEMLOGIN, drag.SourceSlot, drag.TargetSlot);
    else window.AskCount(CR_ITEMLOGIN, drag, item);
}

void THaveItemClass::DragItemToOther(const TDragData& drag) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user) return;
    TShowWindowClass& window = *user->ShowWindowClass;
    if (!window.CheckWindow(WK_NONE)) return;
    TItemData item;
    if (!ViewItem(drag.SourceSlot, item)) return;
    if (item.Kind == kKindNotExchanged) {
        Refuse(sender_, K("교환할 수 없는 아이템입니다"));
        return;
    }
    TBasicData& self = user->BasicData;
    const auto outOfReach = [&](int32_t x, int32_t y) {
        if (GetDistance(self.X, self.Y, x, y) < kDropRange) return false;
        Refuse(sender_, K("거리가 멉니다."));
        return true;
    };
    if (outOfReach(drag.TargetX, drag.TargetY)) return;
    self.NextX = drag.TargetX;
    self.NextY = drag.TargetY;

    if (drag.TargetId == 0) {
        if (item.boNotDrop) Refuse(sender_, K("땅에 놓을 수 없는 아이템입니다"));
        else window.AskCount(CR_DROP, drag, item);
        return;
    }
    if (drag.TargetId == self.Id) return;
    if (user->Manager && user->Manager->boPrison) {
        Refuse(sender_, K("유배지에서는 교환할 수 없습니다"));
        return;
    }
    TSubData address;
    user->SendLocalMessage(drag.TargetId, FM_GIVEMEADDR, address, self);
    TBasicObject* target = address.AddrObject;
    if (!target) return;
    // The cell is the client's word; the reach counts to where the object really stands.
    if (outOfReach(target->BasicData.X, target->BasicData.Y)) return;

    TItemData piece = item;
    piece.Count = 1;
    SetItemDropInfo(piece, user->ServerId, self, "");
    if (target->BasicData.Race == RACE_USER) {
        TUser* other = dynamic_cast<TUser*>(target);
        if (!other) return;
        if (other->BasicData.State == kDeadState) {
            const std::string_view rope = GameIni().ROPE;
            if (rope.empty() || item.Name.View() != rope) return;
            TSubData gift;
            gift.ItemData = piece;
            if (user->Phone && user->Phone->SendMessage(drag.TargetId, FM_ADDITEM, gift, self) == 0)
                TakeGivenPiece(*this, drag.SourceSlot, piece, TItemData{});
            return;
        }
        if (item.boNotExchange) {
            Refuse(sender_, K("교환할 수 없는 아이템입니다"));
            return;
        }
        TShowWindowClass& theirs = *other->ShowWindowClass;
        if (theirs.GetWindowKind() != WK_NONE || !other->boAllowExchange) {
            sender_.SendChatMessage(other->Name + TranslateText(K("님은 교환할 수 없는 상태입니다")), kRefusalStyle);
            return;
        }
        if (theirs.ExchangeData().PartnerId != 0) {
            Refuse(sender_, K("이미 다른분과 교환중입니다"));
            return;
        }
        // Both windows open, and the item is offered as if dragged into the own one.
        if (window.StartExchange(drag.TargetId)) DragItemToExchange(drag);
        return;
    }

    TSubData gift;
    gift.ItemData = piece;
    if (!user->Phone || user->Phone->SendMessage(drag.TargetId, FM_ADDITEM, gift, self) != 0) return;
    TItemData moved = piece;
    SetItemDropInfo(moved, user->ServerId, MadeUpSender(self, GiftWord(item.Kind)), "");
    TakeGivenPiece(*this, drag.SourceSlot, piece, moved);
}

// ---- the double click

bool THaveItemClass::WearFromSlot(int32_t slot, TWearItemClass& wear, bool weaponCheck, const TItemData& moved) {
    TItemData one;
    if (!ViewItem(slot, one)) return false;
    one.Count = 1;
    // The piece taken off needs its place before anything moves: a slot of one piece becomes
    // free, but a matching stack elsewhere still claims the piece first.
    TItemData worn;
    if (wear.ViewItem(one.WearPos, worn)) {
        worn.Count = 1;
        if (FindRoomAfterTaking(worn, slot, 1) < 0) return false;
    }
    TItemData takenOff;
    if (!wear.PutOnSwap(one, takenOff, weaponCheck)) return false;
    TItemData back;
    if (!DeleteItem(slot, 1, TItemData{})) {
        if (takenOff.Name.Empty()) wear.TakeOff(one.WearPos, false);
        else wear.PutOnSwap(takenOff, back, false);
        return false;
    }
    if (!takenOff.Name.Empty() && !(slots_[size_t(slot)].Empty() ? AddItemAt(slot, takenOff) : AddItem(takenOff))) {
        // Checked above; should the inventory refuse all the same, the state before returns.
        WriteLogInfo(fmt::format("WearFromSlot: {} found no room for {}", ownerName_, takenOff.Name.Str()));
        ReturnPiece(slot, one);
        wear.PutOnSwap(takenOff, back, false);
        return false;
    }
    ReportLeaving(moved);
    return true;
}

void THaveItemClass::UseItem(int32_t slot) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user) return;
    TItemData item;
    if (!ViewItem(slot, item)) return;
    item.Count = 1;
    TShowWindowClass& window = *user->ShowWindowClass;
    if (item.Kind != kKindHelp && !window.CheckWindow(WK_NONE)) return;
    TManager* map = user->Manager;
    const auto used = [&]() { DeleteItem(slot, 1, TItemData{}); };

    switch (item.Kind) {
    case kKindBook: {
        TMagicData magic;
        if (!MagicClass->GetMagicData(item.Name.View(), magic, 0)) return;
        bool learned = false;
        switch (magic.MagicClass) {
        case 0: learned = user->HaveMagic->AddMagic(magic); break;
        case 2: learned = user->HaveMagic->AddPalmMagic(magic); break;
        case 1:
            if (user->Attrib->GetVirtueLevel() <= kRiseVirtueLevel || user->Attrib->GetMaxEnergy() <= kRiseMaxEnergy ||
                !user->HaveMagic->HasMasteredLearnedMagic(magic.MagicType, magic.MagicRelation)) {
                Refuse(sender_, K("무공배울 조건이 부족하여 실패했습니다."));
                return;
            }
            learned = user->HaveMagic->AddRiseMagic(magic);
            break;
        default: return;
        }
        if (!learned) {
            Refuse(sender_, K("무공배우기에 실패했습니다."));
            return;
        }
        used();
        return;
    }
    case kKindWear:
    case kKindWearB:
    case kKindWearC:
    case kKindWearD: {
        if (item.boPower && map && !map->boUsePowerItem) {
            Refuse(sender_, K("능력치 아이템을 사용할 수 없는 지역입니다"));
            return;
        }
        WearFromSlot(slot, *user->WearItem, true, TItemData{});
        return;
    }
    case kKindDrug: {
        if (!map || !map->boUseDrug) {
            Refuse(sender_, K("시약을 복용할수 없는 지역입니다"));
            return;
        }
        if (!map->boUseChemistDrug && item.SpecialKind == kChemistDrug) {
            Refuse(sender_, K("그 약은 복용할 수 없습니다"));
            return;
        }
        if (!attrib_->AddPotion(item.Name.View())) {
            sender_.SendEventText(TranslateText(K("더이상 복용할수 없습니다.")));
            return;
        }
        if (item.SoundEvent.SoundNumber != 0) {
            TSubData sound;
            sound.SetText(std::to_string(item.SoundEvent.SoundNumber) + ".wav");
            user->SendLocalMessage(0, FM_SOUND, sound, user->BasicData);
        }
        TItemData moved = item;
        SetItemDropInfo(moved, user->ServerId, MadeUpSender(user->BasicData, K("사용")), "");
        DeleteItem(slot, 1, moved);
        sender_.SendEventText(TranslateFormat(K("%s을 복용했습니다."), {item.Name.View()}));
        return;
    }
    case kKindTravel:
        if (item.ServerId != user->ServerId) {
            user->ServerId = item.ServerId;
            user->boMoveMap = 1;
        }
        user->SetMoveTarget(item.X, item.Y);
        used();
        Refuse(sender_, K("아이템을 사용했습니다."));
        return;
    case kKindHiding:
        if (map && map->boNotUseHideItem) {
            Refuse(sender_, K("사용할 수 없는 지역입니다"));
            return;
        }
        if (user->DelayedAction != -1) {
            Refuse(sender_, K("지금은 사용할 수 없습니다"));
            return;
        }
        user->DelayedAction = kKindHiding;
        user->DelayedActionTick = CurTick();
        user->DelayedActionDelay = GameIni().HIDEPAPER_DELAY * 100;
        user->WearItem->SetFeatureFlagA(1);
        user->SendChangeFeature();
        used();
        Refuse(sender_, K("아이템을 사용했습니다."));
        return;
    case kKindSeeing:
        if (user->DelayedAction != -1) {
            Refuse(sender_, K("지금은 사용할 수 없습니다"));
            return;
        }
        user->DelayedAction = kKindSeeing;
        user->DelayedActionTick = CurTick();
        user->DelayedActionDelay = GameIni().SHOWPAPER_DELAY * 100;
        for (TBasicObject* o : user->ViewObjects()) {
            if (o->BasicData.Hidden != 1) continue;
            TBasicData shown = o->BasicData;
            TSubData sub;
            user->FieldProc(user->BasicData.Id, FM_CHANGEFEATURE, shown, sub);
        }
        used();
        Refuse(sender_, K("아이템을 사용했습니다."));
        return;
    case kKindPouch: {
        // The count is read first: a player at the limit never reaches the storage file.
        const int32_t pages = ItemLog->GetStorageCount(ownerName_);
        if (pages >= kMaxPouches) {
            sender_.SendChatMessage(TranslateFormat(K("%s님은 쌈지를 더 이상 만들 수 없습니다"), {ownerName_}),
                                    kRefusalStyle);
            return;
        }
        // The page is made before the pouch leaves: a page cannot be given back, and the pouch
        // was just seen in its slot, so its piece can still be taken.
        if (!ItemLog->AllocStorage(ownerName_)) {
            Refuse(sender_, K("시스템의 안정을 위해서 쌈지를 더 이상 만들 수 없습니다"));
            return;
        }
        used();
        Refuse(sender_, K("아이템을 사용했습니다"));
        sender_.SendChatMessage(
            TranslateFormat(K("%s님의 쌈지는 모두 %d개입니다"), {ownerName_, ItemLog->GetStorageCount(ownerName_)}),
            kRefusalStyle);
        return;
    }
    case kKindHelp: {
        // The page of the player's job kind. The window's own opening rule answers a player who
        // has another window open.
        const std::string text =
            HelpFiles->GetHelpText(ItemHelpFileName(item.Name.View(), user->HaveJob->GetJobKind()));
        if (!text.empty()) window.ShowHelpWindow("", text);
        return;
    }
    case kKindQuestSummary: {
        const std::string text = QuestSummaryClass->GetQuestText(user->GetCurrentQuest());
        if (!text.empty() && window.GetWindowKind() == WK_NONE) window.ShowHelpWindow("", text);
        return;
    }
    default: return;
    }
}

// ---- the info box

void THaveItemClass::SendItemInfo(int32_t slot) {
    TUser* user = PlayerOf(owner_, IsWorkCopy());
    if (!user) return;
    TItemData item;
    if (!ViewItem(slot, item)) return;
    JobClass->ApplyUpgradeBonus(item);
    const std::string tip = GetItemToolTip(item, user->GetEarnedPowerGrade());
    std::string title = item.ViewName.Str();
    if (IsWearKind(item.Kind) && item.Upgrade != 0)
        title = TranslateFormat(K("%s %d단"), {item.ViewName.View(), item.Upgrade});
    sender_.SendInfoBox(title, uint8_t(item.Grade), uint16_t(item.Shape), item.Color, item.Kind == 28 ? 0 : item.Price,
                        tip);
}
