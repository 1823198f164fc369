// Single-instance test: the first holder of a name (per user) wins until it ends.
#pragma once
#include <string>

namespace cafe {

class SingleInstance {
 public:
  // Claims an abstract local socket named after name and the user id; the claim ends with
  // the object or the process, even when the process is killed.
  explicit SingleInstance(const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other live holder had the name.
  bool IsFirst() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace cafe
