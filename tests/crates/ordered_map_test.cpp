// The crates' ordered map: insertion order, places kept by remove-and-re-add, and freed places
// reused most recent first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crates/OrderedMap.h"

using quillo::crates::OrderedMap;

namespace {

// Pins down the order in which the map is walked and how insert and erase change it. Each test
// builds a small map of its own, and this helper walks it from begin to end into a vector of keys,
// so that one comparison checks order and membership together; values are read through find. An
// erased key drops out of the walk at once, but its place stays behind for a later insert.
std::vector<std::string> keys(const OrderedMap<std::string, int>& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

using Keys = std::vector<std::string>;

TEST(OrderedMap, VisitsInInsertionOrderAndRefusesADuplicateKey) {
    OrderedMap<std::string, int> m;
    EXPECT_TRUE(m.insert("c", 1));
    EXPECT_TRUE(m.insert("a", 2));
    EXPECT_TRUE(m.insert("b", 3));
    // The refused insert leaves the entry alone: a still holds 2, not 99, and the size stays 3.
    EXPECT_FALSE(m.insert("a", 99));
    EXPECT_EQ(keys(m), (Keys{"c", "a", "b"}));
    EXPECT_EQ(*m.find("a"), 2);
    EXPECT_EQ(m.size(), 3u);
}

TEST(OrderedMap, RemovingAndReAddingAKeyKeepsItsPlace) {
    OrderedMap<std::string, int> m;
    for (const char* k : {"a", "b", "c", "d"}) m.insert(k, 0);
    EXPECT_TRUE(m.erase("b"));
    EXPECT_TRUE(m.insert("b", 7));
    EXPECT_EQ(keys(m), (Keys{"a", "b", "c", "d"}));
    EXPECT_EQ(*m.find("b"), 7);
}

TEST(OrderedMap, NewKeysFillTheMostRecentlyFreedPlacesFirstThenGoLast) {
    OrderedMap<std::string, int> m;
    for (const char* k : {"a", "b", "c", "d", "e"}) m.insert(k, 0);
    m.erase("b");
    m.erase("d");
    EXPECT_EQ(keys(m), (Keys{"a", "c", "e"}));
    m.insert("x", 0);  // d's place, freed last
    EXPECT_EQ(keys(m), (Keys{"a", "c", "x", "e"}));
    m.insert("y", 0);  // b's place
    EXPECT_EQ(keys(m), (Keys{"a", "y", "c", "x", "e"}));
    m.insert("z", 0);  // no free place left
    EXPECT_EQ(keys(m), (Keys{"a", "y", "c", "x", "e", "z"}));
    // A refused duplicate uses no freed place.
    m.erase("a");
    EXPECT_FALSE(m.insert("c", 0));
    // w lands in the place a left at the front; had the refused c used it up, w would have gone
    // after z.
    m.insert("w", 0);
    EXPECT_EQ(keys(m), (Keys{"w", "y", "c", "x", "e", "z"}));
}

TEST(OrderedMap, ErasingAMissingKeyChangesNothing) {
    OrderedMap<std::string, int> m;
    m.insert("a", 1);
    EXPECT_FALSE(m.erase("q"));
    m.insert("b", 2);
    EXPECT_EQ(keys(m), (Keys{"a", "b"}));
    EXPECT_FALSE(m.contains("q"));
    EXPECT_EQ(m.find("q"), nullptr);
    m.erase("a");
    m.erase("b");
    EXPECT_TRUE(m.empty());
    // Both places are free by now, and the walk has to skip them for begin to equal end.
    EXPECT_EQ(m.begin(), m.end());
}

}  // namespace
