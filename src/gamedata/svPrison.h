#pragma once
// The prison registry: who is exiled, for how long, how much is served, under which term code
// and why. Game masters change it with texts and get a refusal text back (empty when done);
// the player object counts served minutes and asks it at login. It lives in "Prison.SDB" in
// the working directory: read once at creation, written every kSaveInterval ticks from the
// main loop and once more when freed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TPrisonData {
    std::string UserName;
    int32_t PrisonTime = 0;   // the term in minutes
    int32_t ElaspedTime = 0;  // minutes served
    std::string PrisonType;   // the code the term was last set from; "C" for a term in minutes
    std::string Reason;

    bool operator==(const TPrisonData&) const = default;
};

class TPrisonClass {
public:
    static constexpr uint32_t kSaveInterval = 30000;
    static constexpr const char* kDefaultFile = "Prison.SDB";
    // The file's columns, the row name's first: a missing file is created with them, and a
    // header lacking one gets it.
    static const std::vector<std::string_view>& Columns();

    // Loads the file when it exists; the first periodic save comes kSaveInterval ticks on.
    explicit TPrisonClass(std::string fileName = kDefaultFile);
    // Saves (nothing is written while the data is only checked).
    ~TPrisonClass();
    TPrisonClass(const TPrisonClass&) = delete;
    TPrisonClass& operator=(const TPrisonClass&) = delete;

    // Minutes of a term code: a letter (any case) and a number; 0 for no valid code, and for
    // a term beyond a 32-bit count of minutes.
    static int64_t TermMinutes(std::string_view code);

    std::string AddPrisoner(std::string_view name, std::string_view code, std::string_view reason);
    std::string DelPrisoner(std::string_view name);
    std::string EditPrisoner(std::string_view name, std::string_view code, std::string_view reason);
    std::string AddPrisonTime(std::string_view name, std::string_view code, std::string_view reason);
    // The minutes are taken as they are, unchecked.
    std::string SetPrisonTime(std::string_view name, std::string_view minutes, std::string_view reason);

    const TPrisonData* FindPrisoner(std::string_view name) const;
    // "" for a name not held.
    std::string GetPrisonInfo(std::string_view name) const;
    // Adds served minutes; the remaining minutes, or 0 when none remain (the entry is then
    // removed) or the name is not held.
    int32_t AddElapsedTime(std::string_view name, int32_t minutes);

    void Update(uint32_t curTick);
    // Writes every entry; false (entries kept, logged) when the file could not be written,
    // and always while the data is only checked or the file could not be read at start.
    bool SaveToFile();
    // The stop's save, before its last line: the registry is not written again when it is freed.
    bool SaveAtStop();

    int32_t Count() const { return int32_t(entries_.size()); }
    // Entries in insertion order.
    const TPrisonData* GetByIndex(int32_t index) const;
    const std::string& FileName() const { return fileName_; }

private:
    TPrisonData* Find(std::string_view name) const;
    // The entry of a name for the operations on held names; null with the refusal text.
    TPrisonData* Held(std::string_view name, std::string& refusal) const;
    // A new term from the code, or the code's minutes added to the term.
    std::string ChangeTerm(std::string_view name, std::string_view code, std::string_view reason, bool adding);
    void Remove(std::string_view name);
    void LoadFromFile();
    // The existing file's columns with those of the registry that it lacks.
    std::vector<std::string> HeaderColumns() const;

    std::string fileName_;
    uint32_t lastSaveTick_ = 0;
    bool savedAtStop_ = false;
    std::vector<std::unique_ptr<TPrisonData>> entries_;
    std::map<std::string, TPrisonData*, std::less<>> index_;
};

// The one instance (null until the game-data start-up creates it).
extern TPrisonClass* PrisonClass;
