#pragma once
// Sound: clips by name (files under content/sounds/, e.g. "strzal" or "strzal.wav"), sources
// that play them, and the output that makes them heard. Without an output (tools, tests) the
// sources only record what they played, which tools read back.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/value.h"

namespace kostka {

struct AudioClip {
  std::string name;
  bool empty() const { return name.empty(); }
  bool operator==(const AudioClip&) const = default;
};

// Clips travel as their names.
template <>
struct ValueCodec<AudioClip> {
  static TypeDesc desc() { return TypeDesc{Kind::String}; }
  static Value to(const AudioClip& c) { return Value(c.name); }
  static bool from(const Value& v, AudioClip& out) {
    if (v.isNull()) return out = {}, true;
    if (auto s = v.as<std::string>()) return out.name = *s, true;
    return false;
  }
};

// The file of a clip: <content root>/sounds/<name>, with ".wav" added when the name has no
// extension. Empty when there is no such file.
std::filesystem::path soundFile(const std::filesystem::path& root, std::string_view clip);
// The length of a clip in seconds, read from its file (0 when unknown).
float clipLength(const std::filesystem::path& root, std::string_view clip);

struct PlayedSound {
  std::string clip;
  std::string object;  // path of the source's object
  float volume = 1;
  bool loop = false;
  bool once = false;  // played over whatever else plays (playOnce)
  double time = 0;    // game time
};

// What the window provides to play sound for real.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // A voice plays a clip file; voices are numbered by the caller.
  virtual void play(uint64_t voice, const std::filesystem::path& file, float volume, bool loop) = 0;
  virtual void stop(uint64_t voice) = 0;
  virtual void setVolume(uint64_t voice, float volume) = 0;
};
// nullptr: headless.
void setAudioOutput(AudioOutput* output);
AudioOutput* audioOutput();

// Every sound played in that world since the last call, by any of its sources, in order.
std::vector<PlayedSound> takePlayedSounds(World& world);

class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;

  // Plays the clip from the start, stopping what this source played before.
  void play();
  void stop();
  // Plays a clip over whatever else this source plays.
  void playOnce(const AudioClip& c, float volumeScale = 1);
  void playOnce() { playOnce(clip); }
  bool isPlaying() const;
  void setVolume(float v);

  // What this source played since the last call.
  std::vector<PlayedSound> takePlayed();

  void activated() override;
  void deactivated() override;
  void destroyed() override;

 private:
  void record(const AudioClip& c, float vol, bool looped, bool once);
  std::vector<PlayedSound> played_;
  uint64_t voice_ = 0;
  std::vector<uint64_t> onceVoices_;
  double startedAt_ = -1;
  float length_ = 0;
};

}  // namespace kostka
