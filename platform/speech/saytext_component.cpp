// The speech component library "saytext.dll": ISayText over espeak-ng. One worker thread
// owns espeak-ng and the audio output; every instance posts to it, so the caller's thread
// never waits for speech.
#include <strings.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "component.h"
#include "espeak_voice.h"
#include "pcm.h"
#include "platform/core/files.h"
#include "saytext.h"
#include "saytext_ids.h"

namespace cafe::speech {
namespace {

// Everything that depends on the moment of the call is settled before posting: Speak reads the
// environment and looks up the voice on the caller's thread, so a later change of SAYTEXT_WAV_DIR
// leaves queued texts as they were.
struct Job {
  std::string text;
  int rate;
  int volume;
  std::string identifier;
  std::filesystem::path wavFolder;  // empty: play
};

class Engine {
 public:
  static Engine& Instance() {
    static Engine engine;
    return engine;
  }

  const std::vector<Voice>& Voices() const { return voices_; }

  void Post(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    // Clearing the queue does not reach the job the worker has already taken; the new number does.
    // Taking a job and reading the number happen under one lock, so a job taken at 4 sees 5 after
    // this line and its cancelled() turns true, while jobs posted later start with 5 and run.
    ++generation_;
  }

 private:
  // Members are initialised in the order of their declaration, so rate_ must stay declared before
  // voices_: espeak-ng has to be initialised before its voices are asked for.
  Engine() : rate_(InitializeEspeak()), voices_(EspeakVoices()), worker_([this] { Run(); }) {}

  ~Engine() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
      jobs_.clear();
      ++generation_;
      wake_.notify_one();
    }
    worker_.join();
  }

  void Run() {
    for (;;) {
      Job job;
      uint64_t generation;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (quit_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        generation = generation_;
      }
      auto cancelled = [this, generation] { return generation_.load() != generation; };
      // Without a sample rate from initialisation the job is taken off the queue and dropped, so
      // texts do not pile up.
      if (rate_ <= 0) continue;
      std::vector<int16_t> samples = Synthesize(job.text, job.identifier, job.rate, job.volume, cancelled);
      if (cancelled()) continue;
      if (!job.wavFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(job.wavFolder, ec);
        const std::filesystem::path wav = NextWavFile(job.wavFolder);
        // The text first, so that whoever sees the WAV file can read what it says.
        std::filesystem::path text = wav;
        ReplaceFile(text.replace_extension(".txt"), job.text);
        WriteWav(wav, samples, rate_);
      } else {
        PlayPcm(samples, rate_, cancelled);
      }
    }
  }

  const int rate_;
  const std::vector<Voice> voices_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::atomic<uint64_t> generation_{0};
  bool quit_ = false;
  std::thread worker_;  // last: starts when everything else is ready
};

class SayText final : public ISayText {
 public:
  void Speak(const std::string& utf8Text, int, int volume, int speed, int voice) override {
    Engine& engine = Engine::Instance();
    const auto& voices = engine.Voices();
    if (voices.empty()) return;
    // Here the voice counts from 0, while GetVoiceName counts from 1: name 1 belongs to voice 0.
    // The return on an empty list above keeps voices[voice] valid.
    if (voice < 0 || voice >= static_cast<int>(voices.size())) voice = 0;
    const char* folder = std::getenv("SAYTEXT_WAV_DIR");
    engine.Post({utf8Text, EspeakRate(speed), EspeakVolume(volume), voices[voice].identifier,
                 folder && *folder ? std::filesystem::path(folder) : std::filesystem::path()});
  }

  int GetVoiceCount() override { return static_cast<int>(Engine::Instance().Voices().size()); }

  std::string GetVoiceName(int index) override {
    const auto& voices = Engine::Instance().Voices();
    if (index < 1 || index > static_cast<int>(voices.size())) return {};
    return voices[index - 1].name;
  }

  void StopSpeaking() override { Engine::Instance().Stop(); }
};

const char* const kClasses[] = {kSayTextClassId, nullptr};

}  // namespace
}  // namespace cafe::speech

extern "C" __attribute__((visibility("default"))) const char* const* CafeComponentClasses() {
  return cafe::speech::kClasses;
}

extern "C" __attribute__((visibility("default"))) int CafeComponentCreate(
    const char* classId, const char* interfaceId, void** object) {
  using namespace cafe::speech;
  // The class identifier matches in either letter case; the interface name must match exactly. On
  // 1 or 2 *object is left untouched. On 0 the caller gets a new instance and must read the
  // pointer back as ISayText*, the type it had when it became void*.
  if (!classId || strcasecmp(classId, kSayTextClassId) != 0) return 1;
  if (!interfaceId || std::strcmp(interfaceId, kSayTextInterfaceId) != 0) return 2;
  *object = static_cast<ISayText*>(new SayText);
  return 0;
}
