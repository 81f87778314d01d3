#pragma once
// Sound through SDL_mixer: effects on mixer channel 0, music as one Mix_Music that may
// loop. Without an audio device the game runs silently: clips load as invalid and the
// sources do nothing.
#include <SDL_mixer.h>

#include <deque>
#include <string>

#include "platform/services.h"

namespace pt::sdl {

class SdlAudio : public Audio {
 public:
  // Opens the default device (SDL_AUDIODRIVER picks the driver). Clips are read
  // through resources.
  SdlAudio(Resources* resources, Logger* log);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool open() const { return open_; }
  AudioClip LoadClip(const std::string& path) override;
  AudioSource& Effects() override { return effects_; }
  AudioSource& Music() override { return music_; }

  // For the app going to the background and back.
  void Pause();
  void Resume();

 private:
  struct ClipData {
    std::string path;
    std::string bytes;  // kept: Mix_Music streams from them
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
  };
  Mix_Chunk* ChunkOf(int id);
  Mix_Music* MusicOf(int id);

  class Source : public AudioSource {
   public:
    Source(SdlAudio& owner, bool music) : owner_(owner), music_(music) {}
    void SetClip(AudioClip clip) override { clip_ = clip; }
    AudioClip clip() const override { return clip_; }
    void SetLoop(bool loop) override { loop_ = loop; }
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override;

   private:
    SdlAudio& owner_;
    bool music_;
    AudioClip clip_;
    bool loop_ = false;
    bool started_ = false;  // this source started what the channel or music plays
  };

  Resources* resources_;
  Logger* log_;
  bool open_ = false;
  int frequency_ = 0, channels_ = 0;
  Uint16 format_ = 0;
  std::deque<ClipData> clips_;  // a deque: clips never move once loaded
  Source effects_{*this, false};
  Source music_{*this, true};
};

}  // namespace pt::sdl
