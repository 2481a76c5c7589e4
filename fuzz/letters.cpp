// Arbitrary bytes as the letter file: loading, taking some receivers' letters and saving never
// crash; each take holds only that receiver's letters, latest day first; and what is saved
// loads back as the letters that were left; the file stays exactly when something is left.
#include "FuzzTemp.h"
#include "frame/SVLog.h"
#include "platform/Paths.h"
#include "player/uLetter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string& LetterFile() {
    static const std::string path = FuzzTempFolder("fuzz_letters") + "/UserLetter.TXT";
    return path;
}

bool Same(const TLetterData& a, const TLetterData& b) {
    const LocalDateTime &x = a.LetterDate, &y = b.LetterDate;
    return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour && x.minute == y.minute &&
           x.second == y.second && a.SenderName == b.SenderName && a.ReceiverName == b.ReceiverName &&
           a.SayString == b.SayString;
}

void CheckTake(TLetterManager& store, const std::string& name) {
    std::vector<TLetterData> taken;
    const size_t before = store.Count();
    const bool any = store.TakeLetters(name, &taken);
    if (any != !taken.empty() || store.Count() + taken.size() != before) std::abort();
    for (size_t i = 0; i < taken.size(); ++i) {
        if (taken[i].ReceiverName != name) std::abort();
        if (i > 0 && CompareLetters(taken[i - 1], taken[i]) < 0) std::abort();
    }
    for (const TLetterData& l : store.Letters())
        if (l.ReceiverName == name) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    SetLogFilesEnabled(false);
    ClearDataFaults();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!WriteFileReplacing(LetterFile(), bytes)) std::abort();
    std::vector<TLetterData> left;
    {
        TLetterManager store(7, 1000, LetterFile());
        store.SetSaveOnDestroy(false);
        for (size_t i = 1; i < store.Count(); ++i)
            if (CompareLetters(store.Letters()[i - 1], store.Letters()[i]) > 0) std::abort();
        // Every third letter's receiver, and a name that may be no receiver at all.
        std::vector<std::string> names;
        for (size_t i = 0; i < store.Count(); i += 3) names.push_back(store.Letters()[i].ReceiverName);
        names.push_back(std::string(bytes.substr(0, 8)));
        for (const std::string& name : names) CheckTake(store, name);
        left = store.Letters();
        // The file stays exactly when a letter or a line kept unread is left, and then holds
        // them: the text to save is more than its header line.
        const std::string text = store.SaveToBytes();
        const bool anything = text.size() > text.find('\n') + 1;
        if (store.SaveToFile(LetterFile()) != anything || FileExists(LetterFile()) != anything) std::abort();
        std::string saved;
        if (anything && (!ReadWholeFile(LetterFile(), saved) || saved != text)) std::abort();
    }
    TLetterManager again(7, 1000, LetterFile());
    again.SetSaveOnDestroy(false);
    if (again.Count() != left.size()) std::abort();
    for (size_t i = 0; i < left.size(); ++i)
        if (!Same(again.Letters()[i], left[i])) std::abort();
    ClearDataFaults();
    return 0;
}
