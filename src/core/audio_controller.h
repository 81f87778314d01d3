#pragma once
// Sound effects and music under the controller's music switch.
#include <vector>

#include "platform/element.h"
#include "platform/services.h"

namespace pt {

// The effects, as indexes into soundClip.
enum Sound : int { kClickSound = 0, kTileSound = 1, kEndSound = 2, kSolvedSound = 3 };

// The game's design fixes the name instate, spelling included.
class AudioController : public ComponentOf<AudioController> {
 public:
  static AudioController* instate;

  AudioSource* soundEffect = nullptr;  // effects, one at a time
  AudioSource* MusicEffect = nullptr;  // music; starts by itself when created
  std::vector<AudioClip> soundClip;    // by Sound: click, tile placement, end of game, solved row
  AudioClip musicClip;

  ~AudioController() override;
  void Awake() override;
  void Update() override;

  void PlaySound(int i);
  void StopSound();
  void PlayMusic();
  void StopMusic();
  // Music that arrived after the start: kept, and played at once if music is on.
  void UseMusic(AudioClip clip);

 private:
  bool isMusic = false;
};

}  // namespace pt
