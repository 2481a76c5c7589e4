/*
 * Holds the letters in one vector sorted by receiver and then by day, so that one receiver's
 * letters form a single run a binary search can find. The constructor loads the text file and the
 * destructor writes it back. Non-empty lines that cannot be turned into letters go as raw text
 * into a second list, which saving appends after the letters. Taking moves a run out to the caller
 * and putting back undoes that; both sort first if the store is marked unsorted.
 */
#include "player/uLetter.h"

#include "frame/SVLog.h"
#include "frame/uKeptFiles.h"
#include "frame/uTextLines.h"
#include "frame/uUtil.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <unistd.h>

TLetterManager* LetterManager = nullptr;

namespace {

// The column order is the one SaveToBytes writes and ReadLetterLine expects; the three must change
// together.
constexpr std::string_view kHeader = "YEAR,MONTH,DAY,HOUR,MIN,SEC,SENDER,RECEIVER,SAYSTRING";

// Skipped gives up one line and reading goes on; Ends stops the reading at that line.
enum class TLineResult { Letter, Skipped, Ends };

// A decimal integer that fits 16 bits; a value outside them is refused, never wrapped.
bool ReadNumber16(std::string_view text, int& value) {
    int32_t v = 0;
    if (!TryCheckedStrToInt(text, v) || v < 0 || v > 0xFFFF) return false;
    value = v;
    return true;
}

// Splits at the first eight commas and takes what remains as the text, so commas inside a letter
// survive: "2004,5,6,7,8,9,A,B,hi, you" gives the text "hi, you". An empty text is accepted.
TLineResult ReadLetterLine(std::string_view line, TLetterData& out) {
    std::array<std::string_view, 8> fields;
    std::string_view rest = line;
    for (auto& field : fields) {
        auto [head, tail] = SplitAtChar(rest, ',');
        field = head;
        rest = tail;
    }
    // Tested before the numbers, so a blank or short line costs one line; as a failed number it
    // would end the whole reading.
    for (const auto& field : fields)
        if (field.empty()) return TLineResult::Skipped;
    std::array<int, 6> n{};
    for (size_t i = 0; i < n.size(); ++i)
        if (!ReadNumber16(fields[i], n[i])) return TLineResult::Ends;
    // Only upper bounds are needed for the time, since ReadNumber16 has already refused negative
    // values.
    if (!IsValidDate(n[0], n[1], n[2]) || n[3] > 23 || n[4] > 59 || n[5] > 59) return TLineResult::Ends;
    out.LetterDate = LocalDateTime{n[0], n[1], n[2], n[3], n[4], n[5], 0};
    out.SenderName = std::string(CutCp949(fields[6], TLetterData::kNameSize));
    out.ReceiverName = std::string(CutCp949(fields[7], TLetterData::kNameSize));
    out.SayString = std::string(CutCp949(rest, TLetterData::kTextSize));
    return TLineResult::Letter;
}

// Letters of one day compare equal whatever their time, which leaves their order to the stable
// sort.
int CompareDays(const LocalDateTime& a, const LocalDateTime& b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

}  // namespace

// The names must compare here by the same byte order as in ReceiverStart, or its binary search
// would miss letters.
int CompareLetters(const TLetterData& a, const TLetterData& b) {
    const int byName = a.ReceiverName.compare(b.ReceiverName);
    if (byName != 0) return byName < 0 ? -1 : 1;
    return CompareDays(a.LetterDate, b.LetterDate);
}

TLetterManager::TLetterManager(int16_t keepDays, int16_t maxLetters, std::string fileName)
    : FileName(std::move(fileName)), KeepDays(keepDays), MaxLetters(maxLetters) {
    // Reads the member, because the parameter has been moved from by now.
    LoadFromFile(FileName);
}

TLetterManager::~TLetterManager() {
    if (saveOnDestroy_) SaveToFile(FileName);
    Clear();
}

void TLetterManager::Clear() {
    letters_.clear();
    unread_.clear();
    boNeedSort_ = false;
}

// For a resolved path "data/a.txt" this lists "data" and deletes the names that begin with
// "a.txt.tmp", whatever follows. A folder that cannot be listed ends it quietly.
void TLetterManager::RemoveLeftoverFiles() const {
    const std::string path = ResolvePath(FileName);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
    std::vector<std::string> names;
    if (ListDirectory(folder, names) != TFileState::Readable) return;
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string leftover = folder + "/" + name;
        if (::unlink(leftover.c_str()) == 0) WriteLogInfo("Removed " + leftover + ", left by a write cut short");
    }
}

void TLetterManager::LoadFromFile(std::string_view fileName) {
    // Cleared before the read, so a file that cannot be read leaves an empty store and not the
    // former letters.
    Clear();
    std::string bytes;
    if (!ReadStoreFile(fileName, bytes)) return;
    LoadFromBytes(bytes);
}

