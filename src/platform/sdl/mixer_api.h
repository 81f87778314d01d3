#pragma once
// The SDL_mixer functions the game calls, reached through a table. Built with
// PT_MIXER_RUNTIME_LOAD, the library is not linked: the table is filled through SDL's
// portable loader (SDL_LoadObject) the first time it is asked for, which keeps the
// mixer and its codecs (fluidsynth, glib, jack, sndfile, ...) out of the process until
// the game wants sound, after its first frame. Without it, the table points at the
// linked library (for platforms that must link it statically).
#include <SDL_mixer.h>

#include <string>

namespace pt::sdl {

struct MixerApi {
  int (*Init)(int flags);
  void (*Quit)();
  int (*OpenAudio)(int frequency, Uint16 format, int channels, int chunksize);
  void (*CloseAudio)();
  int (*AllocateChannels)(int n);
  int (*QuerySpec)(int* frequency, Uint16* format, int* channels);
  Mix_Chunk* (*LoadWAV_RW)(SDL_RWops* src, int freesrc);
  Mix_Music* (*LoadMUS_RW)(SDL_RWops* src, int freesrc);
  void (*FreeChunk)(Mix_Chunk* chunk);
  void (*FreeMusic)(Mix_Music* music);
  int (*PlayChannelTimed)(int channel, Mix_Chunk* chunk, int loops, int ticks);
  int (*PlayMusic)(Mix_Music* music, int loops);
  int (*HaltChannel)(int channel);
  int (*HaltMusic)();
  int (*Playing)(int channel);
  int (*PlayingMusic)();
  void (*Pause)(int channel);
  void (*Resume)(int channel);
  void (*PauseMusic)();
  void (*ResumeMusic)();
  double (*MusicDuration)(Mix_Music* music);
};

// The table, or null with the reason in error. Loading is tried once; later calls give
// the same answer. POEM_TILES_MIXER_LIBRARY names another library file to load.
const MixerApi* Mixer(std::string& error);

// Whether the mixer is loaded at run time (true) or linked.
bool MixerLoadedAtRunTime();

}  // namespace pt::sdl
