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
  pt_page_frame: function (interval, work, presented, layers, texts, layerPixels, items) {
    const page = ptGetPage();
    if (page) page.frameDone(interval, work, { presented, layers, texts, layerPixels, items });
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
