/*
 * Plays WAV files by mixing voices into one stereo float stream for an SDL audio device. play
 * converts a file once, caches it by path and adds a voice; SDL then calls callback on its audio
 * thread, where mix adds the voices together. Both threads use voices_, so the control methods
 * lock the device around it, and SDL holds that lock during the callback. Until open succeeds,
 * those methods do nothing.
 */
#include "engine/sdl/sdl_audio.h"

#include <algorithm>
#include <cstring>

#include "engine/log.h"

namespace kostka {

SdlAudio::~SdlAudio() {
  close();
}

bool SdlAudio::open(std::string* error) {
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudio::callback;
  want.userdata = this;
  // Only the frequency may differ from the request, so mix can count on stereo floats; rate_ keeps
  // the real frequency for converting clips.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  rate_ = have.freq;
  // SDL opens devices paused, so the callback starts only after this.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  // No lock is needed here, as the callback no longer runs once the device is closed.
  voices_.clear();
}

// A file that fails to load is cached as an empty clip, so it is not read again on later plays.
std::shared_ptr<const SdlAudio::Clip> SdlAudio::clip(const std::filesystem::path& file) {
  std::string key = file.string();
  if (auto it = clips_.find(key); it != clips_.end()) return it->second;
  auto c = std::make_shared<Clip>();
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(key.c_str(), &spec, &data, &bytes)) {
    log::once(log::Level::Warning, fmt::format("cannot play '{}': {}", key, SDL_GetError()));
  } else {
    SDL_AudioStream* s =
        SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 2, rate_);
    // The flush makes the stream release samples it still holds back for resampling; without it
    // the end of the clip could be lost.
    if (s && SDL_AudioStreamPut(s, data, int(bytes)) == 0 && SDL_AudioStreamFlush(s) == 0) {
      c->samples.resize(size_t(SDL_AudioStreamAvailable(s)) / sizeof(float));
      int got = SDL_AudioStreamGet(s, c->samples.data(), int(c->samples.size() * sizeof(float)));
      c->samples.resize(got > 0 ? size_t(got) / sizeof(float) : 0);
    }
    if (s) SDL_FreeAudioStream(s);
    SDL_FreeWAV(data);
  }
  clips_.emplace(key, c);
  return c;
}

void SdlAudio::play(uint64_t voice, const std::filesystem::path& file, float volume, bool loop) {
  if (!device_) return;
  // Loading happens before the lock, so that slow file reading does not stall the audio thread.
  auto c = clip(file);
  // An empty looping clip would keep mix in its inner loop forever.
  if (c->samples.empty()) return;
  SDL_LockAudioDevice(device_);
  voices_.erase(
      std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; }),
      voices_.end());
  // Too many at once: the oldest goes.
  if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
  voices_.push_back({voice, std::move(c), 0, volume, loop});
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::stop(uint64_t voice) {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  voices_.erase(
      std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; }),
      voices_.end());
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::setVolume(uint64_t voice, float volume) {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  for (Voice& v : voices_)
    if (v.id == voice) v.volume = volume;
  SDL_UnlockAudioDevice(device_);
}

int SdlAudio::voiceCount() {
  if (!device_) return 0;
  SDL_LockAudioDevice(device_);
  int n = int(voices_.size());
  SDL_UnlockAudioDevice(device_);
  return n;
}

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  // length is in bytes and a stereo float frame takes 8, so 8192 bytes are 1024 frames.
  static_cast<SdlAudio*>(self)->mix(reinterpret_cast<float*>(stream),
                                    length / int(2 * sizeof(float)));
}

void SdlAudio::mix(float* out, int frames) {
  std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
  const size_t want = size_t(frames) * 2;
  for (Voice& v : voices_) {
    const auto& s = v.clip->samples;
    size_t i = 0;
    // Positions count single floats, not frames. With want 2048, a looping clip of 1500 adds 1500,
    // rewinds, adds 548 and stays at 548; a non-looping one leaves the rest untouched.
    while (i < want) {
      if (v.position >= s.size()) {
        if (!v.loop) break;
        v.position = 0;
      }
      size_t n = std::min(want - i, s.size() - v.position);
      for (size_t k = 0; k < n; ++k) out[i + k] += s[v.position + k] * v.volume;
      i += n;
      v.position += n;
    }
  }
  voices_.erase(std::remove_if(
                    voices_.begin(), voices_.end(),
                    [](const Voice& v) { return !v.loop && v.position >= v.clip->samples.size(); }),
                voices_.end());
  // Clamping waits until all voices are summed: 0.8 and 0.7 give 1.5, which becomes 1.0.
  for (size_t i = 0; i < want; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace kostka
