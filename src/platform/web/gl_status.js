// Runs before the game's module (--pre-js). WebGL's checkFramebufferStatus is a round trip
// to the GPU process that first waits for every command queued before it; SDL's renderer
// asks it on every switch to a texture target (each fading panel's layer, each frame of a
// dragged tile), so such a frame waited for all of its own drawing. WebGL promises that a
// framebuffer whose only attachment is a colour texture of RGBA bytes, not empty, is
// complete: that is answered without asking. Any other framebuffer is asked once for each
// texture attached to it, until that texture's storage is specified again.
(function () {
  'use strict';
  if (typeof WebGLRenderingContext === 'undefined') return;
  const FRAMEBUFFER = 0x8d40, DRAW_FRAMEBUFFER = 0x8ca9, COLOR_ATTACHMENT0 = 0x8ce0, TEXTURE_2D = 0x0de1;
  const COMPLETE = 0x8cd5, TEXTURE0 = 0x84c0, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401;

  function state(gl) {
    return gl.ptFramebuffers || (gl.ptFramebuffers = {
      bound: null,               // the framebuffer bound for drawing
      attached: new WeakMap(),   // framebuffer: its colour texture, or null when unknown
      others: new WeakSet(),     // framebuffers with a renderbuffer attached
      known: new WeakMap(),      // framebuffer: { texture, version } last found complete
      unit: 0,
      textures: [],              // by unit: the 2D texture bound
      versions: new WeakMap(),   // texture: how often its storage was specified
      plain: new WeakSet(),      // textures whose level 0 is RGBA bytes and not empty
    });
  }

  function wrap(proto, name, before) {
    const real = proto[name];
    if (typeof real !== 'function') return;
    proto[name] = function () {
      const answer = before.call(this, state(this), arguments, real);
      return answer === undefined ? real.apply(this, arguments) : answer.value;
    };
  }

  function respecified(s, target, plain) {
    if (target !== TEXTURE_2D) return;
    const t = s.textures[s.unit];
    if (!t) return;
    s.versions.set(t, (s.versions.get(t) || 0) + 1);
    if (plain) s.plain.add(t);
    else s.plain.delete(t);
  }

  const protos = [WebGLRenderingContext.prototype];
  if (typeof WebGL2RenderingContext !== 'undefined') protos.push(WebGL2RenderingContext.prototype);
  for (const proto of protos) {
    wrap(proto, 'bindFramebuffer', (s, a) => {
      if (a[0] === FRAMEBUFFER || a[0] === DRAW_FRAMEBUFFER) s.bound = a[1] || null;
    });
    wrap(proto, 'framebufferTexture2D', (s, a) => {
      if (s.bound) s.attached.set(s.bound, a[1] === COLOR_ATTACHMENT0 && a[2] === TEXTURE_2D && a[4] === 0 ? a[3] : null);
    });
    wrap(proto, 'framebufferRenderbuffer', (s) => {
      if (s.bound) s.others.add(s.bound);
    });
    wrap(proto, 'activeTexture', (s, a) => { s.unit = a[0] - TEXTURE0; });
    wrap(proto, 'bindTexture', (s, a) => {
      if (a[0] === TEXTURE_2D) s.textures[s.unit] = a[1] || null;
    });
    // texImage2D(target, level, internalformat, width, height, border, format, type, pixels)
    wrap(proto, 'texImage2D', (s, a) => {
      if (a[1] !== 0) return;
      respecified(s, a[0], a.length >= 8 && a[2] === RGBA && a[6] === RGBA && a[7] === UNSIGNED_BYTE && a[3] > 0 && a[4] > 0);
    });
    for (const name of ['texStorage2D', 'copyTexImage2D', 'compressedTexImage2D'])
      wrap(proto, name, (s, a) => { respecified(s, a[0], false); });
    wrap(proto, 'checkFramebufferStatus', function (s, a, real) {
      const fb = a[0] === FRAMEBUFFER || a[0] === DRAW_FRAMEBUFFER ? s.bound : null;
      const texture = fb ? s.attached.get(fb) : null;
      if (!texture || this.isContextLost()) return undefined;
      if (!s.others.has(fb) && s.plain.has(texture)) return { value: COMPLETE };
      const version = s.versions.get(texture) || 0;
      const known = s.known.get(fb);
      if (known && known.texture === texture && known.version === version) return { value: COMPLETE };
      const status = real.apply(this, a);
      if (status === COMPLETE) s.known.set(fb, { texture, version });
      else s.known.delete(fb);
      return { value: status };
    });
  }
})();
