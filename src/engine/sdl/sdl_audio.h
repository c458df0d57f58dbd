#pragma once
// The audio model's output through SDL2: short clip files (WAV) read once, converted to the
// device's format and mixed in SDL's audio callback.
#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/audio.h"

namespace kostka {

class SdlAudio : public AudioOutput {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default device (SDL's audio must be initialised). False with `error` set when
  // there is none.
  bool open(std::string* error);
  void close();

  void play(uint64_t voice, const std::filesystem::path& file, float volume, bool loop) override;
  void stop(uint64_t voice) override;
  void setVolume(uint64_t voice, float volume) override;

  // Voices playing now (for tests).
  int voiceCount();

 private:
  struct Clip {
    std::vector<float> samples;  // interleaved stereo at the device's rate
  };
  struct Voice {
    uint64_t id;
    std::shared_ptr<const Clip> clip;
    size_t position = 0;
    float volume = 1;
    bool loop = false;
  };
  static void callback(void* self, Uint8* stream, int length);
  void mix(float* out, int frames);
  std::shared_ptr<const Clip> clip(const std::filesystem::path& file);

  static constexpr size_t kMaxVoices = 32;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  std::map<std::string, std::shared_ptr<const Clip>> clips_;
  std::vector<Voice> voices_;  // touched under the device lock
};

}  // namespace kostka
