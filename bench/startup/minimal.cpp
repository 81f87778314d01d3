// The least a program can do to show what the game's first frame shows: an SDL window of
// the same size and title, the same renderer choice, and one Chinese label drawn with the
// game's Kai font. It logs its first presented frame the way the game does. With --music
// it also streams that music file through SDL_mixer once the first frame is up, as the game
// starts its sound (the reference the game is measured against).
//
// Usage: pt_bench_minimal [--size WxH] [--frames N] [--music FILE]
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  int w = 1280, h = 720, frames = 30;
  const char* music = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2) continue;
    if (std::strcmp(argv[i], "--music") == 0) {
      music = argv[i + 1];
      continue;
    }
    if (std::strcmp(argv[i], "--frames") == 0) {
      frames = std::atoi(argv[i + 1]);
      continue;
    }
    std::fprintf(stderr, "usage: %s [--size WxH] [--frames N] [--music FILE]\n", argv[0]);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* win = SDL_CreateWindow("詩句拼圖 Poem Tiles", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool dummy = driver && std::strcmp(driver, "dummy") == 0;
  SDL_Renderer* ren = dummy ? nullptr : SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  const char* fontPath = std::getenv("POEM_TILES_FONT_POEM");
  TTF_Font* font = TTF_OpenFontIndex(fontPath ? fontPath : "/usr/share/fonts/truetype/arphic/ukai.ttc", h / 6, 2);
  if (!win || !ren || !font) {
    std::fprintf(stderr, "set-up failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, "詩句拼圖", SDL_Color{30, 26, 22, 255});
  SDL_Texture* t = SDL_CreateTextureFromSurface(ren, s);
  const SDL_Rect dst{(w - s->w) / 2, (h - s->h) / 2, s->w, s->h};
  SDL_FreeSurface(s);
  Mix_Music* tune = nullptr;
  for (int f = 0; f < frames; ++f) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) f = frames;
    SDL_SetRenderDrawColor(ren, 243, 234, 211, 255);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, t, nullptr, &dst);
    SDL_RenderPresent(ren);
    if (f == 0) {
      timespec ts{};
      clock_gettime(CLOCK_MONOTONIC, &ts);
      SDL_Log("first frame presented (monotonic %.3f ms)",
              static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6);
      if (music) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) != 0 ||
            !(tune = Mix_LoadMUS(music)) || Mix_PlayMusic(tune, -1) != 0) {
          std::fprintf(stderr, "music failed: %s\n", Mix_GetError());
          return 1;
        }
      }
    }
    SDL_Delay(16);
  }
  if (tune) {
    Mix_HaltMusic();
    Mix_FreeMusic(tune);
    Mix_CloseAudio();
  }
  SDL_DestroyTexture(t);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
