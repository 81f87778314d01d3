/*
 * Plays effects and music through SDL_mixer, handing music to the page's audio graph in browser
 * builds. LoadClip gives out ids that are indices into clips_, and the sources keep only such an
 * id. Play turns the id into a decoded chunk or music object through ChunkOf or MusicOf, which
 * decode on first use and cache the result; Poll does the same work ahead of time for short clips.
 * The flags tried_ and open_ steer everything: before Open a Play is only remembered, and after a
 * failed Open loads and plays do nothing.
 */
#include "platform/sdl/sdl_audio.h"

#include <algorithm>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include "platform/web/browser_calls.h"
#endif

namespace pt::sdl {

namespace {
constexpr int kEffectsChannel = 0;
// Clips up to this size are decoded whole; longer ones stream as music.
constexpr size_t kDecodeWholeBytes = 256 * 1024;

// Reads an unsigned little-endian number, starting from its highest byte: the bytes 44 AC (hex)
// give AC44, or 44100. Nothing is checked here, so the caller must know that at + bytes lies
// inside b.
uint64_t Le(std::string_view b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}

#ifdef __EMSCRIPTEN__
// The whole of a stream (closed after); empty when it cannot be read.
std::string ReadAll(SDL_RWops* rw) {
  std::string bytes;
  if (!rw) return bytes;
  const Sint64 size = SDL_RWsize(rw);
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    // A short read empties the string, so a truncated clip looks the same to the caller as an
    // unreadable one.
    if (SDL_RWread(rw, bytes.data(), 1, bytes.size()) != bytes.size()) bytes.clear();
  }
  SDL_RWclose(rw);
  return bytes;
}
#endif
}  // namespace

std::optional<double> OggLength(std::string_view b) {
  // A page: "OggS", version, flags, granule position (8 bytes at 6), serial (4 at 14),
  // sequence, checksum, segment count (at 26), the segment table, then the packets.
  if (b.size() < 27 || b.substr(0, 4) != "OggS") return std::nullopt;
  // The segment table has one byte per segment, so the first packet starts that many bytes after
  // the 27-byte header. The cast keeps counts above 127 from turning negative.
  const size_t packet = 27 + static_cast<unsigned char>(b[26]);
  // Covers every packet read below, the furthest being the four rate bytes at packet + 12.
  if (packet + 19 > b.size()) return std::nullopt;
  double rate = 0;
  uint64_t preSkip = 0;
  if (b[packet] == 1 && b.substr(packet + 1, 6) == "vorbis") {
    rate = static_cast<double>(Le(b, packet + 12, 4));
  } else if (b.substr(packet, 8) == "OpusHead") {
    rate = 48000;  // Opus granule positions count 48 kHz samples whatever the input rate
    preSkip = Le(b, packet + 10, 2);
  }
  if (rate <= 0) return std::nullopt;
  // Pages of another stream in the same file carry another serial and must not decide the length.
  const uint64_t serial = Le(b, 14, 4);
  // The last page of the stream carries the position of its last sample.
  for (size_t at = b.size() - 27 + 1; at-- > 0;) {
    // The backward scan starts at size - 27, the last place where a whole page header fits, so the
    // serial and granule reads stay in bounds.
    if (b[at] != 'O' || b.compare(at, 4, "OggS") != 0 || Le(b, at + 14, 4) != serial) continue;
    const uint64_t granule = Le(b, at + 6, 8);
    if (granule == ~uint64_t{0}) continue;  // a page on which no packet ends
    // With Opus, granule 96312 and pre-skip 312 leave 96000 samples, which at 48000 a second is 2
    // seconds. A granule below the pre-skip gives 0 instead of wrapping round.
    return static_cast<double>(granule > preSkip ? granule - preSkip : 0) / rate;
  }
  return std::nullopt;
}

SdlAudio::SdlAudio(Resources* resources, Logger* log, When when, int bufferFrames)
    : resources_(resources), log_(log), bufferFrames_(bufferFrames) {
  if (when == When::Now) Open();
}

bool SdlAudio::Open() {
  if (tried_) return open_;
  tried_ = true;
  std::string why;
  mix_ = Mixer(why);
  if (!mix_) {
    if (log_) log_->Log("audio: no sound library (" + why + "); the game runs silently");
  } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
  } else {
    mix_->Init(MIX_INIT_OGG);
    if (mix_->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, bufferFrames_) != 0) {
      why = SDL_GetError();
      // Undone here because the destructor returns early when open_ is false.
      mix_->Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
      open_ = true;
      mix_->AllocateChannels(1);
      // The device may run at other values than those asked for; LoadClip needs the real ones to
      // turn decoded bytes into seconds.
      mix_->QuerySpec(&frequency_, &format_, &channels_);
#ifdef __EMSCRIPTEN__
      pt_web_audio_open();  // the music's way into the page's audio graph
#endif
    }
  }
  if (mix_ && !open_ && log_) log_->Log("audio: no sound device (" + why + "); the game runs silently");
  if (!open_) clips_.clear();  // nothing will play them; their ids play nothing
  // Must come after open_ is settled: a waiting source calls Play from here, and Play tests open_.
  music_.Opened(open_);
  effects_.Opened(open_);
  return open_;
}

