// The music player on the main window's controls: the hidden list box List2 as the play
// list, Label4 for the volume and the six music buttons.
#pragma once
#include <QObject>
#include <array>
#include <filesystem>
#include <memory>

#include "server/music/music_player.h"

class QAbstractButton;
class QLabel;
class QListWidget;

namespace cafe::server::music {

// The list box as the play list. Each entry keeps its path's bytes as they are and shows
// them decoded, so a file name that is not UTF-8 still opens.
class ListWidgetPlayList : public IPlayList {
 public:
  explicit ListWidgetPlayList(QListWidget* list) : list_(list) {}
  int Count() const override;
  std::string Item(int index) const override;
  void Add(const std::string& path) override;
  int Current() const override;
  void SetCurrent(int index) override;

 private:
  QListWidget* list_;
};

// Made a child of the main window, so that it outlives the window's own unload.
class MusicControls : public QObject {
 public:
  // buttons: "播放音乐", "停止播放", "上一首", "下一首", "-", "+".
  MusicControls(const std::filesystem::path& folder, const ErrorLog& errors, QListWidget* list,
                QLabel* volumeLabel, const std::array<QAbstractButton*, 6>& buttons,
                QObject* parent, CommandSender send = {});
  ~MusicControls() override;

  // The steps for CallServer::SetMusicSteps.
  MusicPlayer& Player() { return *music_; }

 private:
  ListWidgetPlayList list_;
  std::unique_ptr<AudioPlayer> player_;
  std::unique_ptr<MusicPlayer> music_;
};

}  // namespace cafe::server::music
