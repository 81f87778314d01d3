#pragma once
// Sound effects and music under the controller's music switch.
#include <vector>

#include "platform/element.h"
#include "platform/services.h"

namespace pt {

class AudioController : public ComponentOf<AudioController> {
 public:
  static AudioController* instate;

  AudioSource* soundEffect = nullptr;  // effects, one at a time
  AudioSource* MusicEffect = nullptr;  // music; starts by itself when created
  std::vector<AudioClip> soundClip;    // 0 click, 1 tile placement, 2 end of game
  AudioClip musicClip;

  ~AudioController() override;
  void Awake() override;
  void Update() override;

  void PlaySound(int i);
  void StopSound();
  void PlayMusic();
  void StopMusic();

 private:
  bool isMusic = false;
};

}  // namespace pt
