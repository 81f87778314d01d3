/*
 * Plays the music and one effect at a time through two sources taken from the engine's audio
 * service. A copy of the controller's music switch, refreshed in Update, gates the effects.
 * Without an audio service the sources stay null unless set beforehand, and the play and stop
 * calls do nothing.
 */
#include "core/audio_controller.h"

#include "core/controller.h"
#include "platform/engine.h"

namespace pt {

AudioController* AudioController::instate = nullptr;

AudioController::~AudioController() {
  if (instate == this) instate = nullptr;
}

void AudioController::Awake() {
  instate = this;
  Audio* audio = engine().services().audio;
  if (!soundEffect && audio) soundEffect = &audio->Effects();
  if (!MusicEffect && audio) MusicEffect = &audio->Music();
  if (Controller::instate) isMusic = Controller::instate->isMusic;
  // Starts whatever the switch says; Controller::Start stops it again when music is off.
  if (MusicEffect && musicClip.valid()) {
    MusicEffect->SetClip(musicClip);
    MusicEffect->SetLoop(true);
    MusicEffect->Play();
  }
}

void AudioController::Update() { isMusic = Controller::instate->isMusic; }

// The music switch silences effects too, and an index outside soundClip is ignored.
void AudioController::PlaySound(int i) {
  if (!isMusic || !soundEffect) return;
  if (soundEffect->IsPlaying()) return;  // dropped, not queued
  if (i < 0 || static_cast<size_t>(i) >= soundClip.size()) return;
  soundEffect->SetClip(soundClip[static_cast<size_t>(i)]);
  soundEffect->Play();
}

void AudioController::StopSound() {
  if (soundEffect) soundEffect->Stop();
}

void AudioController::PlayMusic() {
  if (MusicEffect) MusicEffect->Play();
}

void AudioController::UseMusic(AudioClip clip) {
  musicClip = clip;
  if (!MusicEffect || !musicClip.valid()) return;
  MusicEffect->SetClip(musicClip);
  MusicEffect->SetLoop(true);
  if (!Controller::instate || Controller::instate->isMusic) MusicEffect->Play();
}

void AudioController::StopMusic() {
  if (MusicEffect) MusicEffect->Stop();
}

}  // namespace pt
