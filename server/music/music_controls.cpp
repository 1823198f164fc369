/*
 * Joins the music player to Qt widgets: a list widget holds the tracks, a label shows the volume
 * and six buttons trigger the steps. A click goes through a lambda into MusicPlayer, which reads
 * the selected row through the list adapter and sends its commands through AudioPlayer.
 */
#include "server/music/music_controls.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>

namespace cafe::server::music {

namespace {
constexpr int kPathRole = Qt::UserRole;
}

int ListWidgetPlayList::Count() const { return list_->count(); }

std::string ListWidgetPlayList::Item(int index) const {
  // A row out of range gives a null item; the empty string returned for it counts as no track.
  const QListWidgetItem* item = list_->item(index);
  return item ? item->data(kPathRole).toByteArray().toStdString() : std::string();
}

void ListWidgetPlayList::Add(const std::string& path) {
  auto* item = new QListWidgetItem(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
  item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  list_->addItem(item);
}

int ListWidgetPlayList::Current() const { return list_->currentRow(); }

void ListWidgetPlayList::SetCurrent(int index) { list_->setCurrentRow(index); }

MusicControls::MusicControls(const std::filesystem::path& folder, const ErrorLog& errors,
                             QListWidget* list, QLabel* volumeLabel,
                             const std::array<QAbstractButton*, 6>& buttons, QObject* parent,
                             CommandSender send)
    : QObject(parent),
      list_(list),
      player_(send ? std::make_unique<AudioPlayer>(std::move(send)) : std::make_unique<AudioPlayer>()) {
  // MusicPlayer keeps references to list_, *player_ and errors. The two members are therefore
  // declared before music_, and the error log must outlive this object.
  music_ = std::make_unique<MusicPlayer>(MusicParts{
      folder, list_, *player_, errors,
      [volumeLabel](const std::string& text) { volumeLabel->setText(QString::fromStdString(text)); },
      [] { QCoreApplication::processEvents(); }});
  // The order must match that of buttons, since entry i is connected to button i.
  void (MusicPlayer::*const steps[])() = {&MusicPlayer::OnPlay,     &MusicPlayer::OnStop,
                                          &MusicPlayer::OnPrevious, &MusicPlayer::OnNext,
                                          &MusicPlayer::OnVolumeDown, &MusicPlayer::OnVolumeUp};
  for (size_t i = 0; i < buttons.size(); ++i) {
    MusicPlayer* music = music_.get();
    auto step = steps[i];
    connect(buttons[i], &QAbstractButton::clicked, this, [music, step] { (music->*step)(); });
  }
}

MusicControls::~MusicControls() = default;

}  // namespace cafe::server::music
