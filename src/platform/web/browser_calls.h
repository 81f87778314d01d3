#pragma once
// The game's calls into the browser, written in JavaScript in library_browser.js (linked
// with --js-library). Strings are UTF-8; those returned are malloc'd for the caller to free.
extern "C" {

// ---------------------------------------------------------------- the page (web/page.js)
// The first frame is on the screen: the page hides its loading bar and fetches the late files.
void pt_page_first_frame();
// The game's language is now English (1) or Chinese (0): the page's lang follows, and the
// page brings that language's pictures (pt_pictures_changed once they are written).
void pt_page_language(int english);
// A later frame's length and the part of it the game used, in ms; whether it drew and
// presented (0 or 1), the layers and pieces of text it drew, the pixels of layers it
// blended and those it filled as one colour instead, and the draw items it drew.
void pt_page_frame(double interval, double work, int presented, int layers, int texts, double layerPixels, double filledPixels,
                   int items);
// One JSON answer of the automation driver, for the page's waiting promise.
void pt_page_answer(const char* json);
// The file of a role (late.json's) the page fetched after the first frame: its bytes,
// malloc'd, their count in *size and its path on the site in *file; null until then (and
// after it was taken once).
unsigned char* pt_page_take_late(const char* role, int* size, char** file);
// Seconds until the page asks again for a font that failed to download (0 while it is
// asking); negative while none has failed.
double pt_page_font_retry_in();
// 1 once the service worker has a newer build of the site ready to take over.
int pt_page_update_ready();
// Lets the newer build take over and reloads the page into it.
void pt_page_take_update();

// ---------------------------------------------------------------- the page's text box
// Lays the box over a rectangle of the canvas's pixels, with the field's text.
void pt_text_show(float x, float y, float w, float h, const char* value);
void pt_text_hide();
void pt_text_set(const char* value);
// 1: an input method is composing; 2: return was pressed (cleared by the read).
int pt_text_flags();
// The box's value (which = 0) or the composition under way (which = 1).
char* pt_text_read(int which);

// ---------------------------------------------------------------- local storage
// 1 and the value in *out when the item is there and is an integer; 0 when it is not
// there; -1 when storage cannot be read.
int pt_storage_get(const char* key, int* out);
// 1 when stored, 0 when storage refused it.
int pt_storage_set(const char* key, int value);
// A stored text (malloc'd), or null when there is none or storage cannot be read.
char* pt_storage_get_text(const char* key);
// 1 when stored, 0 when storage refused it.
int pt_storage_set_text(const char* key, const char* text);

// ---------------------------------------------------------------- sharing
// Offers text to the browser's share sheet (navigator.share) where there is one, else
// writes it to the clipboard; 1 when one of them took the request.
int pt_share_text(const char* text);

// ---------------------------------------------------------------- music
// The music plays in the page's audio graph (the context SDL's audio opened), away from
// the main thread. 1 once that context is there (after SDL_OpenAudio), else 0.
int pt_web_audio_open();
// Hands the bytes of a clip (a file the browser decodes) to the page under the game's
// clip id; they are copied. 0 without an audio context.
int pt_web_music_load(int id, const void* bytes, int size);
// Plays the clip from its start (once decoded), looping or once; 0 when it is not loaded
// or could not be decoded. What played before stops.
int pt_web_music_play(int id, int loop);
void pt_web_music_stop();
// 1 from a play until a stop (or the end of a clip that does not loop, or a failed decoding).
int pt_web_music_playing();
// Pauses (1) where it is, or goes on from there (0).
void pt_web_music_pause(int pause);

// ---------------------------------------------------------------- fetch
// Starts a transfer on the page's origin; its id.
int pt_fetch_start(int post, const char* url, const char* body, int timeoutMs);
// 0 while running, 1 with a reply, 2 failed.
int pt_fetch_state(int id);
// The HTTP status of a refused reply; 0 when no reply arrived.
int pt_fetch_status(int id);
// The reply (or the failure); the transfer is gone after.
char* pt_fetch_take(int id);
void pt_fetch_abort(int id);

}  // extern "C"
