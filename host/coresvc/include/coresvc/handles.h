// Live objects behind opaque handles: a handle resolves only while its object exists, so a
// stale or foreign handle fails cleanly instead of being dereferenced.
#pragma once

#include <mutex>
#include <unordered_set>

template <class T>
class HandleSet {
 public:
  std::mutex mutex;   // guards the set and every object in it

  T* find(void* handle) {
    auto* p = static_cast<T*>(handle);
    return live_.count(p) ? p : nullptr;
  }
  void* create() {
    auto* p = new T;
    std::lock_guard<std::mutex> g(mutex);
    live_.insert(p);
    return p;
  }
  // Returns the object, already out of the set, for the caller to finish and delete.
  T* take(void* handle) {
    T* p = find(handle);
    if (p) live_.erase(p);
    return p;
  }

 private:
  std::unordered_set<T*> live_;
};

// One set per object kind for the life of the process (never destroyed, so handles stay
// checkable during static destruction).
template <class T>
HandleSet<T>& handleSet() {
  static auto* s = new HandleSet<T>;
  return *s;
}
