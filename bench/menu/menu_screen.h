#pragma once
// The menu scene driven by the headless engine and drawn by the SDL software renderer
// (bench/game's screen driver), taken to each of its screens as a player would get there.
#include "game_screen.h"
#include "menu/menu_controller.h"

namespace pt::bench {

// The first scene, then the menu in the given language, its first frame done.
void BootMenu(GameScreen& s, Lng lng);
// Steps until the menu's panel for its current state is fully in (at most 10 s).
void Settle(GameScreen& s);
// The poem list of a theme for one player, shown.
void ToPoemList(GameScreen& s, int theme);

}  // namespace pt::bench
