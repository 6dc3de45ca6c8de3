#pragma once
// OrderedMap: a dictionary that iterates in insertion order.
//
// The module maps, consent maps, parameter maps and reward delegates are
// enumerated by the code that owns them (log lines, event parameters, the
// consent file), so their order is part of the behaviour. Entries live in a
// list in insertion order; an index from key to list node gives lookups.
// Erasing an entry keeps the order of the rest; inserting a key again after
// erasing it puts it at the end. Assigning to an existing key keeps its place.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

namespace platform {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class OrderedMap {
  using List = std::list<std::pair<const K, V>>;

 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;
  using iterator = typename List::iterator;
  using const_iterator = typename List::const_iterator;
  using size_type = std::size_t;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& e : init) insert(e.first, e.second);
  }
  // The index holds list iterators, so a copy rebuilds it over the new list.
  OrderedMap(const OrderedMap& other) : entries_(other.entries_) { Reindex(); }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      // Copy-assigning list elements would assign to their const keys: build a fresh list.
      entries_ = decltype(entries_)(other.entries_);
      Reindex();
    }
    return *this;
  }
  // Moving a std::list keeps its iterators valid, so the index moves with it.
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  /// Number of entries.
  size_type size() const { return entries_.size(); }
  /// True when the map has no entry.
  bool empty() const { return entries_.empty(); }
  /// Removes every entry.
  void clear() {
    index_.clear();
    entries_.clear();
  }

  /// Adds `key` at the end unless it is present; returns the entry and whether it was added.
  template <class VV>
  std::pair<iterator, bool> insert(const K& key, VV&& value) {
    if (auto it = index_.find(key); it != index_.end()) return {it->second, false};
    entries_.emplace_back(key, std::forward<VV>(value));
    auto last = std::prev(entries_.end());
    index_.emplace(key, last);
    return {last, true};
  }
  /// Sets the value of `key`, adding it at the end when absent (an existing key keeps its place).
  template <class VV>
  std::pair<iterator, bool> insert_or_assign(const K& key, VV&& value) {
    if (auto it = index_.find(key); it != index_.end()) {
      it->second->second = std::forward<VV>(value);
      return {it->second, false};
    }
    return insert(key, std::forward<VV>(value));
  }
  /// The value of `key`, default-constructed and added at the end when absent.
  V& operator[](const K& key) { return insert(key, V{}).first->second; }

  /// The entry of `key`, or end().
  iterator find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? entries_.end() : it->second;
  }
  /// The entry of `key`, or end().
  const_iterator find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? entries_.end() : const_iterator(it->second);
  }
  /// True when `key` is present.
  bool contains(const K& key) const { return index_.count(key) != 0; }
  /// Pointer to the value of `key`, or null when absent (never throws, never inserts).
  V* get(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  /// Pointer to the value of `key`, or null when absent.
  const V* get(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }

  /// A copy of the value of `key`, or `fallback` when absent.
  V value_or(const K& key, V fallback) const {
    const V* v = get(key);
    return v ? *v : std::move(fallback);
  }

  /// Removes `key`; returns how many entries were removed (0 or 1).
  size_type erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return 0;
    entries_.erase(it->second);
    index_.erase(it);
    return 1;
  }
  /// Removes the entry at `pos`; returns the entry after it.
  iterator erase(const_iterator pos) {
    index_.erase(pos->first);
    return entries_.erase(pos);
  }

  /// Entries in insertion order.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const_iterator cbegin() const { return entries_.cbegin(); }
  const_iterator cend() const { return entries_.cend(); }

  /// Same entries in the same order.
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  void Reindex() {
    index_.clear();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) index_.emplace(it->first, it);
  }

  List entries_;
  std::unordered_map<K, iterator, Hash, Eq> index_;
};

}  // namespace platform
