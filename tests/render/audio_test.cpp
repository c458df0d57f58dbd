// Sound through SDL's audio (its silent "dummy" device here): voices start, replace, stop and
// are capped; a clip that cannot be read plays nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/sdl/sdl_audio.h"

namespace kostka {
namespace {

namespace fs = std::filesystem;

// A tenth of a second of a 16-bit mono tone at 22050 Hz.
void writeWav(const fs::path& file) {
  const uint32_t rate = 22050, samples = rate / 10;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t((i % 50) * 400 - 10000)));
}

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    std::string error;
    ASSERT_TRUE(audio.open(&error)) << error;
    clip = fs::temp_directory_path() / ("kostka_audio_test_" + std::to_string(getpid()) + ".wav");
    writeWav(clip);
  }
  void TearDown() override {
    audio.close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    fs::remove(clip);
  }
  SdlAudio audio;
  fs::path clip;
};

TEST_F(Audio, VoicesStartReplaceAndStop) {
  // Looping, so that none ends on its own while the test looks.
  audio.play(1, clip, 1, true);
  EXPECT_EQ(audio.voiceCount(), 1);
  audio.play(1, clip, 0.5f, true);
  EXPECT_EQ(audio.voiceCount(), 1) << "a voice plays one clip at a time";
  audio.play(2, clip, 1, true);
  EXPECT_EQ(audio.voiceCount(), 2);
  audio.stop(1);
  EXPECT_EQ(audio.voiceCount(), 1);
  audio.play(3, clip.string() + ".missing", 1, true);
  EXPECT_EQ(audio.voiceCount(), 1) << "an unreadable clip plays nothing";
}

TEST_F(Audio, TooManyVoicesDropTheOldest) {
  for (uint64_t v = 1; v <= 40; ++v) audio.play(v, clip, 1, true);
  EXPECT_EQ(audio.voiceCount(), 32);
  audio.stop(40);
  audio.stop(1);  // long gone
  EXPECT_EQ(audio.voiceCount(), 31);
}

}  // namespace
}  // namespace kostka
