/*
 * Steps through the play list and keeps the music volume. The steps share two pieces of state
 * outside the class: the selected row of the list and the volume in the ini file, which is read
 * afresh at each use. OnLoad fills the list and must run before the buttons have a track to open;
 * OnTick then asks the device for its mode and moves on when a track has ended.
 */
#include "server/music/music_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/ini_ok.h"
#include "platform/core/convert.h"
#include "platform/core/error.h"
#include "server/core/helpers.h"

namespace cafe::server::music {
namespace fs = std::filesystem;

namespace {
constexpr const char* kVolumeKey = "音乐音量";

// The empty string is blank too, because the search finds nothing in it.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }
}  // namespace

void FillPlayList(const std::string& folder, IPlayList& list, const ErrorLog& errors,
                  const std::function<void()>& processEvents) {
  std::string path = folder;
  path = WithBackslash(path);
  if (path.empty() || !IsFolder(path)) return;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(path, ec), end;
  // The error_code forms end the loop on a failure instead of throwing, so the names read so far
  // are still added below.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // With an error code of its own, an entry whose type can't be read is taken as a file and does
    // not end the listing.
    if (!it->is_directory(typeEc)) names.push_back(it->path().filename().string());
  }
  // A listing in name order, as the listings of the original platform come.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    list.Add(path + name);
    if (processEvents) processEvents();
  }
  if (ec) errors.WriteErrorLog(places::kDirFiles, ec.message(), errors::kPathAccess);
}

fs::path MusicPlayer::SystemIni() const { return DataFile(p_.folder, files::kSystemIni); }

void MusicPlayer::ShowVolume() {
  if (p_.showVolume) p_.showVolume("音乐音量:" + MusicVolumeText(p_.folder));
}

// Unlike OnPlay, this sends no volume after the play command.
void MusicPlayer::OpenAndPlayCurrent() {
  const int current = p_.list.Current();
  if (current < 0 || current >= p_.list.Count()) return;
  const std::string entry = p_.list.Item(current);
  if (entry.empty()) return;
  p_.player.OpenMusic(entry, 0);
  p_.player.PlayMusic();
}

void MusicPlayer::OnPlay() {
  const int current = p_.list.Current();
  if (current < 0 || current >= p_.list.Count() || Blank(p_.list.Item(current))) return;
  p_.player.OpenMusic(p_.list.Item(current), 0);
  p_.player.PlayMusic();
  const double stored = LeadingNumber(GetIniValue(SystemIni(), kSystemSection, kVolumeKey));
  const double volume = std::nearbyint(stored);
  // The range is tested on the double, before the cast, so a huge number can't overflow: 550 stays
  // 550, while 0 and 1001 both give 1000.
  p_.player.SetMusicVolume(volume >= 1 && volume <= 1000 ? static_cast<std::int32_t>(volume) : 1000);
}

void MusicPlayer::OnStop() { p_.player.CloseMusic(); }

void MusicPlayer::OnPrevious() {
  if (p_.list.Count() == 0) return;
  const int current = p_.list.Current();
  // Previous stops at the first track instead of wrapping: rows -1 and 0 both give 0, which starts
  // that track again.
  p_.list.SetCurrent(current <= 0 ? 0 : current - 1);
  OpenAndPlayCurrent();
}

void MusicPlayer::OnNext() {
  const int count = p_.list.Count();
  if (count == 0) return;
  const int current = p_.list.Current();
  // With three tracks, row 0 goes to 1 and row 2 back to 0; a single track repeats.
  p_.list.SetCurrent(current < 0 || current >= count - 1 ? 0 : current + 1);
  OpenAndPlayCurrent();
}

void MusicPlayer::StepVolume(int step) {
  // A stored value beyond 32 bits changes nothing, instead of failing the click.
  const double stored =
      std::nearbyint(LeadingNumber(GetIniValue(SystemIni(), kSystemSection, kVolumeKey)));
  if (std::abs(stored) <= std::numeric_limits<std::int32_t>::max()) {
    const long long next = static_cast<long long>(stored) + step;
    // A step past the limit is dropped, not shortened: 950 stays at 950 because 1050 is too high,
    // and 100 stays because 0 is too low.
    if (step > 0 ? next <= 1000 : next >= 1) {
      // The value is stored before ShowVolume runs, since the label text is made from the program
      // folder's data, not from next.
      SetIniValue(SystemIni(), kSystemSection, kVolumeKey, std::to_string(next));
      p_.player.SetMusicVolume(static_cast<std::int32_t>(next));
    }
  }
  ShowVolume();
}

void MusicPlayer::OnVolumeDown() { StepVolume(-100); }
void MusicPlayer::OnVolumeUp() { StepVolume(100); }

void MusicPlayer::OnLoad() {
  FillPlayList(DataFile(p_.folder, files::kMusicFolder).string(), p_.list, p_.errors, p_.processEvents);
  // An empty Music folder leaves no track selected; the load goes on.
  if (p_.list.Count() > 0) p_.list.SetCurrent(0);
  ShowVolume();
}

void MusicPlayer::OnTick() {
  if (p_.player.GetMusicMode() == kModeStopped) OnNext();
}

void MusicPlayer::OnUnload() {
  if (p_.player.GetMusicMode() == kModePlaying) p_.player.CloseMusic();
}

}  // namespace cafe::server::music
