// The game's calls into the browser, linked with --js-library (web.cmake); their C
// declarations are browser_calls.h. The page's side of them is window.ptPage (web/page.js):
// every call that needs the page goes through $ptGetPage, and does nothing without one.
mergeInto(LibraryManager.library, {
  // ---------------------------------------------------------------- the page

  $ptGetPage: function () {
    return (typeof window !== 'undefined' && window.ptPage) || null;
  },

  // A JavaScript string as a malloc'd UTF-8 string, for the game to free.
  $ptNewString__deps: ['malloc'],
  $ptNewString: function (text) {
    const n = lengthBytesUTF8(text) + 1;
    const p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
  },

  pt_page_first_frame__deps: ['$ptGetPage'],
  pt_page_first_frame: function () {
    const page = ptGetPage();
    if (page) page.firstFrame();
  },

  pt_page_frame__deps: ['$ptGetPage'],
  pt_page_frame: function (interval, work, presented, layers, texts, layerPixels, filledPixels, items) {
    const page = ptGetPage();
    if (page) page.frameDone(interval, work, { presented, layers, texts, layerPixels, filledPixels, items });
  },

  pt_page_answer__deps: ['$ptGetPage'],
  pt_page_answer: function (json) {
    const page = ptGetPage();
    if (page) page.automationAnswer(UTF8ToString(json));
  },

  pt_page_language__deps: ['$ptGetPage'],
  pt_page_language: function (english) {
    const page = ptGetPage();
    if (page) page.languageIs(english ? 'eng' : 'chs');
  },

  pt_page_take_late__deps: ['$ptGetPage', '$ptNewString', 'malloc'],
  pt_page_take_late: function (role, size, file) {
    const page = ptGetPage();
    const late = page ? page.takeLate(UTF8ToString(role)) : null;
    if (!late) return 0;
    const p = _malloc(late.bytes.length);
    HEAPU8.set(late.bytes, p);
    HEAP32[size >> 2] = late.bytes.length;
    HEAPU32[file >> 2] = ptNewString(late.file);
    return p;
  },

  pt_page_font_retry_in__deps: ['$ptGetPage'],
  pt_page_font_retry_in: function () {
    const page = ptGetPage();
    return page ? page.fontRetryIn() : -1;
  },

  pt_page_update_ready__deps: ['$ptGetPage'],
  pt_page_update_ready: function () {
    const page = ptGetPage();
    return page && page.update.ready ? 1 : 0;
  },

  pt_page_take_update__deps: ['$ptGetPage'],
  pt_page_take_update: function () {
    const page = ptGetPage();
    if (page) page.takeUpdate();
  },

  // ---------------------------------------------------------------- the text box

  pt_text_show__deps: ['$ptGetPage'],
  pt_text_show: function (x, y, w, h, value) {
    const page = ptGetPage();
    if (page) page.showText(x, y, w, h, UTF8ToString(value));
  },

  pt_text_hide__deps: ['$ptGetPage'],
  pt_text_hide: function () {
    const page = ptGetPage();
    if (page) page.hideText();
  },

  pt_text_set__deps: ['$ptGetPage'],
  pt_text_set: function (value) {
    const page = ptGetPage();
    if (page) page.setTextValue(UTF8ToString(value));
  },

  pt_text_flags__deps: ['$ptGetPage'],
  pt_text_flags: function () {
    const page = ptGetPage();
    return page ? page.takeTextFlags() : 0;
  },

  pt_text_read__deps: ['$ptGetPage', '$ptNewString'],
  pt_text_read: function (which) {
    const page = ptGetPage();
    return ptNewString(page ? (which ? page.text.composition : page.text.value) : '');
  },

  // ---------------------------------------------------------------- local storage

  pt_storage_get: function (key, out) {
    try {
      const v = window.localStorage.getItem('poem-tiles/' + UTF8ToString(key));
      if (v === null) return 0;
      const n = Number(v);
      if (!Number.isInteger(n) || String(n) !== v || n < -2147483648 || n > 2147483647) return 0;
      HEAP32[out >> 2] = n;
      return 1;
    } catch (e) {
      return -1;
    }
  },

  pt_storage_set: function (key, value) {
    try {
      window.localStorage.setItem('poem-tiles/' + UTF8ToString(key), String(value));
      return 1;
    } catch (e) {
      return 0;
    }
  },

  pt_storage_get_text__deps: ['$ptNewString'],
  pt_storage_get_text: function (key) {
    try {
      const v = window.localStorage.getItem('poem-tiles/text/' + UTF8ToString(key));
      return v === null ? 0 : ptNewString(v);
    } catch (e) {
      return 0;
    }
  },

  pt_storage_set_text: function (key, text) {
    try {
      window.localStorage.setItem('poem-tiles/text/' + UTF8ToString(key), UTF8ToString(text));
      return 1;
    } catch (e) {
      return 0;
    }
  },

  // ---------------------------------------------------------------- sharing

  pt_share_text: function (text) {
    const value = UTF8ToString(text);
    try {
      if (navigator.share) {
        navigator.share({ text: value }).catch(function () {});
        return 1;
      }
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(value).catch(function () {});
        return 1;
      }
    } catch (e) {}
    return 0;
  },

  // ---------------------------------------------------------------- music
  // The music plays in the audio graph of the context SDL's audio opened (one context for
  // the page), decoded once and looped by the browser's audio thread: a main thread that
  // stalls cannot starve it, as it starves SDL's node. Module.ptAudio.music is the gain
  // node it goes through to the destination.

  $ptAudio: function () {
    const ctx = (Module.SDL2 && Module.SDL2.audioContext) || null;
    if (!ctx) return null;
    if (!Module.ptAudio) {
      const music = ctx.createGain();
      music.connect(ctx.destination);
      // clips: by the game's clip id, { buffer, failed }; want: the clip asked to play (-1
      // none); at: where in it to go on after a pause (s); startedAt: the context's time
      // at the clip's start (less the offset it started from).
      Module.ptAudio = { ctx, music, clips: new Map(), want: -1, loop: false, node: null, paused: false, at: 0, startedAt: 0 };
    }
    return Module.ptAudio;
  },

  $ptMusicHalt: function (a) {
    if (!a.node) return;
    a.node.onended = null;
    a.node.stop();
    a.node.disconnect();
    a.node = null;
  },

  $ptMusicStart__deps: ['$ptMusicHalt'],
  $ptMusicStart: function (a) {
    const clip = a.clips.get(a.want);
    if (!clip || !clip.buffer || a.paused) return;
    ptMusicHalt(a);
    const node = a.ctx.createBufferSource();
    node.buffer = clip.buffer;
    node.loop = a.loop;
    node.connect(a.music);
    node.onended = () => {  // only a clip that does not loop ends by itself
      if (a.node !== node) return;
      a.node = null;
      a.want = -1;
    };
    const at = a.loop ? a.at % clip.buffer.duration : Math.min(a.at, clip.buffer.duration);
    a.startedAt = a.ctx.currentTime - at;
    node.start(0, at);
    a.node = node;
  },

  pt_web_audio_open__deps: ['$ptAudio'],
  pt_web_audio_open: function () {
    return ptAudio() ? 1 : 0;
  },

  pt_web_music_load__deps: ['$ptAudio', '$ptMusicStart'],
  pt_web_music_load: function (id, bytes, size) {
    const a = ptAudio();
    if (!a) return 0;
    const clip = { buffer: null, failed: false };
    a.clips.set(id, clip);
    // decodeAudioData decodes away from the main thread and takes the copy it is given.
    a.ctx.decodeAudioData(HEAPU8.slice(bytes, bytes + size).buffer).then((buffer) => {
      clip.buffer = buffer;
      if (a.want === id && !a.node) ptMusicStart(a);
    }, (e) => {
      clip.failed = true;
      if (a.want === id) a.want = -1;
      console.log('audio: the browser cannot decode the music (' + e + ')');
    });
    return 1;
  },

  pt_web_music_play__deps: ['$ptAudio', '$ptMusicStart', '$ptMusicHalt'],
  pt_web_music_play: function (id, loop) {
    const a = ptAudio();
    const clip = a && a.clips.get(id);
    if (!clip || clip.failed) return 0;
    ptMusicHalt(a);
    a.want = id;
    a.loop = !!loop;
    a.at = 0;
    ptMusicStart(a);  // or once it is decoded
    return 1;
  },

  pt_web_music_stop__deps: ['$ptAudio', '$ptMusicHalt'],
  pt_web_music_stop: function () {
    const a = ptAudio();
    if (!a) return;
    ptMusicHalt(a);
    a.want = -1;
  },

  // Asked to play and not stopped: playing, or waiting for its decoding or a resume.
  pt_web_music_playing__deps: ['$ptAudio'],
  pt_web_music_playing: function () {
    const a = ptAudio();
    return a && a.want >= 0 ? 1 : 0;
  },

  pt_web_music_pause__deps: ['$ptAudio', '$ptMusicStart', '$ptMusicHalt'],
  pt_web_music_pause: function (pause) {
    const a = ptAudio();
    if (!a || a.paused === !!pause) return;
    a.paused = !!pause;
    if (a.paused && a.node) {
      a.at = a.ctx.currentTime - a.startedAt;
      ptMusicHalt(a);
    } else if (!a.paused && a.want >= 0) {
      ptMusicStart(a);
    }
  },

  // ---------------------------------------------------------------- fetch

  // The transfers under way, by id.
  $ptFetches: function () {
    return Module.ptFetches || (Module.ptFetches = { next: 1, map: new Map() });
  },

  pt_fetch_start__deps: ['$ptFetches'],
  pt_fetch_start: function (post, url, body, timeoutMs) {
    const calls = ptFetches();
    const id = calls.next++;
    const c = { state: 0, text: '', status: 0, ctl: new AbortController(), timedOut: false };
    calls.map.set(id, c);
    const timer = setTimeout(() => { c.timedOut = true; c.ctl.abort(); }, timeoutMs);
    const init = { method: post ? 'POST' : 'GET', signal: c.ctl.signal, credentials: 'same-origin', cache: 'no-store' };
    if (post) {
      init.body = UTF8ToString(body);
      init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
    }
    fetch(UTF8ToString(url), init)
      .then((r) => r.text().then((t) => {
        c.state = r.ok ? 1 : 2;
        c.status = r.ok ? 0 : r.status;
        c.text = t;  // a refusal's text is the service's reason; the game keeps the start of it
      }))
      .catch(() => {
        c.state = 2;
        c.text = c.timedOut ? 'no reply in time' : 'cannot reach the service';
      })
      .finally(() => clearTimeout(timer));
    return id;
  },

  pt_fetch_state__deps: ['$ptFetches'],
  pt_fetch_state: function (id) {
    const c = ptFetches().map.get(id);
    return c ? c.state : 2;
  },

  pt_fetch_status__deps: ['$ptFetches'],
  pt_fetch_status: function (id) {
    const c = ptFetches().map.get(id);
    return c ? c.status : 0;
  },

  pt_fetch_take__deps: ['$ptFetches', '$ptNewString'],
  pt_fetch_take: function (id) {
    const calls = ptFetches();
    const c = calls.map.get(id);
    calls.map.delete(id);
    return ptNewString(c ? c.text : 'no such transfer');
  },

  pt_fetch_abort__deps: ['$ptFetches'],
  pt_fetch_abort: function (id) {
    const calls = ptFetches();
    const c = calls.map.get(id);
    if (!c) return;
    calls.map.delete(id);
    c.ctl.abort();
  },
});
