/*
 * Supplies a table of SDL_mixer functions, so that callers reach the mixer through pointers. With
 * PT_MIXER_RUNTIME_LOAD set, the first call to Mixer opens the shared library and looks each
 * function up by name; otherwise the table holds the functions linked into the program. In the
 * run-time form a failed load gives a null table and an error text.
 */
#include "platform/sdl/mixer_api.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/symbol_table.h"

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

Loaded LoadNow() {
  Loaded l;
  const char* env = std::getenv("POEM_TILES_MIXER_LIBRARY");
  // A variable that is set but empty counts as unset.
  const std::string file = env && *env ? env : PT_MIXER_LIBRARY;
  // Kept for the life of the process: the mixer's audio thread may outlive any owner.
  void* lib = SDL_LoadObject(file.c_str());
  if (!lib) {
    l.error = "cannot load " + file + ": " + SDL_GetError();
    return l;
  }
  MixerApi& a = l.api;
  SymbolTable bind([lib](const char* name) { return SDL_LoadFunction(lib, name); }, "the mixer library");
  bind("Mix_Init", a.Init);
  bind("Mix_Quit", a.Quit);
  bind("Mix_OpenAudio", a.OpenAudio);
  bind("Mix_CloseAudio", a.CloseAudio);
  bind("Mix_AllocateChannels", a.AllocateChannels);
  bind("Mix_QuerySpec", a.QuerySpec);
  bind("Mix_LoadWAV_RW", a.LoadWAV_RW);
  bind("Mix_LoadMUS_RW", a.LoadMUS_RW);
  bind("Mix_FreeChunk", a.FreeChunk);
  bind("Mix_FreeMusic", a.FreeMusic);
  bind("Mix_PlayChannelTimed", a.PlayChannelTimed);
  bind("Mix_PlayMusic", a.PlayMusic);
  bind("Mix_HaltChannel", a.HaltChannel);
  bind("Mix_HaltMusic", a.HaltMusic);
  bind("Mix_Playing", a.Playing);
  bind("Mix_PlayingMusic", a.PlayingMusic);
  bind("Mix_Pause", a.Pause);
  bind("Mix_Resume", a.Resume);
  bind("Mix_PauseMusic", a.PauseMusic);
  bind("Mix_ResumeMusic", a.ResumeMusic);
  bind("Mix_MusicDuration", a.MusicDuration);
  l.ok = bind.ok();
  l.error = bind.error();
  // Runs only when binding failed; the pointers already in l.api then dangle, so Mixer must hold
  // the table back unless ok is true.
  if (!l.ok) SDL_UnloadObject(lib);
  return l;
}

}  // namespace

const MixerApi* Mixer(std::string& error) {
  // Loaded once, on the first call, and a failure is kept too: later calls return null with the
  // same error, even if the environment variable has changed since.
  static const Loaded loaded = LoadNow();
  error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

bool MixerLoadedAtRunTime() { return true; }

#else

const MixerApi* Mixer(std::string& error) {
  // Filled by position, so the order must match MixerApi's members: Mix_Pause and Mix_Resume share
  // a signature, and swapping them would still compile.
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
