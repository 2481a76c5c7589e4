#pragma once
// The registry of "one in N" chances. Each (item name, owner name) pair gets exactly one
// success in every run of N consecutive checks, at a random place in the run.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TRandomData {
    std::string ItemName;
    std::string ObjectName;
    int32_t HitPosition = 0;  // place of the one success in the current run, 0..Range-1
    int32_t DrawCount = 0;    // checks already made in the current run
    int32_t Range = 1;        // N of "one in N"
};

class TRandomClass {
public:
    TRandomClass() = default;
    ~TRandomClass() { Clear(); }
    TRandomClass(const TRandomClass&) = delete;
    TRandomClass& operator=(const TRandomClass&) = delete;

    // Registers a pair. A pair that is already registered keeps its first registration and
    // its run; registering it again (map regeneration reads its rows again) adds nothing.
    void AddChance(std::string_view itemName, std::string_view objectName, int32_t chance);
    // One attempt; true means the item is produced this time. An unregistered pair is
    // logged and always succeeds.
    bool CheckChance(std::string_view itemName, std::string_view objectName);
    void Clear();

    int32_t Count() const { return int32_t(entries_.size()); }
    const TRandomData* Find(std::string_view itemName, std::string_view objectName) const;

private:
    static std::string Key(std::string_view itemName, std::string_view objectName);

    std::vector<std::unique_ptr<TRandomData>> entries_;  // registration order
    std::unordered_map<std::string, TRandomData*> index_;
};