SdlAudio::~SdlAudio() {
  if (!open_) return;
#ifdef __EMSCRIPTEN__
  pt_web_music_stop();
#endif
  mix_->HaltMusic();
  mix_->HaltChannel(-1);
  // Playback is halted before anything is freed, and the music goes while c.bytes still exists,
  // since a Mix_Music that is not streamed reads from it.
  for (ClipData& c : clips_) {
    if (c.chunk) mix_->FreeChunk(c.chunk);
    if (c.music) mix_->FreeMusic(c.music);
  }
  mix_->CloseAudio();
  mix_->Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The first and last pages of a long Ogg file are enough to tell its length.
std::optional<double> SdlAudio::StreamedLength(const std::string& path) {
  SDL_RWops* rw = opener_ ? opener_(path) : nullptr;
  if (!rw) return std::nullopt;
  constexpr Sint64 kHead = 4096, kTail = 65536;  // an Ogg page is at most 65307 bytes
  const Sint64 size = SDL_RWsize(rw);
  std::optional<double> length;
  // Smaller files return no length and are loaded whole by LoadClip. The limit also keeps head and
  // tail from overlapping, as together they take 69632 bytes.
  if (size > static_cast<Sint64>(kDecodeWholeBytes)) {
    std::string ends(static_cast<size_t>(kHead + kTail), '\0');
    const bool read = SDL_RWread(rw, ends.data(), 1, kHead) == kHead && SDL_RWseek(rw, size - kTail, RW_SEEK_SET) >= 0 &&
                      SDL_RWread(rw, ends.data() + kHead, 1, kTail) == kTail;
    if (read) length = OggLength(ends);
  }
  SDL_RWclose(rw);
  return length;
}

AudioClip SdlAudio::LoadClip(const std::string& path) {
  if ((tried_ && !open_) || !resources_) return {};
  if (const std::optional<double> length = StreamedLength(path)) {
    // Long enough to stream from its file: nothing is kept in memory.
    ClipData& c = clips_.emplace_back();
    c.path = path;
    c.streamed = true;
    return AudioClip{static_cast<int>(clips_.size()) - 1, *length};
  }
  std::optional<std::string> bytes = resources_->LoadBytes(path);
  if (!bytes) {
    if (log_) log_->Log("audio: cannot read " + path);
    return {};
  }
  ClipData& c = clips_.emplace_back();
  c.path = path;
  c.bytes = std::move(*bytes);
  const int id = static_cast<int>(clips_.size()) - 1;
  // -1 stands for unknown. If the device is not open yet, it stays so and the clip is returned
  // with length 0.
  double length = OggLength(c.bytes).value_or(-1);
  if (length < 0 && open_) {
    // Not a format whose length the header tells: decode now to learn it.
    if (c.bytes.size() <= kDecodeWholeBytes && ChunkOf(id)) {
      // The mixer converts a chunk to the device's format, so its size gives its length: at 44100
      // Hz, stereo, 16 bits, a second is 176400 bytes and 352800 bytes last 2 seconds.
      const int bits = SDL_AUDIO_BITSIZE(format_);
      const double bytesPerSecond = static_cast<double>(frequency_) * channels_ * (bits / 8);
      if (bytesPerSecond > 0) length = c.chunk->alen / bytesPerSecond;
    } else if (MusicOf(id)) {
      length = mix_->MusicDuration(c.music);
    } else {
      // The clip was the last one added, so removing it leaves the other ids valid.
      clips_.pop_back();
      return {};
    }
  }
  // Bytes that a Mix_Music already reads from must stay. Otherwise they are swapped away, which
  // releases the memory where clear() could keep it.
  if (opener_ && c.bytes.size() > kDecodeWholeBytes && !c.music) {
    c.streamed = true;
    std::string().swap(c.bytes);
  }
  return AudioClip{id, std::max(0.0, length)};
}

// The memory stream does not copy the bytes, so they must neither move nor change while a decoder
// uses them.
SDL_RWops* SdlAudio::Stream(const ClipData& c) {
  if (c.streamed) return opener_(c.path);
  return SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size()));
}

// Returns null for a bad id, a closed device or a clip that failed before. The failed flag is
// shared with MusicOf, so a failure in one stops the other from trying too.
Mix_Chunk* SdlAudio::ChunkOf(int id) {
  if (!open_ || id < 0 || static_cast<size_t>(id) >= clips_.size()) return nullptr;
  ClipData& c = clips_[static_cast<size_t>(id)];
  if (!c.chunk && !c.failed) {
    SDL_RWops* rw = Stream(c);
    c.chunk = rw ? mix_->LoadWAV_RW(rw, 1) : nullptr;
    if (!c.chunk) {
      if (log_) log_->Log("audio: cannot decode " + c.path + ": " + SDL_GetError());
      c.failed = true;
    }
  }
  return c.chunk;
}

