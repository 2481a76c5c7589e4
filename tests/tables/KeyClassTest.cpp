/*
 * Pins down how four sorted key lists place, refuse, find and drop entries. The string and integer
 * lists refuse a key already present, while the multi and Vyr lists keep equal keys side by side,
 * newest last. Inserts and deletes shift the positions behind them, so the index checks depend on
 * the calls made before them.
 */
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uKeyClass.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Item {
    std::string name;
};

// Gives the stored names by position, so a comparison shows the sort order; a null object becomes
// "(null)".
template <typename List>
std::vector<std::string> Order(const List& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Data(i) ? list.Data(i)->name : "(null)");
    return out;
}

}  // namespace

TEST(StringKeyClass, KeepsUniqueKeysInByteOrder) {
    testsupport::TempDir dir(true);
    Item items[] = {{"b"}, {"a"}, {"B"}, {"ab"}, {"\xB0\xA1"}, {""}, {" \t\r"}, {"a"}, {" a "}};
    // Empty and blank keys and the second "a" are refused, yet " a " is a key of its own because
    // its spaces are kept.
    const bool accepted[] = {true, true, true, true, true, false, false, false, true};
    TStringKeyClass<Item> list;
    for (size_t i = 0; i < std::size(items); ++i) EXPECT_EQ(list.Insert(items[i].name, &items[i]), accepted[i]) << i;
    EXPECT_EQ(Order(list), (std::vector<std::string>{" a ", "B", "a", "ab", "b", "\xB0\xA1"}));
    EXPECT_EQ(list.Select("a"), &items[1]);
    EXPECT_EQ(list.Select("A"), nullptr);
    EXPECT_EQ(list.IndexOf("ab"), 3);
    // A key already present gives -1, otherwise the slot it would take: "aa" falls between "a" at
    // 2 and "ab" at 3.
    EXPECT_EQ(list.FindInsertPos("ab"), -1);
    EXPECT_EQ(list.FindInsertPos("aa"), 3);
    EXPECT_EQ(list.FindInsertPos("\xFF"), 6);
    EXPECT_TRUE(list.Delete("ab"));
    EXPECT_FALSE(list.Delete("ab"));
    EXPECT_EQ(items[3].name, "ab");  // the object itself stays the caller's
    EXPECT_EQ(list.IndexOf("b"), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringKeyClass, LongKeyIsCutAndLoggedOnce) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    const std::string key70(70, 'k'), other70 = std::string(63, 'k') + "different";
    Item a{"a"}, b{"b"};
    TStringKeyClass<Item> list("Items");
    EXPECT_TRUE(list.Insert(key70, &a));
    // Both keys shrink to the same 63 bytes, so this one is a duplicate. Select does not cut, so
    // the full 70-byte key finds nothing.
    EXPECT_FALSE(list.Insert(other70, &b));
    EXPECT_EQ(list.Select(key70), nullptr);
    EXPECT_EQ(list.Select(key70.substr(0, 63)), &a);
    EXPECT_TRUE(list.Insert(std::string(64, 'z'), &b));
    EXPECT_EQ(log.Count("Items : Key Too Long"), 1u);
}

TEST(MultiStringKeyClass, KeepsEqualKeysTogetherInInsertionOrder) {
    TMultiStringKeyClass list;
    const struct {
        const char* key;
        int32_t value;
        bool accepted;
    } inserts[] = {{"k", 1, true}, {"k", 2, true}, {"j", 3, true}, {"  ", 4, false}, {"l", 5, true}, {"k", 6, true}};
    for (const auto& c : inserts) EXPECT_EQ(list.Insert(c.key, c.value), c.accepted) << c.key;
    // Sorted, the keys are j, k, k, k, l, so "k" spans 1 to 3. Check count before walking first to
    // last: for a missing key, -1 to -1 would still loop once.
    const struct {
        const char* key;
        int32_t count, first, last;
    } finds[] = {{"k", 3, 1, 3}, {"j", 1, 0, 0}, {"l", 1, 4, 4}, {"K", 0, -1, -1}, {"", 0, -1, -1}};
    for (const auto& c : finds) {
        auto r = list.Find(c.key);
        EXPECT_EQ(r.count, c.count) << c.key;
        EXPECT_EQ(r.first, c.first) << c.key;
        EXPECT_EQ(r.last, c.last) << c.key;
    }
    auto k = list.Find("k");
    std::vector<int32_t> values;
    for (int32_t i = k.first; i <= k.last; ++i) values.push_back(list.GetValue(i));
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 6}));
    EXPECT_EQ(list.GetValue(-1), -1);
    EXPECT_EQ(list.GetValue(list.Count()), -1);
}

