/*
 * Turns the calls on a source into numbered voices on the current output and logs what was played,
 * once for the source and once for its world. The log is written whether or not an output is set,
 * the source is muted or the clip's file exists. Whether a source is playing is worked out from
 * game time and the length read from the file, without asking the output. Voice numbers come from
 * one counter shared by the sources of all worlds.
 */
#include "engine/media/audio.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/world.h"
#include "engine/world_part.h"

namespace kostka {

namespace {

AudioOutput* gOutput = nullptr;
// Counts from 1, because 0 in voice_ means that the source has no voice.
std::atomic<uint64_t> gNextVoice = 1;
// Kept bounded: in the window nobody reads them.
constexpr size_t kMaxRecorded = 1000;
struct PlayedSoundList {
  std::vector<PlayedSound> sounds;
};

std::vector<PlayedSound>& recorded(World& world) {
  return worldPart<PlayedSoundList>(world).sounds;
}

// Puts the bytes together lowest first, as RIFF stores them, whatever the machine's own order: 10
// 01 00 00 in hex gives 272.
uint32_t readU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Seconds of sound in a RIFF/WAVE file, from its byte rate and data size.
float wavLength(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return 0;
  if (std::string(reinterpret_cast<char*>(head), 4) != "RIFF" ||
      std::string(reinterpret_cast<char*>(head) + 8, 4) != "WAVE")
    return 0;
  uint32_t byteRate = 0;
  // Looks at no more than 64 chunks, so a damaged file cannot keep the loop going for long.
  for (int guard = 0; guard < 64; ++guard) {
    unsigned char chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return 0;
    std::string id(reinterpret_cast<char*>(chunk), 4);
    uint32_t size = readU32(chunk + 4);
    if (id == "fmt ") {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return 0;
      byteRate = readU32(fmt + 8);
      // Chunks are padded to an even length: a size of 17 leaves 1 byte of content and 1 of
      // padding to skip.
      in.seekg(std::streamoff(size - 16 + (size & 1)), std::ios::cur);
    } else if (id == "data") {
      // 176400 bytes at 88200 a second make 2 seconds. A data chunk met before "fmt " gives 0, as
      // the byte rate is not known yet.
      return byteRate ? float(size) / float(byteRate) : 0;
    } else {
      in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
    }
  }
  return 0;
}

}  // namespace

std::filesystem::path soundFile(const std::filesystem::path& root, std::string_view clip) {
  if (clip.empty()) return {};
  // Clip names come from scene files: keep them inside the sounds folder.
  std::filesystem::path rel(clip);
  for (auto& part : rel)
    if (part == ".." || part.is_absolute() || part == "/") return {};
  std::filesystem::path p = root / "sounds" / rel;
  if (!p.has_extension()) p += ".wav";
  // With an error code the check reports trouble as false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) ? p : std::filesystem::path();
}

float clipLength(const std::filesystem::path& root, std::string_view clip) {
  // The content's files do not change while the game runs; worlds on threads of their own
  // share the lengths read.
  static std::mutex mutex;
  static std::map<std::string, float, std::less<>> cache;
  // The line break keeps pairs apart that would otherwise join to the same text, such as "a" with
  // "bc" and "ab" with "c".
  std::string key = root.string() + '\n' + std::string(clip);
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::filesystem::path f = soundFile(root, clip);
  float len = f.empty() ? 0 : wavLength(f);
  // A length of 0 is kept too, so a missing file is looked for only once.
  cache.emplace(std::move(key), len);
  return len;
}

void setAudioOutput(AudioOutput* output) {
  gOutput = output;
}
AudioOutput* audioOutput() {
  return gOutput;
}

std::vector<PlayedSound> takePlayedSounds(World& world) {
  return std::exchange(recorded(world), {});
}

// The two lists are emptied separately, by takePlayed and takePlayedSounds; a full one drops its
// oldest entry.
void AudioSource::record(const AudioClip& c, float vol, bool looped, bool once) {
  PlayedSound s{c.name, objectPath(gameObject()), vol, looped, once, world().clock().time};
  if (played_.size() >= kMaxRecorded) played_.erase(played_.begin());
  played_.push_back(s);
  auto& all = recorded(world());
  if (all.size() >= kMaxRecorded) all.erase(all.begin());
  all.push_back(std::move(s));
}

// The old voice ends even when the clip is empty, while sounds from playOnce go on. A muted source
// still gets its start time and length, so isPlaying answers as if it were heard.
void AudioSource::play() {
  if (voice_ && gOutput) gOutput->stop(voice_);
  voice_ = 0;
  startedAt_ = -1;
  if (clip.empty()) return;
  voice_ = gNextVoice++;
  startedAt_ = world().clock().time;
  length_ = clipLength(world().resources().root(), clip.name);
  record(clip, volume, loop, false);
  if (gOutput && !mute)
    if (auto f = soundFile(world().resources().root(), clip.name); !f.empty())
      gOutput->play(voice_, f, volume, loop);
}

void AudioSource::stop() {
  if (gOutput) {
    if (voice_) gOutput->stop(voice_);
    for (uint64_t v : onceVoices_) gOutput->stop(v);
  }
  voice_ = 0;
  onceVoices_.clear();
  startedAt_ = -1;
}

// Leaves voice_ and startedAt_ alone, so isPlaying does not count these sounds.
void AudioSource::playOnce(const AudioClip& c, float volumeScale) {
  if (c.empty()) return;
  float vol = volume * volumeScale;
  record(c, vol, false, true);
  if (!gOutput || mute) return;
  auto f = soundFile(world().resources().root(), c.name);
  if (f.empty()) return;
  uint64_t v = gNextVoice++;
  // Forget voices long finished; a source rarely has more than a few at once.
  if (onceVoices_.size() > 32) onceVoices_.erase(onceVoices_.begin());
  onceVoices_.push_back(v);
  gOutput->play(v, f, vol, false);
}

bool AudioSource::isPlaying() const {
  if (startedAt_ < 0) return false;
  // A clip of unknown length counts as playing only while loop is set.
  return loop || world().clock().time - startedAt_ < double(length_);
}

// Sounds already started by playOnce keep the volume they began with.
void AudioSource::setVolume(float v) {
  volume = v;
  if (gOutput && voice_) gOutput->setVolume(voice_, v);
}

std::vector<PlayedSound> AudioSource::takePlayed() {
  std::vector<PlayedSound> out = std::move(played_);
  played_.clear();
  return out;
}

void AudioSource::activated() {
  if (playOnAwake) play();
}

void AudioSource::deactivated() {
  stop();
}

void AudioSource::destroyed() {
  stop();
}

KOSTKA_REGISTER(AudioSource) {
  t.field("clip", &AudioSource::clip);
  t.field("volume", &AudioSource::volume);
  t.field("loop", &AudioSource::loop);
  t.field("playOnAwake", &AudioSource::playOnAwake);
  t.field("mute", &AudioSource::mute);
  t.method("play", &AudioSource::play);
  t.method("stop", &AudioSource::stop);
}

}  // namespace kostka
