#pragma once
// A map visited in the order its entries were added, with slot reuse: a removed entry leaves a
// free slot, and the next new key fills the most recently freed slot still free; without free
// slots it goes after all others. So removing a key and adding it again at once keeps its place.
// The crate draw walks its items in this order, so the order is part of the game's rules.
#include <cstddef>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillo::crates {

template <class K, class V>
class OrderedMap {
  public:
    using Entry = std::pair<const K, V>;

    // False, and nothing changes, when the key is already there.
    bool insert(const K& key, V value) {
        if (index_.count(key)) return false;
        size_t at;
        if (!free_.empty()) {
            at = free_.back();
            free_.pop_back();
        } else {
            at = slots_.size();
            slots_.emplace_back();
        }
        slots_[at].emplace(key, std::move(value));
        index_.emplace(key, at);
        return true;
    }

    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        slots_[it->second].reset();
        free_.push_back(it->second);
        index_.erase(it);
        return true;
    }

    bool contains(const K& key) const { return index_.count(key) > 0; }
    V* find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second]->second;
    }
    const V* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second]->second;
    }
    size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    void clear() {
        slots_.clear();
        free_.clear();
        index_.clear();
    }

    template <class Slots, class E>
    class Iter {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;
        Iter(Slots* slots, size_t at) : slots_(slots), at_(at) { skip(); }
        E& operator*() const { return *(*slots_)[at_]; }
        E* operator->() const { return &*(*slots_)[at_]; }
        Iter& operator++() {
            ++at_;
            skip();
            return *this;
        }
        bool operator==(const Iter& o) const { return at_ == o.at_; }

      private:
        void skip() {
            while (at_ < slots_->size() && !(*slots_)[at_]) ++at_;
        }
        Slots* slots_;
        size_t at_;
    };
    using Slots = std::vector<std::optional<Entry>>;
    using iterator = Iter<Slots, Entry>;
    using const_iterator = Iter<const Slots, const Entry>;

    iterator begin() { return {&slots_, 0}; }
    iterator end() { return {&slots_, slots_.size()}; }
    const_iterator begin() const { return {&slots_, 0}; }
    const_iterator end() const { return {&slots_, slots_.size()}; }

  private:
    Slots slots_;
    std::vector<size_t> free_;  // freed slots, most recent last
    std::unordered_map<K, size_t> index_;
};

}  // namespace quillo::crates