Mix_Music* SdlAudio::MusicOf(int id) {
  if (!open_ || id < 0 || static_cast<size_t>(id) >= clips_.size()) return nullptr;
  ClipData& c = clips_[static_cast<size_t>(id)];
  if (!c.music && !c.failed) {
    SDL_RWops* rw = Stream(c);
    c.music = rw ? mix_->LoadMUS_RW(rw, 1) : nullptr;
    if (!c.music) {
      if (log_) log_->Log("audio: cannot decode " + c.path + ": " + SDL_GetError());
      c.failed = true;
    }
  }
  return c.music;
}

void SdlAudio::Poll() {
  if (!open_) return;
  while (nextDecode_ < clips_.size()) {
    // The index moves on before decoding, so each clip is visited once, whether or not it decodes.
    const int id = static_cast<int>(nextDecode_++);
    ClipData& c = clips_[static_cast<size_t>(id)];
    if (c.chunk || c.music || c.failed || c.streamed || c.bytes.size() > kDecodeWholeBytes) continue;
    ChunkOf(id);
    return;  // one a frame
  }
}

void SdlAudio::Pause() {
  if (!open_) return;
  mix_->Pause(-1);
#ifdef __EMSCRIPTEN__
  pt_web_music_pause(1);
#else
  mix_->PauseMusic();
#endif
}

void SdlAudio::Resume() {
  if (!open_) return;
  mix_->Resume(-1);
#ifdef __EMSCRIPTEN__
  pt_web_music_pause(0);
#else
  mix_->ResumeMusic();
#endif
}

#ifdef __EMSCRIPTEN__
bool SdlAudio::PlayInPage(int id, bool loop) {
  if (!open_ || id < 0 || static_cast<size_t>(id) >= clips_.size()) return false;
  ClipData& c = clips_[static_cast<size_t>(id)];
  if (c.failed) return false;
  if (!c.inPage) {
    // The page keeps its own copy: a streamed file is read once, whole, and let go.
    const std::string streamed = c.streamed ? ReadAll(Stream(c)) : std::string();
    const std::string& bytes = c.streamed ? streamed : c.bytes;
    // The id is also the page's key for its copy; later plays skip this step through inPage.
    if (bytes.empty() || !pt_web_music_load(id, bytes.data(), static_cast<int>(bytes.size()))) {
      if (log_) log_->Log("audio: cannot hand " + c.path + " to the page");
      c.failed = true;
      return false;
    }
    c.inPage = true;
  }
  return pt_web_music_play(id, loop ? 1 : 0) != 0;
}
#endif

void SdlAudio::Source::Play() {
  if (!clip_.valid()) return;
  if (!owner_.open_) {
    // Remembered only while Open is still to come; after a failed Open the request is dropped.
    waiting_ = !owner_.tried_;
    return;
  }
  if (music_) {
#ifdef __EMSCRIPTEN__
    started_ = owner_.PlayInPage(clip_.id, loop_);
#else
    Mix_Music* m = owner_.MusicOf(clip_.id);
    started_ = m && owner_.mix_->PlayMusic(m, loop_ ? -1 : 1) == 0;
#endif
  } else {
    Mix_Chunk* c = owner_.ChunkOf(clip_.id);
    // The loop counts differ: here 0 means play once with no repeats, while PlayMusic takes 1 for
    // once. In both, -1 repeats without end.
    started_ = c && owner_.mix_->PlayChannelTimed(kEffectsChannel, c, loop_ ? -1 : 0, -1) == kEffectsChannel;
  }
  if (started_ && owner_.log_)
    owner_.log_->Log(std::string("audio: ") + (music_ ? "music " : "effect ") + owner_.clips_[static_cast<size_t>(clip_.id)].path +
                     " playing");
}

void SdlAudio::Source::Opened(bool ok) {
  const bool play = waiting_ && ok;
  waiting_ = false;
  if (play) Play();
}

void SdlAudio::Source::Stop() {
  // Cleared before the early return, so a Stop before Open cancels the remembered Play.
  waiting_ = false;
  if (!owner_.open_ || !started_) return;
  if (music_)
#ifdef __EMSCRIPTEN__
    pt_web_music_stop();
#else
    owner_.mix_->HaltMusic();
#endif
  else
    owner_.mix_->HaltChannel(kEffectsChannel);
  started_ = false;
}

bool SdlAudio::Source::IsPlaying() const {
  // A remembered Play counts as playing until Open settles it.
  if (!owner_.open_) return waiting_;
  // started_ stays true after a sound ends by itself, so the player is asked below.
  if (!started_) return false;
#ifdef __EMSCRIPTEN__
  if (music_) return pt_web_music_playing() != 0;
#endif
  return music_ ? owner_.mix_->PlayingMusic() != 0 : owner_.mix_->Playing(kEffectsChannel) != 0;
}

}  // namespace pt::sdl
