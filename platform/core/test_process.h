// A program started by a test: its stderr goes to a file, readiness means that this child
// itself holds its UDP port, and stopping it reports how it ended.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/test_support.h"

namespace cafe::testing {

// The inodes of the UDP sockets of this machine bound to the local port.
inline std::vector<std::string> UdpSocketInodes(unsigned port) {
  std::vector<std::string> inodes;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      unsigned local = 0;
      char inode[32] = {};
      // sl local rem st tx:rx tr:tm retr uid timeout inode
      if (std::sscanf(line.c_str(), " %*d: %*[0-9A-Fa-f]:%x %*s %*s %*s %*s %*s %*s %*s %31s",
                      &local, inode) == 2 &&
          local == port)
        inodes.push_back(inode);
    }
  }
  return inodes;
}

// Whether process pid holds a UDP socket bound to the port.
inline bool ProcessHoldsUdpPort(pid_t pid, unsigned port) {
  const auto inodes = UdpSocketInodes(port);
  if (inodes.empty()) return false;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    for (const auto& inode : inodes)
      if (target == "socket:[" + inode + "]") return true;
  }
  return false;
}

// Whether a child's stderr holds a leak report in which every frame of every leak lies in a
// system library or the sanitizer's runtime: an allocation a library makes inside itself and
// still holds when a signal ends the program at an unlucky moment (seen once from Qt Core,
// under load). A leak with a frame of ours, or any other sanitizer report, is never excused.
inline bool OnlyLibraryLeaks(const std::string& log) {
  if (log.find("ERROR: LeakSanitizer: detected memory leaks") == std::string::npos) return false;
  if (log.find("runtime error") != std::string::npos) return false;
  if (log.find("ERROR: AddressSanitizer") != std::string::npos) return false;
  size_t frames = 0;
  size_t at = 0;
  while ((at = log.find('\n', at)) != std::string::npos) {
    ++at;
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t hash = line.find_first_not_of(' ');
    if (hash == std::string::npos || line[hash] != '#') continue;
    ++frames;
    const bool library = line.find("/lib/x86_64-linux-gnu/") != std::string::npos ||
                         line.find("/usr/lib/") != std::string::npos ||
                         line.find("libsanitizer") != std::string::npos;
    if (!library) return false;
  }
  return frames > 0;
}

class ChildProgram {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  // Starts program with args and the extra environment; stderr goes to errFile.
  ChildProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const Env& env, std::filesystem::path errFile)
      : errFile_(std::move(errFile)) {
    pid_ = fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      if (!std::freopen(errFile_.c_str(), "w", stderr)) _exit(126);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~ChildProgram() {
    if (Running()) {
      kill(pid_, SIGKILL);
      Reap(true);
    }
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool Running() {
    Reap(false);
    return pid_ > 0 && !exited_;
  }
  pid_t Pid() const { return pid_; }
  std::string Log() const { return ReadBytes(errFile_); }

  // Ready once this child holds a UDP socket on the port; fails at once when it has ended.
  ::testing::AssertionResult WaitReady(unsigned port, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (!Running())
        return ::testing::AssertionFailure()
               << "the program ended (" << Describe() << ") before it bound port " << port
               << "; its stderr:\n" << Log();
      if (ProcessHoldsUdpPort(pid_, port)) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure()
               << "the program did not bind port " << port << " in time; its stderr:\n" << Log();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Waits for the end, at most limit (then kills it); the wait status.
  int Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Running()) {
      kill(pid_, SIGKILL);
      Reap(true);
    }
    return status_;
  }
  // Asks it to end with SIGTERM; true when it then exited with status 0 (or reported only a
  // library's own leak, above).
  ::testing::AssertionResult Stop(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (Running()) kill(pid_, SIGTERM);
    Wait(limit);
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) return ::testing::AssertionSuccess();
    if (WIFEXITED(status_) && OnlyLibraryLeaks(Log())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program " << Describe() << "; its stderr:\n"
                                         << Log();
  }
  // "exited with status N" or "was killed by signal N".
  std::string Describe() const {
    if (!exited_) return "is running";
    if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
    return "was killed by signal " + std::to_string(WTERMSIG(status_));
  }

 private:
  void Reap(bool block) {
    if (pid_ <= 0 || exited_) return;
    if (waitpid(pid_, &status_, block ? 0 : WNOHANG) == pid_) exited_ = true;
  }

  std::filesystem::path errFile_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

}  // namespace cafe::testing