TEST(IntegerKeyClass, FindsKeysInsertedInAnyOrder) {
    std::vector<int32_t> keys = {-5, 0, 7};
    Item items[3] = {{"-5"}, {"0"}, {"7"}};
    // The keys must start ascending, or next_permutation would end before all six insertion orders
    // had run.
    do {
        TIntegerKeyClass<Item> list;
        for (int32_t k : keys) EXPECT_TRUE(list.Insert(k, &items[k == -5 ? 0 : k == 0 ? 1 : 2]));
        EXPECT_FALSE(list.Insert(0, &items[2]));
        EXPECT_EQ(Order(list), (std::vector<std::string>{"-5", "0", "7"}));
        EXPECT_EQ(list.Select(0), &items[1]);
        EXPECT_EQ(list.Select(1), nullptr);
        EXPECT_TRUE(list.Delete(-5));
        EXPECT_FALSE(list.Delete(-5));
        EXPECT_EQ(list.IndexOf(7), 1);
    } while (std::next_permutation(keys.begin(), keys.end()));
}

TEST(VyrIndexClass, TextKeysAllowEqualsAndNeverOverrunTheKeyBlock) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    Item m1{"m1"}, m2{"m2"}, m3{"m3"}, a{"a"}, z{"z"}, longItem{"long"};
    TVyrIndexClass<Item> index("Member", 20, true);
    EXPECT_EQ(index.Insert(&m1, "m"), 0);
    EXPECT_EQ(index.Insert(&z, "z"), 1);
    EXPECT_EQ(index.Insert(&m2, "m"), 1);
    EXPECT_EQ(index.Insert(&a, "a"), 0);
    // An equal key goes behind those already there: after a, m, m comes slot 3.
    EXPECT_EQ(index.FindInsertPos("m"), 3);
    EXPECT_EQ(index.Insert(&m3, "m"), 3);
    EXPECT_EQ(index.Insert(nullptr, "mm"), 4);
    EXPECT_EQ(Order(index), (std::vector<std::string>{"a", "m1", "m2", "m3", "(null)", "z"}));
    Item* found = index.Select("m");
    EXPECT_TRUE(found == &m1 || found == &m2 || found == &m3);
    // This entry exists but holds null, so Select cannot tell it from a missing key.
    EXPECT_EQ(index.Select("mm"), nullptr);
    EXPECT_EQ(index.Select("M"), nullptr);
    EXPECT_EQ(index.Select(std::string(256, 'm')), nullptr);

    const std::string key25 = "abcdefghijklmnopqrstuvwxy";
    index.Insert(&longItem, key25);
    EXPECT_EQ(index.Select(key25), nullptr);
    EXPECT_EQ(index.Select(key25.substr(0, 19)), &longItem);
    index.Insert(&longItem, key25 + "more");
    EXPECT_EQ(log.Count("Member : Key Too Long, cut to 19 bytes"), 1u);

    // Only one of the three "m" entries goes: 6 entries plus 2 cut ones make 8, less one is 7.
    index.Delete("m");
    index.Delete(key25);  // too long to be present: nothing happens
    EXPECT_EQ(index.Count(), 7);
    EXPECT_EQ(m1.name, "m1");
}

TEST(VyrIndexClass, IntegerKeysSortBySignedValue) {
    Item items[] = {{"7"}, {"-5"}, {"0"}, {"junk"}, {"2099999999"}, {"-999999999"}};
    TVyrIndexClass<Item> index("Ids", 4, false);
    for (Item& it : items) index.Insert(&it, it.name);
    // "junk" counts as 0 and lands behind the equal "0". The extremes lie 3099999998 apart, more
    // than a signed 32-bit difference can hold, so comparing by subtraction would overflow.
    EXPECT_EQ(Order(index), (std::vector<std::string>{"-999999999", "-5", "0", "junk", "7", "2099999999"}));
    EXPECT_EQ(index.Select("-5"), &items[1]);
    EXPECT_EQ(index.IndexOf("00"), 2);
    EXPECT_EQ(index.FindInsertPos("0"), 4);
}
