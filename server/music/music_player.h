// The play list (DirFie) and the music buttons and steps of the main window.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "server/core/error_set.h"
#include "server/core/ports.h"
#include "server/music/audio_player.h"

namespace cafe::server::music {

// The main window's hidden list box List2: full paths; the selected entry is the track.
class IPlayList {
 public:
  virtual ~IPlayList() = default;
  virtual int Count() const = 0;
  virtual std::string Item(int index) const = 0;
  virtual void Add(const std::string& path) = 0;
  virtual int Current() const = 0;  // -1 when none is selected
  virtual void SetCurrent(int index) = 0;
};

class VectorPlayList : public IPlayList {
 public:
  int Count() const override { return static_cast<int>(items.size()); }
  std::string Item(int index) const override { return items.at(index); }
  void Add(const std::string& path) override { items.push_back(path); }
  int Current() const override { return current; }
  void SetCurrent(int index) override { current = index; }
  std::vector<std::string> items;
  int current = -1;
};

// Adds every file of folder (hidden ones too, no subfolders) as folder + name, in name
// order, running processEvents after each. A folder that does not exist adds nothing; a
// listing that fails part-way keeps what it added and writes a "DirFiles" error record.
void FillPlayList(const std::string& folder, IPlayList& list, const ErrorLog& errors,
                  const std::function<void()>& processEvents = {});

struct MusicParts {
  std::filesystem::path folder;  // the program (data) folder
  IPlayList& list;
  AudioPlayer& player;
  const ErrorLog& errors;
  std::function<void(const std::string&)> showVolume;  // Label4's text
  std::function<void()> processEvents;
};

class MusicPlayer : public IMusicSteps {
 public:
  explicit MusicPlayer(MusicParts parts) : p_(std::move(parts)) {}

  void OnPlay();        // "播放音乐"
  void OnStop();        // "停止播放"
  void OnPrevious();    // "上一首"
  void OnNext();        // "下一首", also the queue tick's next track
  void OnVolumeDown();  // "-"
  void OnVolumeUp();    // "+"

  void OnLoad() override;    // fills the play list from "Music", selects the first track
  void OnTick() override;    // next track when one has played to its end
  void OnUnload() override;  // closes the device while it plays

 private:
  void OpenAndPlayCurrent();
  void StepVolume(int step);
  void ShowVolume();
  std::filesystem::path SystemIni() const;
  MusicParts p_;
};

}  // namespace cafe::server::music
