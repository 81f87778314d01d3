#include "platform/sdl/mixer_api.h"

#include <SDL.h>

#include <cstdlib>

#ifndef PT_MIXER_LIBRARY
#define PT_MIXER_LIBRARY "libSDL2_mixer-2.0.so.0"
#endif

namespace pt::sdl {

#if PT_MIXER_RUNTIME_LOAD

namespace {

struct Loaded {
  MixerApi api{};
  bool ok = false;
  std::string error;
};

template <class Fn>
bool Bind(void* lib, const char* name, Fn*& out, std::string& error) {
  out = reinterpret_cast<Fn*>(SDL_LoadFunction(lib, name));
  if (!out && error.empty()) error = std::string("no ") + name + " in the mixer library";
  return out != nullptr;
}

Loaded LoadNow() {
  Loaded l;
  const char* env = std::getenv("POEM_TILES_MIXER_LIBRARY");
  const std::string file = env && *env ? env : PT_MIXER_LIBRARY;
  // Kept for the life of the process: the mixer's audio thread may outlive any owner.
  void* lib = SDL_LoadObject(file.c_str());
  if (!lib) {
    l.error = "cannot load " + file + ": " + SDL_GetError();
    return l;
  }
  MixerApi& a = l.api;
  std::string& e = l.error;
  bool ok = true;
  ok &= Bind(lib, "Mix_Init", a.Init, e);
  ok &= Bind(lib, "Mix_Quit", a.Quit, e);
  ok &= Bind(lib, "Mix_OpenAudio", a.OpenAudio, e);
  ok &= Bind(lib, "Mix_CloseAudio", a.CloseAudio, e);
  ok &= Bind(lib, "Mix_AllocateChannels", a.AllocateChannels, e);
  ok &= Bind(lib, "Mix_QuerySpec", a.QuerySpec, e);
  ok &= Bind(lib, "Mix_LoadWAV_RW", a.LoadWAV_RW, e);
  ok &= Bind(lib, "Mix_LoadMUS_RW", a.LoadMUS_RW, e);
  ok &= Bind(lib, "Mix_FreeChunk", a.FreeChunk, e);
  ok &= Bind(lib, "Mix_FreeMusic", a.FreeMusic, e);
  ok &= Bind(lib, "Mix_PlayChannelTimed", a.PlayChannelTimed, e);
  ok &= Bind(lib, "Mix_PlayMusic", a.PlayMusic, e);
  ok &= Bind(lib, "Mix_HaltChannel", a.HaltChannel, e);
  ok &= Bind(lib, "Mix_HaltMusic", a.HaltMusic, e);
  ok &= Bind(lib, "Mix_Playing", a.Playing, e);
  ok &= Bind(lib, "Mix_PlayingMusic", a.PlayingMusic, e);
  ok &= Bind(lib, "Mix_Pause", a.Pause, e);
  ok &= Bind(lib, "Mix_Resume", a.Resume, e);
  ok &= Bind(lib, "Mix_PauseMusic", a.PauseMusic, e);
  ok &= Bind(lib, "Mix_ResumeMusic", a.ResumeMusic, e);
  ok &= Bind(lib, "Mix_MusicDuration", a.MusicDuration, e);
  l.ok = ok;
  if (!ok) SDL_UnloadObject(lib);
  return l;
}

}  // namespace

const MixerApi* Mixer(std::string& error) {
  static const Loaded loaded = LoadNow();
  error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

bool MixerLoadedAtRunTime() { return true; }

#else

const MixerApi* Mixer(std::string& error) {
  static const MixerApi api{Mix_Init,        Mix_Quit,          Mix_OpenAudio,       Mix_CloseAudio,
                            Mix_AllocateChannels, Mix_QuerySpec, Mix_LoadWAV_RW,  Mix_LoadMUS_RW,
                            Mix_FreeChunk,   Mix_FreeMusic,     Mix_PlayChannelTimed, Mix_PlayMusic,
                            Mix_HaltChannel, Mix_HaltMusic,     Mix_Playing,         Mix_PlayingMusic,
                            Mix_Pause,       Mix_Resume,        Mix_PauseMusic,      Mix_ResumeMusic,
                            Mix_MusicDuration};
  error.clear();
  return &api;
}

bool MixerLoadedAtRunTime() { return false; }

#endif

}  // namespace pt::sdl
