#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

namespace pt::sdl {

namespace {
constexpr int kEffectsChannel = 0;
// Clips up to this size are decoded whole when loaded; longer ones stream as music.
constexpr size_t kDecodeWholeBytes = 256 * 1024;
}  // namespace

SdlAudio::SdlAudio(Resources* resources, Logger* log) : resources_(resources), log_(log) {
  std::string why;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
  } else {
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      why = Mix_GetError();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
      open_ = true;
      Mix_AllocateChannels(1);
      Mix_QuerySpec(&frequency_, &format_, &channels_);
    }
  }
  if (!open_ && log_) log_->Log("audio: no sound device (" + why + "); the game runs silently");
}

SdlAudio::~SdlAudio() {
  if (!open_) return;
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  for (ClipData& c : clips_) {
    if (c.chunk) Mix_FreeChunk(c.chunk);
    if (c.music) Mix_FreeMusic(c.music);
  }
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioClip SdlAudio::LoadClip(const std::string& path) {
  if (!open_ || !resources_) return {};
  std::optional<std::string> bytes = resources_->LoadBytes(path);
  if (!bytes) {
    if (log_) log_->Log("audio: cannot read " + path);
    return {};
  }
  ClipData& c = clips_.emplace_back();
  c.path = path;
  c.bytes = std::move(*bytes);
  double length = 0;
  if (c.bytes.size() <= kDecodeWholeBytes) {
    c.chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1);
    if (c.chunk) {
      const int bits = SDL_AUDIO_BITSIZE(format_);
      const double bytesPerSecond = static_cast<double>(frequency_) * channels_ * (bits / 8);
      if (bytesPerSecond > 0) length = c.chunk->alen / bytesPerSecond;
    }
  }
  if (!c.chunk) {
    c.music = Mix_LoadMUS_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1);
    if (!c.music) {
      if (log_) log_->Log("audio: cannot decode " + path + ": " + Mix_GetError());
      clips_.pop_back();
      return {};
    }
    length = Mix_MusicDuration(c.music);
  }
  return AudioClip{static_cast<int>(clips_.size()) - 1, length < 0 ? 0 : length};
}

Mix_Chunk* SdlAudio::ChunkOf(int id) {
  if (id < 0 || static_cast<size_t>(id) >= clips_.size()) return nullptr;
  ClipData& c = clips_[static_cast<size_t>(id)];
  if (!c.chunk && !c.bytes.empty()) {
    c.chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1);
    if (!c.chunk && log_) log_->Log("audio: cannot decode " + c.path + ": " + Mix_GetError());
    if (!c.chunk) c.bytes.clear();  // do not try again
  }
  return c.chunk;
}

Mix_Music* SdlAudio::MusicOf(int id) {
  if (id < 0 || static_cast<size_t>(id) >= clips_.size()) return nullptr;
  ClipData& c = clips_[static_cast<size_t>(id)];
  if (!c.music && !c.bytes.empty()) {
    c.music = Mix_LoadMUS_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1);
    if (!c.music && log_) log_->Log("audio: cannot decode " + c.path + ": " + Mix_GetError());
  }
  return c.music;
}

void SdlAudio::Pause() {
  if (!open_) return;
  Mix_Pause(-1);
  Mix_PauseMusic();
}

void SdlAudio::Resume() {
  if (!open_) return;
  Mix_Resume(-1);
  Mix_ResumeMusic();
}

void SdlAudio::Source::Play() {
  if (!owner_.open_ || !clip_.valid()) return;
  if (music_) {
    Mix_Music* m = owner_.MusicOf(clip_.id);
    started_ = m && Mix_PlayMusic(m, loop_ ? -1 : 1) == 0;
  } else {
    Mix_Chunk* c = owner_.ChunkOf(clip_.id);
    started_ = c && Mix_PlayChannel(kEffectsChannel, c, loop_ ? -1 : 0) == kEffectsChannel;
  }
}

void SdlAudio::Source::Stop() {
  if (!owner_.open_ || !started_) return;
  if (music_)
    Mix_HaltMusic();
  else
    Mix_HaltChannel(kEffectsChannel);
  started_ = false;
}

bool SdlAudio::Source::IsPlaying() const {
  if (!owner_.open_ || !started_) return false;
  return music_ ? Mix_PlayingMusic() != 0 : Mix_Playing(kEffectsChannel) != 0;
}

}  // namespace pt::sdl