void TLetterManager::LoadFromBytes(std::string_view bytes) {
    Clear();
    size_t pos = 0, lineNumber = 0, skipped = 0, firstSkipped = 0;
    std::string_view line;
    while (NextTextLine(bytes, pos, line)) {
        if (++lineNumber == 1) continue;  // the header, whatever it holds
        TLetterData letter;
        const TLineResult result = ReadLetterLine(line, letter);
        if (result == TLineResult::Ends) {
            // The rest is kept as it stands and written back: a stop must not lose it.
            const size_t before = unread_.size();
            // The line that stopped the reading is already in `line`, so it is stored before the
            // next one is fetched. With two lines skipped earlier and three kept here, the report
            // says 3, since `before` is subtracted.
            do {
                if (!line.empty()) unread_.emplace_back(line);
            } while (NextTextLine(bytes, pos, line));
            ReportDataFault(FileName + " line " + std::to_string(lineNumber) +
                            ": not a letter's date and time; the lines from here on are not read (" +
                            std::to_string(unread_.size() - before) + " lines kept unread)");
            break;
        }
        if (result == TLineResult::Skipped) {
            if (skipped++ == 0) firstSkipped = lineNumber;
            if (!line.empty()) unread_.emplace_back(line);
            continue;
        }
        letters_.push_back(std::move(letter));
    }
    // One report covers all skipped lines, blank ones included, though blank ones are not kept.
    if (skipped > 0)
        ReportDataFault(FileName + ": " + std::to_string(skipped) +
                        " lines missing a field skipped and kept unread, the first at line " +
                        std::to_string(firstSkipped));
    Sort();
}

void TLetterManager::Sort() {
    // Stable: letters of one receiver and one day keep the file's order.
    std::stable_sort(letters_.begin(), letters_.end(),
                     [](const TLetterData& a, const TLetterData& b) { return CompareLetters(a, b) < 0; });
    boNeedSort_ = false;
}

// Needs a sorted store, so callers sort first when boNeedSort_ is set.
std::vector<TLetterData>::iterator TLetterManager::ReceiverStart(std::string_view receiverName) {
    return std::lower_bound(letters_.begin(), letters_.end(), receiverName,
                            [](const TLetterData& l, std::string_view n) { return l.ReceiverName < n; });
}

bool TLetterManager::TakeLetters(std::string_view receiverName, std::vector<TLetterData>* target) {
    if (!target) return false;
    if (boNeedSort_) Sort();
    const auto first = ReceiverStart(receiverName);
    auto last = first;
    while (last != letters_.end() && last->ReceiverName == receiverName) ++last;
    if (first == last) return false;
    // Walking the run backwards turns the store's earliest-first order round, same-day letters
    // included: days 1, 2, 3 arrive as 3, 2, 1.
    for (auto it = last; it != first;) target->push_back(std::move(*--it));
    letters_.erase(first, last);
    return true;
}

void TLetterManager::PutBackLetters(std::vector<TLetterData>& taken) {
    if (taken.empty()) return;
    if (boNeedSort_) Sort();
    // Taken from the latest to the earliest: reversed, they stand in the store's order.
    std::reverse(taken.begin(), taken.end());
    // Only the first letter's receiver is looked up, so all of `taken` must belong to one receiver
    // or the store's order breaks.
    const auto at = ReceiverStart(taken.front().ReceiverName);
    letters_.insert(at, std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    taken.clear();
}

std::string TLetterManager::SaveToBytes() const {
    std::string out(kHeader);
    out += "\r\n";
    for (const TLetterData& l : letters_) {
        const LocalDateTime& d = l.LetterDate;
        for (int n : {d.year, d.month, d.day, d.hour, d.minute, d.second}) out += std::to_string(n) + ',';
        out += l.SenderName + ',' + l.ReceiverName + ',' + l.SayString + "\r\n";
    }
    // These lines go last because one of them may end the next reading; ahead of the letters it
    // would cut them off.
    for (const std::string& line : unread_) out += line + "\r\n";
    return out;
}

// The check for an unread file has to come first: a failed load leaves the store empty, and an
// empty store deletes the file below.
bool TLetterManager::SaveToFile(std::string_view fileName) const {
    // A file that could not be read holds letters this store never had.
    if (IsUnreadKept(fileName)) return false;
    if (letters_.empty() && unread_.empty()) {
        // Every letter was taken: no file is left behind.
        const std::string path = ResolvePath(fileName);
        // A file that is already missing counts as removed. The method still answers false, as
        // nothing was written.
        const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
        if (!removed) WriteLogInfo("Cannot delete " + std::string(fileName) + ": " + std::strerror(errno));
        NoteStoreWrite(fileName, removed);
        return false;
    }
    // Letters are private, like the other files of players' texts.
    const bool written = WriteFileReplacing(fileName, SaveToBytes(), 0600);
    NoteStoreWrite(fileName, written);
    if (written) return true;
    WriteLogInfo("Cannot write " + std::string(fileName) + "; the old file is kept (" +
                 std::to_string(letters_.size()) + " letters not saved)");
    return false;
}
