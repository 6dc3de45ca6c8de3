/*
 * Checks a map that finds values by key but iterates in the order of insertion. The tests change a
 * map by erasing, inserting, assigning, copying or moving, then compare both the key order and
 * single lookups, because the order and the index behind the lookups must stay in step.
 */
#include "platform/OrderedMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Map = platform::OrderedMap<std::string, int>;

// Collects keys by iterating, so it shows the order, which lookups alone would not.
std::vector<std::string> Keys(const Map& m) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  return keys;
}

using Keys_ = std::vector<std::string>;

TEST(OrderedMap, IteratesInInsertionOrderAcrossEraseAndReinsert) {
  Map m;
  // Keys that a hash or sorted map would order differently.
  for (const char* k : {"Analytics", "AdsMediationModule", "Acquisition", "zeta", "alpha"}) m.insert(k, 0);
  EXPECT_EQ(Keys(m), (Keys_{"Analytics", "AdsMediationModule", "Acquisition", "zeta", "alpha"}));

  // Erasing by key returns the number removed, so the repeat gives 0 and changes nothing.
  EXPECT_EQ(m.erase("AdsMediationModule"), 1u);
  EXPECT_EQ(m.erase("AdsMediationModule"), 0u);
  EXPECT_EQ(Keys(m), (Keys_{"Analytics", "Acquisition", "zeta", "alpha"}));

  m.insert("AdsMediationModule", 1);  // back at the end, not in its old place
  EXPECT_EQ(Keys(m), (Keys_{"Analytics", "Acquisition", "zeta", "alpha", "AdsMediationModule"}));

  m.insert_or_assign("Analytics", 5);  // assigning keeps the place
  m["zeta"] = 6;
  m["new"] += 2;  // operator[] adds at the end
  EXPECT_EQ(Keys(m), (Keys_{"Analytics", "Acquisition", "zeta", "alpha", "AdsMediationModule", "new"}));
  EXPECT_EQ(*m.get("Analytics"), 5);
  EXPECT_EQ(m.value_or("zeta", -1), 6);
  EXPECT_EQ(m.value_or("new", -1), 2);
  EXPECT_EQ(m.value_or("gone", -1), -1);
  EXPECT_EQ(m.size(), 6u);

  // Erasing by iterator returns the next element in insertion order: "alpha" follows "zeta". The
  // keys behind the gap must still be found afterwards.
  auto it = m.erase(m.find("zeta"));
  EXPECT_EQ(it->first, "alpha");
  EXPECT_EQ(Keys(m), (Keys_{"Analytics", "Acquisition", "alpha", "AdsMediationModule", "new"}));
}

TEST(OrderedMap, InsertDoesNotOverwriteAndLookupsDoNotInsert) {
  Map m{{"a", 1}, {"b", 2}};
  auto [pos, added] = m.insert("a", 9);
  EXPECT_FALSE(added);
  // The returned position is that of the existing entry, with its old value 1 and not the 9
  // offered.
  EXPECT_EQ(pos->second, 1);
  EXPECT_EQ(m.get("missing"), nullptr);
  EXPECT_FALSE(m.contains("missing"));
  EXPECT_EQ(m.find("missing"), m.end());
  EXPECT_EQ(m.size(), 2u);
}

TEST(OrderedMap, CopiesAreIndependentAndKeepTheOrder) {
  Map original{{"x", 1}, {"y", 2}, {"z", 3}};
  Map copy = original;
  // Erasing and inserting "x" again moves it to the end of the copy, while the original keeps it
  // first.
  copy.erase("x");
  copy["y"] = 20;
  copy.insert("x", 10);
  EXPECT_EQ(Keys(original), (Keys_{"x", "y", "z"}));
  EXPECT_EQ(*original.get("y"), 2);
  EXPECT_EQ(Keys(copy), (Keys_{"y", "z", "x"}));
  // The copy's index points into the copy, not into the original.
  copy.find("z")->second = 30;
  EXPECT_EQ(*original.get("z"), 3);

  Map moved = std::move(copy);
  EXPECT_EQ(Keys(moved), (Keys_{"y", "z", "x"}));
  EXPECT_EQ(*moved.get("z"), 30);
  // Erasing by key after the move shows that the index went along with the entries.
  moved.erase("z");
  EXPECT_EQ(Keys(moved), (Keys_{"y", "x"}));
}

}  // namespace

TEST(OrderedMapAssign, CopyAssignmentKeepsOrderAndIndependence) {
  platform::OrderedMap<std::string, int> a{{"b", 2}, {"a", 1}};
  platform::OrderedMap<std::string, int> b{{"z", 9}};
  b = a;
  // Changing the source after the assignment must not reach b. The old "z" of b is gone as well,
  // since assignment replaces the contents.
  a["c"] = 3;
  std::vector<std::string> keys;
  for (auto& [k, v] : b) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
  ASSERT_NE(b.get("a"), nullptr);
  EXPECT_EQ(*b.get("a"), 1);
  EXPECT_FALSE(b.contains("c"));
}
