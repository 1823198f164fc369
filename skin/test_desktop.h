// A real X display with a window manager, for the few behaviours that only a window manager
// shows (sizes it imposes, titles in its task list, minimised windows). Test code only:
// start it before the QApplication, which then runs on it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace skin::testing {

// The output of a shell command without its last line end.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Polls until `done` holds or the time is up; whether it held.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class Desktop {
 public:
  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop() {
    Stop(wm_);
    Stop(server_);
  }

  // Starts Xvfb and points DISPLAY and Qt at it; false with the reason when a program the
  // tests use is missing or the server does not come up.
  bool Start(std::string& whyNot) {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"})
      if (Shell(std::string("command -v ") + program).empty()) {
        whyNot = std::string(program) + " is not installed (scripts/install-deps.sh installs it)";
        return false;
      }
    int fds[2];
    if (pipe(fds) != 0) return (whyNot = "no pipe", false);
    const std::string fd = std::to_string(fds[1]);
    server_ = Spawn({"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    close(fds[1]);
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    if (server_ <= 0 || display.empty()) return (whyNot = "Xvfb did not start", false);
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
  }

  // Starts openbox on the display, which takes over the windows already there.
  bool StartWindowManager() {
    if (wm_ > 0) return true;
    wm_ = Spawn({"openbox", "--sm-disable"});
    const bool up = wm_ > 0 && WaitFor([] {
      return Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
             std::string::npos;
    });
    // It names itself before it has finished taking over the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return up;
  }

  // A property of an X window as xprop prints it.
  static std::string Property(unsigned long window, const char* name) {
    return Shell("xprop -id " + std::to_string(window) + " " + name + " 2>&1");
  }

 private:
  static pid_t Spawn(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr,
                                const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
  }
  static void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  pid_t server_ = 0, wm_ = 0;
};

// A test suite on one display and one application, made before its first test; its tests are
// skipped with the reason when there is no display. Suite is the deriving fixture, so that each
// suite has members of its own.
template <typename Suite>
class DesktopTest : public ::testing::Test {
 protected:
  static void StartSuite(const char* program, bool windowManager) {
    desktop_ = new Desktop;
    if (!desktop_->Start(whyNot_)) return;
    if (windowManager && !desktop_->StartWindowManager()) {
      whyNot_ = "openbox did not start";
      return;
    }
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(program), nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    delete desktop_;
    app_ = nullptr;
    desktop_ = nullptr;
  }
  void SetUp() override {
    if (!app_) GTEST_SKIP() << whyNot_;
  }

  static inline Desktop* desktop_ = nullptr;
  static inline QApplication* app_ = nullptr;
  static inline std::string whyNot_;
};

}  // namespace skin::testing
