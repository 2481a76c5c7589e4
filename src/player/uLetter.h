#pragma once
// The letters players leave each other: a store read from the letter file at start-up, from
// which each player takes its letters when it starts, written back at shutdown.
#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One letter. The fields' widths are those of the file's records: longer names and texts
// are cut (never split inside a double-byte character).
struct TLetterData {
    static constexpr size_t kNameSize = 18, kTextSize = 4095;
    // The date and the time of day; milliseconds are 0.
    LocalDateTime LetterDate;
    std::string SenderName;
    std::string ReceiverName;
    std::string SayString;
};

// The store's order: by receiver (byte order), then the earlier day first. The time of day
// is not compared.
int CompareLetters(const TLetterData& a, const TLetterData& b);

class TLetterManager {
public:
    // Stores the values and the file name and loads the file.
    TLetterManager(int16_t keepDays, int16_t maxLetters, std::string fileName);
    // Writes what is left into the file (unless switched off), then empties the store.
    ~TLetterManager();
    TLetterManager(const TLetterManager&) = delete;
    TLetterManager& operator=(const TLetterManager&) = delete;

    // A missing file gives an empty store. A line missing a field is skipped; a number that is
    // not a decimal one or does not fit 16 bits, or an impossible date or time, ends the reading
    // there and keeps the letters before it. The lines not read (skipped ones, and all from the
    // one that ended the reading) are kept as they are, empty ones dropped.
    void LoadFromFile(std::string_view fileName);
    void LoadFromBytes(std::string_view bytes);
    // Removes the temporary files a write cut short by a crash left beside the letter file.
    void RemoveLeftoverFiles() const;
    // Replaces the file whole, owner-only, the letters followed by the lines kept unread (a
    // store with neither deletes it): false when there was nothing to write or the write
    // failed, which keeps the old file and logs, and for a file that could not be read at
    // start, which is left as it is.
    bool SaveToFile(std::string_view fileName) const;
    std::string SaveToBytes() const;
    void Clear();
    // Moves the receiver's letters to the end of `target`, the latest day first; true when any
    // were moved, false for no target.
    bool TakeLetters(std::string_view receiverName, std::vector<TLetterData>* target);
    // Letters TakeLetters moved for one receiver go back, emptying `taken`: in the store's
    // order again, ahead of any of the receiver's letters the store holds now.
    void PutBackLetters(std::vector<TLetterData>& taken);

    // A data check writes nothing, the letter file included.
    void SetSaveOnDestroy(bool save) { saveOnDestroy_ = save; }
    size_t Count() const { return letters_.size(); }
    const std::vector<TLetterData>& Letters() const { return letters_; }

    const std::string FileName;
    // Kept as given; nothing reads them.
    const int16_t KeepDays;
    const int16_t MaxLetters;

private:
    void Sort();
    // The first of the receiver's letters, or where they would stand, in the sorted store.
    std::vector<TLetterData>::iterator ReceiverStart(std::string_view receiverName);

    std::vector<TLetterData> letters_;
    std::vector<std::string> unread_;
    bool boNeedSort_ = false;
    bool saveOnDestroy_ = true;
};

extern TLetterManager* LetterManager;
