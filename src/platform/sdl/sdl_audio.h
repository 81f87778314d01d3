#pragma once
// Sound through SDL_mixer: effects on mixer channel 0, music as one Mix_Music that may
// loop. Without an audio device (or without the mixer library) the game runs silently.
// In the browser the music goes instead to the page's audio graph (browser_calls.h),
// decoded there and looped by the browser's audio thread, so that a frame that runs long
// makes no gap in it; the effects stay on SDL's node.
//
// The device can be opened after the first frame is on screen (Open): until then clips
// load as files whose length is read from their headers, and a source told to play is
// remembered and starts when the device opens. Clips are decoded after the device opens,
// one per Poll, or when first played.
#include <SDL.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sdl/mixer_api.h"
#include "platform/services.h"

namespace pt::sdl {

// Length in seconds of an Ogg Vorbis or Ogg Opus file, from its first and last pages;
// nullopt when the bytes are not such a file.
std::optional<double> OggLength(std::string_view bytes);

class SdlAudio : public Audio {
 public:
  enum class When { Now, Later };
  // With When::Now, opens the device at once; with When::Later, waits for Open. The
  // device is the default one (SDL_AUDIODRIVER picks the driver); clips are read
  // through resources. bufferFrames is the device's buffer in sample frames: the longest
  // stall of the loop that feeds it which is not heard, and the delay of every sound.
  SdlAudio(Resources* resources, Logger* log, When when = When::Now, int bufferFrames = kDefaultBufferFrames);
  static constexpr int kDefaultBufferFrames = 1024;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Loads the mixer when it is loaded at run time, opens the device and starts what was
  // asked to play. Tried once; false (and one log line) when there is no sound.
  bool Open();
  bool open() const { return open_; }
  // Once a frame: decodes the next clip not yet decoded. Cheap when there is none.
  void Poll();
  // Long clips (music) are then read from their files as they play instead of being
  // kept in memory; open gives a stream of an asset, or null.
  using Opener = std::function<SDL_RWops*(const std::string& path)>;
  void StreamLongClipsWith(Opener open) { opener_ = std::move(open); }

  AudioClip LoadClip(const std::string& path) override;
  AudioSource& Effects() override { return effects_; }
  AudioSource& Music() override { return music_; }

  // For the app going to the background and back.
  void Pause();
  void Resume();

 private:
  struct ClipData {
    std::string path;
    std::string bytes;  // kept: Mix_Music streams from them (unless streamed from the file)
    bool streamed = false;
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    bool failed = false;  // could not be decoded; not tried again
    bool inPage = false;  // handed to the page's audio graph (the browser's music)
  };
  SDL_RWops* Stream(const ClipData& c);  // freed by the mixer
  std::optional<double> StreamedLength(const std::string& path);
  Mix_Chunk* ChunkOf(int id);
  Mix_Music* MusicOf(int id);
#ifdef __EMSCRIPTEN__
  // Plays a clip as the music in the page's audio graph, handing it over the first time.
  bool PlayInPage(int id, bool loop);
#endif

  class Source : public AudioSource {
   public:
    Source(SdlAudio& owner, bool music) : owner_(owner), music_(music) {}
    void SetClip(AudioClip clip) override { clip_ = clip; }
    AudioClip clip() const override { return clip_; }
    void SetLoop(bool loop) override { loop_ = loop; }
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override;
    // Open has run: start what Play asked for before, or forget it without a device.
    void Opened(bool ok);

   private:
    SdlAudio& owner_;
    bool music_;
    AudioClip clip_;
    bool loop_ = false;
    bool started_ = false;  // this source started what the channel or music plays
    bool waiting_ = false;  // asked to play before the device was open
  };

  Resources* resources_;
  Logger* log_;
  int bufferFrames_;
  const MixerApi* mix_ = nullptr;
  Opener opener_;
  bool tried_ = false;  // Open has run
  bool open_ = false;
  int frequency_ = 0, channels_ = 0;
  Uint16 format_ = 0;
  size_t nextDecode_ = 0;  // Poll decodes clips from here on
  std::deque<ClipData> clips_;  // a deque: clips never move once loaded
  Source effects_{*this, false};
  Source music_{*this, true};
};

}  // namespace pt::sdl
