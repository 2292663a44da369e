#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/GSafeList.h"

namespace {

std::vector<int> Items(const GSafeList<int>& list) {
  std::vector<int> items;
  for (int32_t i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

GSafeList<int> Make(std::initializer_list<int> values) {
  GSafeList<int> list;
  for (int v : values) list.Append(v);
  return list;
}

std::string Show(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += std::to_string(x) + " ";
  return s;
}

TEST(SafeList, CapacityDoublesFromTwoAndRemovalClosesTheGap) {
  GSafeList<int> list;
  EXPECT_EQ(0u, list.Capacity());
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 9; ++i) {
    list.Append(i);
    capacities.push_back(list.Capacity());
  }
  EXPECT_EQ((std::vector<uint32_t>{2, 2, 4, 4, 8, 8, 8, 8, 16}), capacities);
  list.RemoveAt(0);
  list.RemoveAt(3);
  list.Insert(0, 100);
  list.Insert(list.Count(), 200);
  EXPECT_EQ((std::vector<int>{100, 1, 2, 3, 5, 6, 7, 8, 200}), Items(list));
  EXPECT_TRUE(list.Remove(5));
  EXPECT_FALSE(list.Remove(5));
  EXPECT_EQ(-1, list.Find(42));
  EXPECT_EQ(2, list.Find(2));

  GSafeList<int> copy(list);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ((std::vector<int>{100, 1, 2, 3, 6, 7, 8, 200}), Items(copy));
  list = copy;
  EXPECT_EQ(Items(copy), Items(list));
}

TEST(SafeList, AppendOfOwnElementDuringGrowth) {
  GSafeList<int> list = Make({7, 8});
  ASSERT_EQ(list.Count(), static_cast<int32_t>(list.Capacity()));
  list.Append(list[0]);  // the reference dies with the old storage
  EXPECT_EQ((std::vector<int>{7, 8, 7}), Items(list));
}

// One iteration over 1..5 (or the given list); at the visit of `at`, `change`
// runs. The visited elements and the final list are compared.
struct IterationRow {
  const char* name;
  bool reverse;
  int at;
  std::function<void(GSafeList<int>&, GSafeListIterator<int>&)> change;
  std::vector<int> visited;
  std::vector<int> final;
};

TEST(SafeListIteration, ChangesDuringIterationFollowTheRules) {
  auto removeValue = [](int v) { return [v](GSafeList<int>& l, GSafeListIterator<int>&) { l.Remove(v); }; };
  auto insertAt = [](int k, int v) { return [k, v](GSafeList<int>& l, GSafeListIterator<int>&) { l.Insert(k, v); }; };
  const IterationRow rows[] = {
      {"forward, nothing changes", false, 0, nullptr, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {"forward, remove current", false, 3, removeValue(3), {1, 2, 3, 4, 5}, {1, 2, 4, 5}},
      {"forward, remove first while at it", false, 1, removeValue(1), {1, 2, 3, 4, 5}, {2, 3, 4, 5}},
      {"forward, remove last while at it", false, 5, removeValue(5), {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
      {"forward, remove one not yet reached", false, 2, removeValue(4), {1, 2, 3, 5}, {1, 2, 3, 5}},
      {"forward, remove one already visited", false, 3, removeValue(1), {1, 2, 3, 4, 5}, {2, 3, 4, 5}},
      {"forward, insert ahead is visited", false, 2, insertAt(3, 9), {1, 2, 3, 9, 4, 5}, {1, 2, 3, 9, 4, 5}},
      {"forward, insert right after current is visited", false, 2, insertAt(2, 9), {1, 2, 9, 3, 4, 5},
       {1, 2, 9, 3, 4, 5}},
      {"forward, insert before current is not", false, 3, insertAt(2, 9), {1, 2, 3, 4, 5}, {1, 2, 9, 3, 4, 5}},
      {"forward, insert at front is not", false, 3, insertAt(0, 9), {1, 2, 3, 4, 5}, {9, 1, 2, 3, 4, 5}},
      {"forward, append is visited", false, 5, insertAt(5, 9), {1, 2, 3, 4, 5, 9}, {1, 2, 3, 4, 5, 9}},
      {"forward, remove current then insert in its place: not visited", false, 3,
       [](GSafeList<int>& l, GSafeListIterator<int>&) {
         l.RemoveAt(2);
         l.Insert(2, 9);
       },
       {1, 2, 3, 4, 5},
       {1, 2, 9, 4, 5}},
      {"forward, remove current then insert after the follower's place: visited", false, 3,
       [](GSafeList<int>& l, GSafeListIterator<int>&) {
         l.RemoveAt(2);
         l.Insert(3, 9);
       },
       {1, 2, 3, 4, 9, 5},
       {1, 2, 4, 9, 5}},
      {"forward, remove current and the follower", false, 2,
       [](GSafeList<int>& l, GSafeListIterator<int>&) {
         l.Remove(2);
         l.Remove(3);
       },
       {1, 2, 4, 5},
       {1, 4, 5}},
      {"forward, remove everything", false, 2, [](GSafeList<int>& l, GSafeListIterator<int>&) { l.RemoveAll(); },
       {1, 2}, {}},
      {"forward, remove everything then append: the new element takes the removed current's place", false, 2,
       [](GSafeList<int>& l, GSafeListIterator<int>&) {
         l.RemoveAll();
         l.Append(7);
       },
       {1, 2},
       {7}},
      {"reverse, nothing changes", true, 0, nullptr, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
      {"reverse, remove current", true, 3, removeValue(3), {5, 4, 3, 2, 1}, {1, 2, 4, 5}},
      {"reverse, remove first element while at it", true, 1, removeValue(1), {5, 4, 3, 2, 1}, {2, 3, 4, 5}},
      {"reverse, remove one not yet reached", true, 4, removeValue(2), {5, 4, 3, 1}, {1, 3, 4, 5}},
      {"reverse, remove one already visited", true, 3, removeValue(5), {5, 4, 3, 2, 1}, {1, 2, 3, 4}},
      {"reverse, insert before current is visited", true, 3, insertAt(2, 9), {5, 4, 3, 9, 2, 1},
       {1, 2, 9, 3, 4, 5}},
      {"reverse, insert after current is not", true, 3, insertAt(3, 9), {5, 4, 3, 2, 1}, {1, 2, 3, 9, 4, 5}},
      {"reverse, remove current then insert in its place: not visited", true, 3,
       [](GSafeList<int>& l, GSafeListIterator<int>&) {
         l.RemoveAt(2);
         l.Insert(2, 9);
       },
       {5, 4, 3, 2, 1},
       {1, 2, 9, 4, 5}},
  };
  for (const IterationRow& row : rows) {
    GSafeList<int> list = Make({1, 2, 3, 4, 5});
    std::vector<int> visited;
    {
      GSafeListIterator<int> it(list, row.reverse);
      while (it.Next()) {
        int v = it.Current();
        visited.push_back(v);
        if (v == row.at && row.change) row.change(list, it);
      }
    }
    EXPECT_EQ(row.visited, visited) << row.name << ": visited " << Show(visited);
    EXPECT_EQ(row.final, Items(list)) << row.name << ": list " << Show(Items(list));
  }
}

TEST(SafeListIteration, StepStatesAndIndex) {
  GSafeList<int> list = Make({1, 2, 3});
  GSafeListIterator<int> it(list);
  EXPECT_EQ(-1, it.Index());
  ASSERT_TRUE(it.Next());
  ASSERT_TRUE(it.Next());
  list.RemoveAt(1);
  EXPECT_EQ(GSafeListIteratorBase::kCurrentRemoved, it.GetState());
  EXPECT_EQ(0, it.Index());
  ASSERT_TRUE(it.Next());
  EXPECT_EQ(GSafeListIteratorBase::kRunning, it.GetState());
  EXPECT_EQ(3, it.Current());
  EXPECT_FALSE(it.Next());
  EXPECT_FALSE(it.Next()) << "stays at the end";
  EXPECT_EQ(2, it.Index());
}

TEST(SafeListIteration, DestroyingTheListEndsIterationWithoutTouchingIt) {
  auto list = std::make_unique<GSafeList<int>>(Make({1, 2, 3}));
  std::vector<int> visited;
  GSafeListIterator<int> outer(*list);
  GSafeListIterator<int> inner(*list, true);
  ASSERT_TRUE(inner.Next());
  while (outer.Next()) {
    visited.push_back(outer.Current());
    if (outer.Current() == 2) list.reset();
  }
  EXPECT_EQ((std::vector<int>{1, 2}), visited);
  EXPECT_EQ(GSafeListIteratorBase::kListDestroyed, outer.GetState());
  EXPECT_EQ(-1, outer.Index());
  EXPECT_EQ(GSafeListIteratorBase::kListDestroyed, inner.GetState());
  EXPECT_FALSE(inner.Next());
  // Both iterators are destroyed after the list: they must not unlink.
}

TEST(SafeListIteration, NestedIterationsAreAdjustedIndependently) {
  GSafeList<int> list = Make({1, 2, 3, 4});
  std::vector<std::pair<int, int>> pairs;
  for (GSafeListIterator<int> a(list); a.Next();) {
    int first = a.Current();
    for (GSafeListIterator<int> b(list); b.Next();) {
      pairs.emplace_back(first, b.Current());
      if (first == 1 && b.Current() == 2) list.Remove(1);  // a's current, b already past it
    }
  }
  // a: 1 (removed while b runs), then 2, 3, 4; b in the first pass: 1, 2, 3, 4.
  std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4},
                                               {3, 2}, {3, 3}, {3, 4}, {4, 2}, {4, 3}, {4, 4}};
  EXPECT_EQ(expected, pairs);
}

TEST(SafeListIteration, FindPrefersTheCurrentElementOfARunningIteration) {
  GSafeList<int> list = Make({7, 8, 7, 9});
  EXPECT_EQ(0, list.Find(7));
  std::vector<int32_t> found;
  for (GSafeListIterator<int> it(list); it.Next();) {
    if (it.Current() == 7) found.push_back(list.Find(7));
  }
  EXPECT_EQ((std::vector<int32_t>{0, 2}), found);
  // Removing "this one" inside the loop removes the current occurrence.
  for (GSafeListIterator<int> it(list); it.Next();) {
    if (it.Index() == 2 && it.Current() == 7) list.Remove(7);
  }
  EXPECT_EQ((std::vector<int>{7, 8, 9}), Items(list));
}

TEST(SafeListIteration, ReassigningTheListEndsTheIteration) {
  // Assignment removes every element (the current one included) and appends
  // the new ones, each at the place the iteration would step to next.
  GSafeList<int> list = Make({1, 2, 3});
  GSafeList<int> other = Make({5, 6});
  std::vector<int> visited;
  for (GSafeListIterator<int> it(list); it.Next();) {
    visited.push_back(it.Current());
    if (it.Current() == 1) list = other;
  }
  EXPECT_EQ((std::vector<int>{1}), visited);
  EXPECT_EQ((std::vector<int>{5, 6}), Items(list));
}

}  // namespace
