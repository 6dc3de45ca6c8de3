#pragma once
// A component's own state as bytes, for folding a switched-off subtree away
// (World::Fold) and bringing it back. A component lists its fields once, in
// Component::DescribeState, and the same list both writes and reads:
//
//   bool DescribeState(StateArchive& a) override {
//     a.Field(text);
//     a.Field(characterSize);
//     return true;
//   }
//
// Shared values (materials) are kept by identity; a reference to a
// transform is kept as its place in the folded subtree, so it comes back
// pointing at the new copy. A reference that leaves the subtree cannot be
// kept that way: the archive then fails, and the subtree stays real.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/scene.h"
#include "platform/types.h"

namespace platform {

class StateArchive {
 public:
  /// Where the subtree's objects are: a writer looks their places up, a
  /// reader finds the object at a place.
  struct Places {
    std::unordered_map<const GameObject*, uint32_t> index;
    std::vector<GameObject*> objects;
  };

  /// Writes into `out`; shared values go to `shared`.
  StateArchive(std::string& out, std::vector<std::shared_ptr<void>>& shared, const Places& places)
      : out_(&out), shared_(&shared), places_(&places) {}
  /// Reads from `in`, finding shared values in `shared`.
  StateArchive(std::string_view in, const std::vector<std::shared_ptr<void>>& shared, const Places& places)
      : in_(in), readShared_(&shared), places_(&places) {}

  bool writing() const { return out_ != nullptr; }
  /// False once something could not be written or read back.
  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }
  /// Bytes left to read: a count read back is never larger.
  size_t remaining() const { return in_.size() - pos_; }

  template <class T>
    requires std::is_trivially_copyable_v<T>
  void Field(T& value) {
    Bytes(&value, sizeof(T));
  }
  void Field(std::string& value) {
    uint32_t n = static_cast<uint32_t>(value.size());
    Field(n);
    if (writing()) {
      out_->append(value);
    } else if (Take(n)) {
      value.assign(in_.data() + pos_ - n, n);
    }
  }
  template <class T>
  void Field(std::vector<T>& values) {
    uint32_t n = static_cast<uint32_t>(values.size());
    Field(n);
    if (!writing()) {
      if (n > remaining()) return Fail();  // never more elements than bytes left
      values.resize(n);
    }
    for (auto& v : values) Field(v);
  }
  template <class K, class V>
  void Field(std::map<K, V>& values) {
    uint32_t n = static_cast<uint32_t>(values.size());
    Field(n);
    if (writing()) {
      for (auto& [k, v] : values) {
        K key = k;
        Field(key);
        Field(v);
      }
      return;
    }
    values.clear();
    for (uint32_t i = 0; i < n && ok_; ++i) {
      K key{};
      Field(key);
      Field(values[key]);
    }
  }

  /// A shared value, kept by identity.
  template <class T>
  void Shared(std::shared_ptr<T>& value) {
    uintptr_t id = reinterpret_cast<uintptr_t>(value.get());
    Field(id);
    if (writing()) {
      if (!value) return;
      for (auto& s : *shared_)
        if (s.get() == static_cast<const void*>(value.get())) return;
      shared_->push_back(std::const_pointer_cast<std::remove_const_t<T>>(value));
      return;
    }
    if (id == 0) {
      value.reset();
      return;
    }
    for (auto& s : *readShared_)
      if (reinterpret_cast<uintptr_t>(s.get()) == id) {
        value = std::static_pointer_cast<T>(s);
        return;
      }
    Fail();
  }

  /// A reference to a transform inside the subtree (or none).
  void Target(Ref<Transform>& target) {
    constexpr uint32_t kNone = UINT32_MAX;
    uint32_t place = kNone;
    if (writing()) {
      // Read the raw target: a folded one would be opened by get().
      if (Transform* t = target.get()) {
        auto it = places_->index.find(t->gameObject());
        if (it == places_->index.end()) return Fail();
        place = it->second;
      }
      Field(place);
      return;
    }
    Field(place);
    if (place == kNone) {
      target.reset();
    } else if (place < places_->objects.size()) {
      target = Ref<Transform>(&places_->objects[place]->transform());
    } else {
      Fail();
    }
  }

 private:
  void Bytes(void* p, size_t n) {
    if (writing()) {
      out_->append(static_cast<const char*>(p), n);
    } else if (Take(n)) {
      std::memcpy(p, in_.data() + pos_ - n, n);
    }
  }
  bool Take(size_t n) {
    if (!ok_ || in_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }

  std::string* out_ = nullptr;
  std::vector<std::shared_ptr<void>>* shared_ = nullptr;
  std::string_view in_;
  size_t pos_ = 0;
  const std::vector<std::shared_ptr<void>>* readShared_ = nullptr;
  const Places* places_;
  bool ok_ = true;
};

}  // namespace platform
