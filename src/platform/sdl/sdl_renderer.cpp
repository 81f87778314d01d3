#include "platform/sdl/sdl_renderer.h"

#include "platform/sdl/layer_blend.h"
#include "platform/sdl/png_image.h"
#include "platform/sdl/rounded_shape.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <numbers>
#include <vector>

namespace pt::sdl {

namespace {

Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

}  // namespace

void PixelsDeleter::operator()(Uint32* p) const { std::free(p); }

PixelsPtr NewPixels(size_t count) { return PixelsPtr(static_cast<Uint32*>(std::malloc(count * sizeof(Uint32)))); }

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, Resources* resources, Fonts& fonts, Logger* log, size_t textBudget)
    : sdl_(renderer),
      resources_(resources),
      fonts_(fonts),
      log_(log),
      text_(textBudget ? textBudget : kDefaultTextBudget),
      layouts_(kLayoutBudget),
      pictures_(kDefaultPictureBudget) {
  budgetsFollowWindow_ = textBudget == 0;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // Opaque pictures are kept in the window's own format when it is XRGB8888 (the
    // layout they are written in, alpha byte aside), so drawing them is a plain copy.
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const Uint32 wf = window ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
      if (wf == SDL_PIXELFORMAT_RGB888 && info.texture_formats[i] == wf) opaqueFormat_ = wf;
  }
}

void SdlRenderer::BeginFrame(const Letterbox& lb) { BeginFrame(lb, SDL_GetTicks64()); }

void SdlRenderer::BeginFrame(const Letterbox& lb, uint64_t nowMs) {
  lb_ = lb;
  if (const size_t pixels = static_cast<size_t>(std::max(0, lb.windowWidth)) *
                            static_cast<size_t>(std::max(0, lb.windowHeight));
      budgetsFollowWindow_ && pixels != budgetWindowPixels_ && pixels > 0) {
    budgetWindowPixels_ = pixels;
    const size_t window = pixels * 4;
    text_.SetBudget(std::clamp(kTextWindows * window, kMinTextBudget, kDefaultTextBudget));
    pictures_.SetBudget(std::clamp(kPictureWindows * window, kMinPictureBudget, kDefaultPictureBudget));
  }
  text_.NextFrame(nowMs);
  layouts_.NextFrame(nowMs);
  pictures_.NextFrame(nowMs);
  fonts_.NextFrame(nowMs);
  frameMs_ = nowMs;
  ++frameNo_;
  const PixelRect area = lb.CanvasArea();
  canvasClip_ = {static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(std::ceil(area.w)),
                 static_cast<int>(std::ceil(area.h))};
  frameCanvas_ = canvasClip_;
  repainting_ = partFrame_ = false;
  clips_.clear();
  clearPending_ = true;
  ApplyClip();
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
}

bool SdlRenderer::CoversCanvas(const Rect& r) const {
  const SDL_Rect& clip = canvasClip_;
  const PixelRect p = lb_.ToWindow(r);
  if (software_) {
    // The software renderer fills from the truncated corner for the truncated size.
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const int w = static_cast<int>(p.w), h = static_cast<int>(p.h);
    return x <= clip.x && y <= clip.y && x + w >= clip.x + clip.w && y + h >= clip.y + clip.h;
  }
  return p.x <= static_cast<float>(clip.x) && p.y <= static_cast<float>(clip.y) &&
         p.x + p.w >= static_cast<float>(clip.x + clip.w) && p.y + p.h >= static_cast<float>(clip.y + clip.h);
}

Rect SdlRenderer::RepaintOnly(const Rect* r) {
  if (group_) EndGroup();
  FlushBlends();
  if (repainting_) ClearOnce(false);  // the part before, when nothing was drawn in it
  clips_.clear();
  canvasClip_ = frameCanvas_;
  repainting_ = r != nullptr;
  if (r) {
    const PixelRect p = lb_.ToWindow(*r);
    const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
    const SDL_Rect want{x0, y0, static_cast<int>(std::ceil(p.x + p.w)) - x0, static_cast<int>(std::ceil(p.y + p.h)) - y0};
    if (!SDL_IntersectRect(&want, &frameCanvas_, &canvasClip_)) canvasClip_ = {frameCanvas_.x, frameCanvas_.y, 0, 0};
    clearPending_ = true;
    partFrame_ = true;
  }
  ApplyClip();
  const SDL_Rect& c = canvasClip_;
  const Vec2 topLeft = lb_.ToCanvas({static_cast<float>(c.x), static_cast<float>(c.y)});
  const Vec2 bottomRight = lb_.ToCanvas({static_cast<float>(c.x + c.w), static_cast<float>(c.y + c.h)});
  return {topLeft.x, bottomRight.y, bottomRight.x - topLeft.x, topLeft.y - bottomRight.y};
}

// The frame's clear waits for its first drawing: when that paints the whole canvas, only
// the bars around it are cleared. Repainting a part, only that part is cleared (it holds
// no bars).
void SdlRenderer::ClearOnce(bool canvasCovered) {
  if (!clearPending_) return;
  clearPending_ = false;
  if (repainting_) {
    if (canvasCovered || canvasClip_.w <= 0 || canvasClip_.h <= 0) return;
    const SDL_Color bar = ToSdl(barColor);
    SDL_SetRenderDrawColor(sdl_, bar.r, bar.g, bar.b, 255);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(sdl_, &canvasClip_);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    return;
  }
  SDL_RenderSetClipRect(sdl_, nullptr);
  const SDL_Color bar = ToSdl(barColor);
  SDL_SetRenderDrawColor(sdl_, bar.r, bar.g, bar.b, 255);
  if (canvasCovered) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    const SDL_Rect& c = canvasClip_;
    const SDL_Rect bars[] = {{0, 0, w, c.y},
                             {0, c.y + c.h, w, h - (c.y + c.h)},
                             {0, c.y, c.x, c.h},
                             {c.x + c.w, c.y, w - (c.x + c.w), c.h}};
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    for (const SDL_Rect& b : bars)
      if (b.w > 0 && b.h > 0) SDL_RenderFillRect(sdl_, &b);
  } else {
    SDL_RenderClear(sdl_);
  }
  ApplyClip();
}

bool SdlRenderer::IsShade(const PixelRect& p) const {
  // Against the canvas as placed, not its clip (which is rounded out to whole pixels).
  const PixelRect c = lb_.CanvasArea();
  constexpr float kSlack = 0.01f;
  return clips_.empty() && c.w > 0 && c.h > 0 && p.x <= c.x + kSlack && p.y <= c.y + kSlack &&
         p.x + p.w >= c.x + c.w - kSlack && p.y + p.h >= c.y + c.h - kSlack;
}

SDL_Rect SdlRenderer::WholeWindow() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl_, &w, &h);
  return {0, 0, w, h};
}

void SdlRenderer::ApplyClip() { SDL_RenderSetClipRect(sdl_, clips_.empty() ? &canvasClip_ : &clips_.back()); }

void SdlRenderer::PushClip(const Rect& r) {
  ClearOnce(false);
  const PixelRect p = lb_.ToWindow(r);
  const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
  const SDL_Rect want{x0, y0, static_cast<int>(std::ceil(p.x + p.w)) - x0, static_cast<int>(std::ceil(p.y + p.h)) - y0};
  SDL_Rect clip{};
  if (!SDL_IntersectRect(&want, &canvasClip_, &clip)) clip = {canvasClip_.x, canvasClip_.y, 0, 0};
  clips_.push_back(clip);
  ApplyClip();
}

void SdlRenderer::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
  ApplyClip();
}

void SdlRenderer::EndFrame() {
  if (group_) EndGroup();
  FlushBlends();
  ClearOnce(false);
  // A layer not blended in this frame is over (its fade ended, or its contents changed).
  // Its GPU copy is kept for the next layer of its size (a dragged tile makes one a frame).
  for (Layer& l : layers_) {
    if (l.usedInFrame == frameNo_) continue;
    if (l.premultiplied && l.image) {
      if (spareImages_.size() >= kSpareImages) spareImages_.erase(spareImages_.begin());
      spareImages_.push_back(std::move(l.image));
    }
    KeepSpare(l, true);
  }
  std::erase_if(layers_, [&](const Layer& l) { return l.usedInFrame != frameNo_; });
  text_.Trim();
  layouts_.Trim();
  pictures_.Trim();
  fonts_.TrimWidths();
  if (!partFrame_) wholeFrameMs_ = frameMs_;
  ReleaseIdle(frameMs_);
  NotePeaks();
  SDL_RenderSetClipRect(sdl_, nullptr);
}

void SdlRenderer::KeepSpare(Layer& l, bool whole) {
  if (!l.pixels) return;
  SparePixels& kept = spare_.emplace_back();
  kept.sinceMs = frameMs_;
  if (whole) {
    kept.layer = std::move(l);
    kept.layer.image.reset();  // a texture's worth of memory is not kept for a layer that may not come back
  } else {
    kept.layer.pixels = std::move(l.pixels);
    kept.layer.pixelCapacity = l.pixelCapacity;
  }
  l.pixels.reset();
  l.pixelCount = l.pixelCapacity = 0;
  if (spare_.size() > kSpareLayers) spare_.erase(spare_.begin());  // the oldest
}

void SdlRenderer::TakePixels(Layer& l, size_t count) {
  if (l.pixels && l.pixelCapacity >= count) {
    l.pixelCount = count;
    return;
  }
  KeepSpare(l, false);
  // The smallest spare that holds count pixels, the oldest of those (the least likely to be
  // taken back whole).
  auto best = spare_.end();
  for (auto it = spare_.begin(); it != spare_.end(); ++it)
    if (it->layer.pixelCapacity >= count && (best == spare_.end() || it->layer.pixelCapacity < best->layer.pixelCapacity))
      best = it;
  if (best != spare_.end()) {
    l.pixels = std::move(best->layer.pixels);
    l.pixelCapacity = best->layer.pixelCapacity;
    spare_.erase(best);
  } else {
    // The target's size whatever this layer needs, so that the memory fits any later
    // layer; pages this one does not reach are never touched (nor resident).
    const size_t capacity = std::max(count, static_cast<size_t>(layerTargetW_) * static_cast<size_t>(layerTargetH_));
    l.pixels = NewPixels(capacity);
    l.pixelCapacity = capacity;
    ++layerBuffersMade_;
  }
  l.pixelCount = count;
}

size_t SdlRenderer::layerBytesKept() const {
  size_t bytes = layers_.empty() && layerTarget_ ? static_cast<size_t>(layerTargetW_) * layerTargetH_ * 4 : 0;
  for (const SparePixels& p : spare_) bytes += (p.layer.pixelCapacity + p.layer.packed.capacity()) * sizeof(Uint32);
  for (const Layer& l : ahead_) {
    bytes += (l.pixelCapacity + l.packed.capacity()) * sizeof(Uint32);
    int w = 0, h = 0;
    if (l.image && SDL_QueryTexture(l.image.get(), nullptr, nullptr, &w, &h) == 0)
      bytes += static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  }
  for (const TexturePtr& t : spareImages_) {
    int w = 0, h = 0;
    if (SDL_QueryTexture(t.get(), nullptr, nullptr, &w, &h) == 0) bytes += static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  }
  return bytes;
}

void SdlRenderer::ReleaseIdleLayers(uint64_t nowMs) {
  if (nowMs < kLayerIdleMs) return;
  std::erase_if(spare_, [&](const SparePixels& p) { return p.sinceMs < nowMs - kLayerIdleMs; });
  if (layers_.empty() && layerTarget_ && layerTargetUsedMs_ < nowMs - kLayerIdleMs)
    layerTarget_.reset(), layerTargetW_ = layerTargetH_ = 0, spareImages_.clear();
}

void SdlRenderer::ReleaseIdle(uint64_t nowMs) {
  ReleaseIdleLayers(nowMs);
  if (nowMs >= kPictureIdleMs) pictures_.DropUsedBefore(std::min(nowMs - kPictureIdleMs, wholeFrameMs_));
  if (nowMs >= kTextIdleMs) {
    const uint64_t before = std::min(nowMs - kTextIdleMs, wholeFrameMs_);
    text_.DropUsedBefore(before), layouts_.DropUsedBefore(before), fonts_.DropWidthsUsedBefore(before);
  }
  // The last scene's text and pictures, once the new scene has been drawn for a while
  // without them. Until a frame after the change is drawn whole, what the old scene drew
  // may still be on screen.
  if (sceneSince_ && nowMs >= *sceneSince_ + kSceneSettleMs && wholeFrameMs_ >= *sceneSince_) {
    const uint64_t before = *sceneSince_;
    pictures_.DropUsedBefore(before), text_.DropUsedBefore(before), layouts_.DropUsedBefore(before);
    fonts_.DropWidthsUsedBefore(before);
    sceneSince_.reset();
  }
}

void SdlRenderer::SceneChanged(uint64_t nowMs) {
  sceneSince_ = nowMs;
  peaks_ = {};
}

namespace {
void Note(SdlRenderer::CacheFigure& peak, size_t bytes, size_t entries) {
  peak.bytes = std::max(peak.bytes, bytes);
  peak.entries = std::max(peak.entries, entries);
}
}  // namespace

void SdlRenderer::NotePeaks() {
  Note(peaks_.text, text_.cost(), text_.size());
  Note(peaks_.layouts, layouts_.cost(), layouts_.size());
  Note(peaks_.pictures, pictures_.cost(), pictures_.size());
  Note(peaks_.widths, fonts_.widthCache().cost(), fonts_.widthCache().size());
}

SdlRenderer::CacheFigures SdlRenderer::cacheFigures() const {
  return {{text_.cost(), text_.size()},
          {layouts_.cost(), layouts_.size()},
          {pictures_.cost(), pictures_.size()},
          {fonts_.widthCache().cost(), fonts_.widthCache().size()}};
}

void SdlRenderer::DropCaches() {
  FlushBlends();
  if (!group_) layers_.clear(), layerTarget_.reset(), layerTargetW_ = layerTargetH_ = 0;
  spare_.clear();
  if (!drawingAhead_) ahead_.clear();
  spareImages_.clear();
  scratch_.reset();
  scratchW_ = scratchH_ = 0;
  text_.Clear();
  layouts_.Clear();
  pictures_.Clear();
  badPictures_.clear();
  // The allocator keeps freed memory resident for the next allocation (a fade's window-sized
  // buffers in particular); out of sight or short of memory, its pages go back too. Not done
  // as layers go in play: the next fade would fault every page in again (5 to 8 ms).
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void SdlRenderer::FillRect(const Rect& r, Color c, float cornerRadius) {
  FlushBlends();
  const PixelRect p = lb_.ToWindow(r);
  const SDL_Color col = ToSdl(c);
  if (clearPending_) ClearOnce(col.a == 255 && cornerRadius <= 0 && clips_.empty() && CoversCanvas(r));
  if (col.a == 0 || p.w <= 0 || p.h <= 0) return;
  // Opaque colour needs no blending (the software renderer blends every pixel otherwise).
  SDL_SetRenderDrawBlendMode(sdl_, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const float radius = cornerRadius * lb_.scale;
  const bool shade = col.a < 255 && radius < 1 && IsShade(p);
  if (NotingReach() && !shade) NoteReach(p, col, radius < 1 ? 0 : radius, true);
  if (shade) {
    // Over the bars as well: within a layer, as far as the layer reaches.
    const SDL_Rect canvas = canvasClip_;
    // Repainting a part of the canvas, the shade goes only there.
    canvasClip_ = groupDrawing_ && group_ ? group_->at : repainting_ ? canvasClip_ : WholeWindow();
    ApplyClip();
    if (NotingReach()) NoteReach(canvasClip_);
    const PixelRect all{static_cast<float>(canvasClip_.x), static_cast<float>(canvasClip_.y),
                        static_cast<float>(canvasClip_.w), static_cast<float>(canvasClip_.h)};
    if (!FillIntoWindow(all, col)) {
      const SDL_FRect fr{all.x, all.y, all.w, all.h};
      SDL_SetRenderDrawColor(sdl_, col.r, col.g, col.b, col.a);
      SDL_RenderFillRectF(sdl_, &fr);
    }
    canvasClip_ = canvas;
    ApplyClip();
    return;
  }
  if (radius < 1) {
    if (col.a < 255 && FillIntoWindow(p, col)) return;
    const SDL_FRect fr{p.x, p.y, p.w, p.h};
    SDL_SetRenderDrawColor(sdl_, col.r, col.g, col.b, col.a);
    SDL_RenderFillRectF(sdl_, &fr);
    return;
  }
  FillRounded(p, radius, col);
}

void SdlRenderer::FillRounded(const PixelRect& p, float radius, SDL_Color col) {
  if (software_ && SplitRounded(p, radius, col, rects_, shape_)) {
    // Translucent: the split form covers the fan's pixels and is cheap to fill opaque, so
    // it is what BlendShape fills.
    if (col.a < 255 && BlendShape(shape_, &rects_, col)) return;
    if (col.a == 255) {
      SDL_SetRenderDrawColor(sdl_, col.r, col.g, col.b, col.a);
      SDL_RenderFillRects(sdl_, rects_.data(), static_cast<int>(rects_.size()));
      DrawTriangles(shape_);
      return;
    }
  }
  RoundedFan(p, radius, col, shape_);
  DrawTriangles(shape_);
}

// The software renderer blends a translucent triangle (or a fan's) by filling a surface of
// the triangle's bounding box and blitting it. Filling all of a shape's pieces opaque into
// one such surface (a scratch texture) and blitting that once gives the same pixels: the
// pieces do not overlap, and the untouched pixels are clear, which the blit leaves alone.
bool SdlRenderer::BlendShape(const Triangles& shape, const std::vector<SDL_Rect>* rects, SDL_Color col) {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  auto extend = [&](int x, int y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); };
  for (const SDL_Vertex& v : shape.vertices) {
    const int x = static_cast<int>(v.position.x), y = static_cast<int>(v.position.y);
    // Snapping truncates towards zero, which a shift to the texture would not keep below 0.
    if ((v.position.x < 0 && static_cast<float>(x) != v.position.x) ||
        (v.position.y < 0 && static_cast<float>(y) != v.position.y))
      return false;
    extend(x, y);
  }
  if (rects)
    for (const SDL_Rect& r : *rects) extend(r.x, r.y), extend(r.x + r.w - 1, r.y + r.h - 1);
  if (x1 < x0) return true;  // nothing to draw
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w > kScratchSide || h > kScratchSide) return false;  // large shapes: not worth the memory kept
  if (!scratch_ || scratchW_ < w || scratchH_ < h) {
    scratchW_ = std::max(scratchW_, w), scratchH_ = std::max(scratchH_, h);
    scratch_.reset(SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, scratchW_, scratchH_));
    if (!scratch_) return false;
    SDL_SetTextureBlendMode(scratch_.get(), SDL_BLENDMODE_BLEND);
  }
  shifted_.assign(shape.vertices.begin(), shape.vertices.end());
  // Exact: whole numbers are subtracted from whole numbers, or from coordinates above them.
  for (SDL_Vertex& v : shifted_) v.position = {v.position.x - static_cast<float>(x0), v.position.y - static_cast<float>(y0)};
  if (SDL_SetRenderTarget(sdl_, scratch_.get()) != 0) return false;
  const SDL_Rect area{0, 0, w, h};
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
  SDL_RenderFillRect(sdl_, &area);
  if (rects) {
    SDL_SetRenderDrawColor(sdl_, col.r, col.g, col.b, col.a);
    for (const SDL_Rect& r : *rects) {
      const SDL_Rect moved{r.x - x0, r.y - y0, r.w, r.h};
      SDL_RenderFillRect(sdl_, &moved);
    }
  }
  SDL_RenderGeometry(sdl_, nullptr, shifted_.data(), static_cast<int>(shifted_.size()), shape.indices.data(),
                     static_cast<int>(shape.indices.size()));
  SDL_SetRenderTarget(sdl_, target_);
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  ApplyClip();
  const SDL_Rect dst{x0, y0, w, h};
  SDL_RenderCopy(sdl_, scratch_.get(), &area, &dst);
  return true;
}

bool SdlRenderer::BeginGroup(const Rect& bounds, float alpha, uint64_t stamp, const GroupBase* base) {
  ClearOnce(false);
  if (group_) EndGroup();  // groups do not nest
  const PixelRect p = lb_.ToWindow(bounds);
  const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
  const SDL_Rect want{x0, y0, static_cast<int>(std::ceil(p.x + p.w)) - x0, static_cast<int>(std::ceil(p.y + p.h)) - y0};
  SDL_Rect at{};
  groupAlpha_ = Channel(alpha);
  // A group over the whole canvas may hold a shade, which reaches over the bars (unless
  // only a part of the canvas is being repainted).
  const SDL_Rect window = WholeWindow();
  const bool shade = !repainting_ && IsShade(p);
  if (groupAlpha_ == 0 ||
      !SDL_IntersectRect(shade ? &window : &want, clips_.empty() ? (shade ? &window : &canvasClip_) : &clips_.back(), &at)) {
    group_ = nullptr;
    return false;  // nothing of it shows; EndGroup has nothing to blend
  }
  auto same = [&](const Layer& l) {
    return l.stamp == stamp && SDL_RectEquals(&l.at, &at) && l.scale == lb_.scale && l.offsetX == lb_.offsetX &&
           l.offsetY == lb_.offsetY && l.ready;
  };
  auto kept = std::find_if(layers_.begin(), layers_.end(), same);
  auto spare = std::find_if(spare_.begin(), spare_.end(), [&](const SparePixels& s) { return same(s.layer); });
  auto early = std::find_if(ahead_.begin(), ahead_.end(), same);
  if (drawingAhead_) {
    // Held already: by a fade under way (its layer is asked for again once it ends), drawn
    // ahead before, or kept from a fade that ended, which is kept on for the fade to come.
    group_ = nullptr;
    if (early != ahead_.end()) {
      early->askedAhead = aheadRound_;
      return false;
    }
    if (kept != layers_.end()) return false;
    if (spare != spare_.end()) {
      ahead_.push_back(std::move(spare->layer));
      ahead_.back().askedAhead = aheadRound_;
      spare_.erase(spare);
      return false;
    }
    if (aheadBudget_ <= 0) return false;
    --aheadBudget_;
  } else if (kept == layers_.end()) {
    if (early != ahead_.end()) {
      layers_.push_back(std::move(*early));
      ahead_.erase(early);
      kept = layers_.end() - 1;
      ++layersTakenAhead_;
    } else if (spare != spare_.end()) {
      layers_.push_back(std::move(spare->layer));
      spare_.erase(spare);
      kept = layers_.end() - 1;
      ++layersTakenBack_;
    }
  }
  if (kept != layers_.end()) {
    group_ = &*kept;
    group_->usedInFrame = frameNo_;
    groupDrawing_ = false;
    return false;
  }
  // The layer's target is window-sized, so the items draw exactly as they would into the window.
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(sdl_, &outW, &outH);
  if (!layerTarget_ || layerTargetW_ != outW || layerTargetH_ != outH) {
    layerTargetW_ = outW, layerTargetH_ = outH;
    layerTarget_.reset(SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, outW, outH));
  }
  if (!layerTarget_ || SDL_SetRenderTarget(sdl_, layerTarget_.get()) != 0) {
    layerTargetW_ = layerTargetH_ = 0;
    layerTarget_.reset();
    SDL_SetRenderTarget(sdl_, nullptr);
    ApplyClip();
    group_ = nullptr;
    // Drawn straight into the window, at full opacity, rather than lost; ahead, not at all.
    return !drawingAhead_;
  }
  // A layer whose contents changed in place (a label moved, a mark faded further) is drawn
  // again into the same memory, which is warm, where a new buffer would fault in page by page.
  auto replaced = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& o) {
    return !drawingAhead_ && o.usedInFrame != frameNo_ && SDL_RectEquals(&o.at, &at) && !o.premultiplied;
  });
  if (replaced != layers_.end()) {
    Layer old = std::move(*replaced);
    *replaced = Layer{};
    replaced->pixels = std::move(old.pixels);
    replaced->pixelCapacity = old.pixelCapacity;
    replaced->spans = std::move(old.spans);
    replaced->runs = std::move(old.runs);
    replaced->rowRuns = std::move(old.rowRuns);
    replaced->packed = std::move(old.packed);
  }
  Layer& l = drawingAhead_ ? ahead_.emplace_back() : replaced != layers_.end() ? *replaced : layers_.emplace_back();
  if (drawingAhead_) l.askedAhead = aheadRound_, ++layersDrawnAhead_;
  l.stamp = stamp;
  l.at = at;
  l.drawn = at;
  l.scale = lb_.scale, l.offsetX = lb_.offsetX, l.offsetY = lb_.offsetY;
  l.usedInFrame = frameNo_;
  group_ = &l;
  groupDrawing_ = true;
  reaches_.clear();
  ++layersDrawn_;
  target_ = layerTarget_.get();
  layerTargetUsedMs_ = frameMs_;
  outerCanvasClip_ = canvasClip_, outerClips_ = clips_;
  // Everything but a shade stays on the canvas.
  if (!SDL_IntersectRect(&at, &frameCanvas_, &canvasClip_)) canvasClip_ = {at.x, at.y, 0, 0};
  clips_.clear();
  if (base && solidBases && (!software_ || CanWriteWindow())) {
    // The base lands where the software renderer puts an opaque float rectangle (see
    // FillIntoWindow), or on a GPU on the pixels whose centres it holds, inside the group's
    // clip; the rest only inside its own bounds. A GPU fills the base translucent where the
    // rest does not reach: a flat fill where a layer would be copied and blended.
    const PixelRect b = lb_.ToWindow(base->rect);
    SDL_Rect basePx{static_cast<int>(b.x), static_cast<int>(b.y), std::max(static_cast<int>(b.w), 1),
                    std::max(static_cast<int>(b.h), 1)};
    if (!software_) {
      const int bx = static_cast<int>(std::ceil(b.x - 0.5f)), by = static_cast<int>(std::ceil(b.y - 0.5f));
      basePx = {bx, by, std::max(static_cast<int>(std::ceil(b.x + b.w - 0.5f)) - bx, 0),
                std::max(static_cast<int>(std::ceil(b.y + b.h - 0.5f)) - by, 0)};
    }
    l.baseRect = b;
    if (!SDL_IntersectRect(&basePx, &canvasClip_, &l.solidAt)) l.solidAt = {at.x, at.y, 0, 0};
    const SDL_Color c = ToSdl(base->color);
    l.solidPixel = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
    SDL_Rect rest{at.x, at.y, 0, 0};
    if (base->rest.w > 0 && base->rest.h > 0) {
      const PixelRect r = lb_.ToWindow(base->rest);
      const int rx = static_cast<int>(std::floor(r.x)), ry = static_cast<int>(std::floor(r.y));
      const SDL_Rect reach{rx, ry, static_cast<int>(std::ceil(r.x + r.w)) - rx, static_cast<int>(std::ceil(r.y + r.h)) - ry};
      if (!SDL_IntersectRect(&reach, &canvasClip_, &rest)) rest = {at.x, at.y, 0, 0};
    }
    l.drawn = rest;
    canvasClip_ = rest;
    if (rest.w <= 0 || rest.h <= 0) {
      // Nothing but the base: no pixels to draw or read.
      l.spans.clear();
      l.runs.clear();
      l.rowRuns.clear();
      l.packed.clear();
      l.ready = true;
      target_ = nullptr;
      SDL_SetRenderTarget(sdl_, nullptr);
      canvasClip_ = outerCanvasClip_, clips_ = outerClips_;
      ApplyClip();
      groupDrawing_ = false;
      return false;
    }
  }
  ApplyClip();
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
  SDL_RenderFillRect(sdl_, &l.drawn);
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  return true;
}

bool SdlRenderer::BeginAhead(int budget) {
  if (group_) EndGroup();
  if (lb_.scale <= 0) return false;  // no frame yet: where groups go is not known
  drawingAhead_ = true;
  aheadBudget_ = budget;
  ++aheadRound_;
  // As at a frame's start: the whole canvas, no clips.
  clips_.clear();
  canvasClip_ = frameCanvas_;
  repainting_ = false;
  return true;
}

void SdlRenderer::EndAhead() {
  if (!drawingAhead_) return;
  if (group_) EndGroup();
  drawingAhead_ = false;
  // What no panel expects any more keeps its memory for a moment, as an ended fade's does.
  for (Layer& l : ahead_)
    if (l.askedAhead != aheadRound_ || !l.ready) KeepSpare(l, l.ready);
  std::erase_if(ahead_, [&](const Layer& l) { return l.askedAhead != aheadRound_ || !l.ready; });
  SDL_RenderSetClipRect(sdl_, nullptr);  // as EndFrame leaves it
}

bool SdlRenderer::CanWriteWindow() {
  SDL_Window* window = SDL_RenderGetWindow(sdl_);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  return surface &&
         (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

// Blending into a clear layer leaves premultiplied colour (colour times coverage, and the
// coverage in alpha). The renderers blend straight colour, so the layer is divided back.
bool SdlRenderer::KeepLayer(Layer& l) {
  const int w = l.drawn.w, h = l.drawn.h;
  l.ready = false;
  l.image.reset();
  // Not zeroed first: the read below writes every pixel.
  TakePixels(l, static_cast<size_t>(w) * static_cast<size_t>(h));
  if (!l.pixels) return false;
  SDL_RenderSetClipRect(sdl_, nullptr);
  if (SDL_RenderReadPixels(sdl_, &l.drawn, SDL_PIXELFORMAT_ARGB8888, l.pixels.get(), w * 4) != 0) return false;
  layerPixelsRead_ += static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  l.spans.resize(static_cast<size_t>(h));
  l.runs.clear();
  l.rowRuns.resize(static_cast<size_t>(h) + 1);
  for (int y = 0; y < h; ++y) {
    Uint32* row = l.pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(w);
    const auto span = StraightenRow(row, w);
    l.spans[static_cast<size_t>(y)] = span.first < span.second ? span : std::pair<int, int>{0, 0};
    l.rowRuns[static_cast<size_t>(y)] = static_cast<uint32_t>(l.runs.size());
    FindRuns(row, span.first, span.second, l.runs);
  }
  l.rowRuns[static_cast<size_t>(h)] = static_cast<uint32_t>(l.runs.size());
  // Packed when they are a small part of the layer (text, edges): a picture's are not
  // copied, as they would be most of it.
  size_t mixed = 0;
  for (const BlendRun& r : l.runs) mixed += r.solid ? 0 : static_cast<size_t>(r.x1 - r.x0);
  l.packed.clear();
  if (mixed <= l.pixelCount / kPackedShare) {
    l.packed.reserve(mixed);
    for (int y = 0; y < h; ++y) {
      const uint32_t r0 = l.rowRuns[static_cast<size_t>(y)], r1 = l.rowRuns[static_cast<size_t>(y) + 1];
      PackRuns(l.pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(w), l.runs.data() + r0, r1 - r0, l.packed);
    }
  } else {
    l.packed.shrink_to_fit();
  }
  l.ready = true;
  return true;
}

// Reading a GPU's target back waits for every draw queued before it (in a browser, WebGL's
// readPixels stalls the page for the whole frame's drawing): the layer is copied on the GPU
// and blended as the premultiplied colour the target holds.
bool SdlRenderer::KeepLayerOnGpu(Layer& l) {
  static const SDL_BlendMode kPremultiplied =
      SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                 SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  l.ready = l.premultiplied = l.cut = false;
  l.parts.clear();
  // Sizes rounded up, so that a layer a pixel wider than the last (a tile moved by part of
  // a pixel) takes its texture too; the layer is its top left corner.
  auto rounded = [](int n) { return (n + 31) / 32 * 32; };
  const int w = rounded(l.drawn.w), h = rounded(l.drawn.h);
  auto spare = std::find_if(spareImages_.begin(), spareImages_.end(), [&](const TexturePtr& t) {
    int tw = 0, th = 0;
    return SDL_QueryTexture(t.get(), nullptr, nullptr, &tw, &th) == 0 && tw == w && th == h;
  });
  if (spare != spareImages_.end()) {
    l.image = std::move(*spare);
    spareImages_.erase(spare);
  } else {
    l.image.reset(SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h));
  }
  if (!l.image || SDL_SetTextureBlendMode(l.image.get(), kPremultiplied) != 0 ||
      SDL_SetRenderTarget(sdl_, l.image.get()) != 0) {
    l.image.reset();
    return false;
  }
  SDL_RenderSetClipRect(sdl_, nullptr);
  SDL_SetTextureBlendMode(layerTarget_.get(), SDL_BLENDMODE_NONE);
  const SDL_Rect whole{0, 0, l.drawn.w, l.drawn.h};
  if (layerParts) CutLayer(l);
  bool copied = true;
  if (!l.cut) {
    copied = SDL_RenderCopy(sdl_, layerTarget_.get(), &l.drawn, &whole) == 0;
  } else {
    // Only the parts blended from the image: the filled ones are never read from it.
    for (const LayerPart& part : l.parts) {
      if (part.filled) continue;
      const SDL_Rect to{part.at.x - l.drawn.x, part.at.y - l.drawn.y, part.at.w, part.at.h};
      copied = copied && SDL_RenderCopy(sdl_, layerTarget_.get(), &part.at, &to) == 0;
    }
  }
  if (!copied) {
    SDL_SetRenderTarget(sdl_, layerTarget_.get());  // where KeepLayer reads it back instead
    l.image.reset();
    l.cut = false;
    l.parts.clear();
    return false;
  }
  l.ready = l.premultiplied = true;
  return true;
}

void SdlRenderer::NoteReach(const SDL_Rect& r) {
  ItemReach reach;
  if (SDL_IntersectRect(&r, clips_.empty() ? &canvasClip_ : &clips_.back(), &reach.reach)) reaches_.push_back(reach);
}

void SdlRenderer::NoteReach(const PixelRect& p, SDL_Color col, float inset, bool covers) {
  const SDL_Rect& clip = clips_.empty() ? canvasClip_ : clips_.back();
  const int x0 = static_cast<int>(std::floor(p.x)) - 1, y0 = static_cast<int>(std::floor(p.y)) - 1;
  const SDL_Rect grown{x0, y0, static_cast<int>(std::ceil(p.x + p.w)) + 1 - x0, static_cast<int>(std::ceil(p.y + p.h)) + 1 - y0};
  ItemReach r;
  if (!SDL_IntersectRect(&grown, &clip, &r.reach)) return;
  if (covers && col.a == 255) {
    // A pixel more in than the edge on every side: whichever way the GPU rounds an edge
    // (or a fan's chord), these pixels are the fill's colour.
    auto band = [&](float ix, float iy, SDL_Rect& out) {
      const int bx0 = static_cast<int>(std::ceil(p.x + ix)) + 1, by0 = static_cast<int>(std::ceil(p.y + iy)) + 1;
      const int bx1 = static_cast<int>(std::floor(p.x + p.w - ix)) - 1, by1 = static_cast<int>(std::floor(p.y + p.h - iy)) - 1;
      const SDL_Rect in{bx0, by0, bx1 - bx0, by1 - by0};
      if (in.w <= 0 || in.h <= 0 || !SDL_IntersectRect(&in, &clip, &out)) out = {};
    };
    band(inset, 0, r.covers[0]);
    if (inset > 0) band(0, inset, r.covers[1]);
    r.rgb = (Uint32{col.r} << 16) | (Uint32{col.g} << 8) | col.b;
  }
  reaches_.push_back(r);
}

// Each square's kind, item by item in drawing order: clear (0) until an item reaches it;
// then the colour of an opaque fill covering all of it (kFilled with the colour), or
// blended (1) when an item reaches only part of it or may not paint it evenly.
void SdlRenderer::CutLayer(Layer& l) {
  constexpr Uint32 kClear = 0, kBlended = 1, kFilled = 0x80000000u;
  const SDL_Rect& d = l.drawn;
  l.parts.clear();
  l.cut = false;
  if (d.w <= 0 || d.h <= 0) return;
  const int cols = (d.w + kPartSide - 1) / kPartSide, rows = (d.h + kPartSide - 1) / kPartSide;
  squares_.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), kClear);
  auto kindAt = [&](int c, int r) -> Uint32& {
    return squares_[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
  };
  auto square = [&](int c, int r) {
    const int x = d.x + c * kPartSide, y = d.y + r * kPartSide;
    return SDL_Rect{x, y, std::min(kPartSide, d.x + d.w - x), std::min(kPartSide, d.y + d.h - y)};
  };
  auto holds = [](const SDL_Rect& outer, const SDL_Rect& in) {
    return outer.w > 0 && in.x >= outer.x && in.y >= outer.y && in.x + in.w <= outer.x + outer.w &&
           in.y + in.h <= outer.y + outer.h;
  };
  for (const ItemReach& item : reaches_) {
    SDL_Rect in{};
    if (!SDL_IntersectRect(&item.reach, &d, &in)) continue;
    const int c0 = (in.x - d.x) / kPartSide, c1 = (in.x + in.w - 1 - d.x) / kPartSide;
    const int r0 = (in.y - d.y) / kPartSide, r1 = (in.y + in.h - 1 - d.y) / kPartSide;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const SDL_Rect sq = square(c, r);
        const bool covered = holds(item.covers[0], sq) || holds(item.covers[1], sq);
        kindAt(c, r) = covered ? kFilled | item.rgb : kBlended;
      }
  }
  // Runs of one kind along each row of squares, each joined to the part of the row above
  // that spans the same columns with the same kind.
  std::vector<size_t> above, here;
  for (int r = 0; r < rows; ++r) {
    here.clear();
    for (int c = 0; c < cols;) {
      const Uint32 kind = kindAt(c, r);
      int end = c + 1;
      while (end < cols && kindAt(end, r) == kind) ++end;
      if (kind != kClear) {
        const SDL_Rect first = square(c, r), last = square(end - 1, r);
        const SDL_Rect at{first.x, first.y, last.x + last.w - first.x, first.h};
        const bool filled = kind != kBlended;
        const Uint32 rgb = filled ? kind & 0xFFFFFFu : 0;
        auto joined = std::find_if(above.begin(), above.end(), [&](size_t k) {
          const LayerPart& p = l.parts[k];
          return p.at.x == at.x && p.at.w == at.w && p.filled == filled && p.rgb == rgb;
        });
        if (joined != above.end()) {
          l.parts[*joined].at.h += at.h;
          here.push_back(*joined);
        } else {
          here.push_back(l.parts.size());
          l.parts.push_back({at, filled, rgb});
        }
      }
      c = end;
    }
    std::swap(above, here);
  }
  l.cut = true;
}

void SdlRenderer::BlendParts(const Layer& l) {
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  // The fills first, then the copies: parts do not overlap, and each kind is then one
  // batch of the renderer's drawing.
  for (const LayerPart& p : l.parts) {
    if (!p.filled) continue;
    SDL_SetRenderDrawColor(sdl_, static_cast<Uint8>(p.rgb >> 16), static_cast<Uint8>(p.rgb >> 8), static_cast<Uint8>(p.rgb),
                           groupAlpha_);
    SDL_RenderFillRect(sdl_, &p.at);
    layerPixelsFilled_ += static_cast<uint64_t>(p.at.w) * static_cast<uint64_t>(p.at.h);
  }
  for (const LayerPart& p : l.parts) {
    if (p.filled) continue;
    const SDL_Rect from{p.at.x - l.drawn.x, p.at.y - l.drawn.y, p.at.w, p.at.h};
    SDL_RenderCopy(sdl_, l.image.get(), &from, &p.at);
    layerPixelsBlended_ += static_cast<uint64_t>(p.at.w) * static_cast<uint64_t>(p.at.h);
  }
}

// The software renderer blends a texture with both its own and a modulated alpha pixel by
// pixel through a general loop (about 3.5 ns a pixel); BlendRow skips what is clear and
// blends four pixels at a time.
SDL_Surface* SdlRenderer::WindowPixels(const SDL_Rect& want, SDL_Rect& at) {
  SDL_Window* window = SDL_RenderGetWindow(sdl_);
  if (!software_ || target_ || !window) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
                   surface->format->format != SDL_PIXELFORMAT_ARGB8888))
    return nullptr;
  const SDL_Rect whole{0, 0, surface->w, surface->h};
  if (!SDL_IntersectRect(&want, &whole, &at)) at = {0, 0, 0, 0};
  if (SDL_RenderFlush(sdl_) != 0) return nullptr;  // what was queued lies under
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return nullptr;
  return surface;
}

namespace {
Uint32* Row(SDL_Surface* surface, int y, int x) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch) + x;
}
void Release(SDL_Surface* surface) {
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}
}  // namespace

void SdlRenderer::BlendLayerRow(SDL_Surface* surface, const Layer& l, const SDL_Rect& at, int y, Uint8 alpha) const {
  const SDL_Rect& d = l.drawn;
  const SDL_Rect& s = l.solidAt;
  // The base's colour blends as the pixels it stands for would.
  auto solid = [&](int x0, int x1) {
    x0 = std::max({x0, s.x, at.x}), x1 = std::min({x1, s.x + s.w, at.x + at.w});
    if (y >= s.y && y < s.y + s.h && x0 < x1) BlendSolidRow(l.solidPixel, Row(surface, y, x0), x1 - x0, alpha);
  };
  if (y < d.y || y >= d.y + d.h || d.w <= 0) {
    solid(at.x, at.x + at.w);
    return;
  }
  solid(at.x, d.x);
  solid(d.x + d.w, at.x + at.w);
  const size_t ly = static_cast<size_t>(y - d.y);
  const Uint32* row = l.pixels.get() + ly * static_cast<size_t>(d.w);
  if (quickBlends) {
    const uint32_t r0 = l.rowRuns[ly];
    BlendRuns(l.packed.empty() ? row : l.packed.data(), l.runs.data() + r0, l.rowRuns[ly + 1] - r0, Row(surface, y, d.x),
              at.x - d.x, at.x + at.w - d.x, alpha);
    return;
  }
  const auto [first, last] = l.spans[ly];
  const int x0 = std::max(at.x, d.x + first), x1 = std::min(at.x + at.w, d.x + last);
  if (x0 >= x1) return;
  const Uint32* src = l.pixels.get() + ly * static_cast<size_t>(d.w) + (x0 - d.x);
  BlendRow(src, Row(surface, y, x0), x1 - x0, alpha);
}

bool SdlRenderer::BlendIntoWindow(const Layer& l, Uint8 alpha) {
  SDL_Rect at{};
  SDL_Surface* surface = WindowPixels(l.at, at);
  if (!surface) return false;
  for (int y = at.y; y < at.y + at.h; ++y) BlendLayerRow(surface, l, at, y, alpha);
  Release(surface);
  ++windowBlendPasses_;
  return true;
}

// A window row is 7.5 kB at 1920 pixels: blended layer after layer while it is in the
// cache, it is read from memory and written back once instead of once a layer.
void SdlRenderer::FlushBlends() {
  if (pending_.empty() || groupDrawing_) return;
  SDL_Rect all = layers_[pending_.front().layer].at;
  for (const PendingBlend& p : pending_) SDL_UnionRect(&all, &layers_[p.layer].at, &all);
  SDL_Rect at{};
  SDL_Surface* surface = WindowPixels(all, at);
  if (!surface) {
    for (const PendingBlend& p : pending_) {
      SDL_RenderSetClipRect(sdl_, &p.clip);
      DrawLayerImage(layers_[p.layer], p.alpha);
    }
    pending_.clear();
    ApplyClip();
    return;
  }
  for (PendingBlend& p : pending_)
    if (!SDL_IntersectRect(&layers_[p.layer].at, &at, &p.at)) p.at = {0, 0, 0, 0};
  for (int y = at.y; y < at.y + at.h; ++y) {
    // Two rows on, the window's pixels are fetched while this row blends (the runs of one
    // colour read nothing else, and wait for each of them otherwise).
    if (y + 2 < at.y + at.h)
      for (int x = at.x; x < at.x + at.w; x += 16) __builtin_prefetch(Row(surface, y + 2, x), 1);
    for (const PendingBlend& p : pending_)
      if (y >= p.at.y && y < p.at.y + p.at.h) BlendLayerRow(surface, layers_[p.layer], p.at, y, p.alpha);
  }
  Release(surface);
  ++windowBlendPasses_;
  pending_.clear();
}

// SDL's software renderer blends a translucent fill at about 1 ns a pixel; a shade over
// the whole window is most of such a frame. The same bytes, four pixels at a time.
bool SdlRenderer::FillIntoWindow(const PixelRect& p, SDL_Color col) {
  // Placed as that renderer places a float rectangle: from the truncated corner, for the
  // truncated size, at least a pixel.
  const SDL_Rect r{static_cast<int>(p.x), static_cast<int>(p.y), std::max(static_cast<int>(p.w), 1),
                   std::max(static_cast<int>(p.h), 1)};
  if (static_cast<long>(r.w) * r.h < kDirectFillPixels) return false;
  SDL_Rect clipped{};
  if (!SDL_IntersectRect(&r, clips_.empty() ? &canvasClip_ : &clips_.back(), &clipped)) return true;
  SDL_Rect at{};
  SDL_Surface* surface = WindowPixels(clipped, at);
  if (!surface) return false;
  const bool alpha = surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  for (int y = at.y; y < at.y + at.h; ++y) FillRow(Row(surface, y, at.x), at.w, {col.r, col.g, col.b, col.a}, alpha);
  Release(surface);
  return true;
}

void SdlRenderer::EndGroup() {
  if (!group_) return;
  Layer& l = *group_;
  group_ = nullptr;
  if (groupDrawing_) {
    groupDrawing_ = false;
    if (software_ || !KeepLayerOnGpu(l)) KeepLayer(l);
    target_ = nullptr;
    SDL_SetRenderTarget(sdl_, nullptr);
    canvasClip_ = outerCanvasClip_, clips_ = outerClips_;
    ApplyClip();
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  }
  if (!l.ready || drawingAhead_) return;  // a layer drawn ahead waits for its fade
  const bool baseOnly = l.solidAt.w > 0 && l.solidAt.h > 0 && (l.drawn.w <= 0 || l.drawn.h <= 0);
  if (!software_ && (l.premultiplied || baseOnly)) {
    FillBaseAround(l);
    if (baseOnly) return;
    // Premultiplied colour fades by scaling all four channels.
    SDL_SetTextureColorMod(l.image.get(), groupAlpha_, groupAlpha_, groupAlpha_);
    SDL_SetTextureAlphaMod(l.image.get(), groupAlpha_);
    if (l.cut) {
      BlendParts(l);
      return;
    }
    const SDL_Rect part{0, 0, l.drawn.w, l.drawn.h};
    layerPixelsBlended_ += static_cast<uint64_t>(l.drawn.w) * static_cast<uint64_t>(l.drawn.h);
    SDL_RenderCopy(sdl_, l.image.get(), &part, &l.drawn);
    return;
  }
  layerPixelsBlended_ += static_cast<uint64_t>(l.at.w) * static_cast<uint64_t>(l.at.h);
  if (quickBlends && software_ && !target_ && CanWriteWindow()) {
    PendingBlend& p = pending_.emplace_back();
    p.layer = static_cast<size_t>(&l - layers_.data());
    p.alpha = groupAlpha_;
    SDL_RenderGetClipRect(sdl_, &p.clip);
    return;
  }
  if (BlendIntoWindow(l, groupAlpha_)) return;
  DrawLayerImage(l, groupAlpha_);
}

void SdlRenderer::DrawLayerImage(Layer& l, Uint8 alpha) {
  if (l.solidAt.w > 0 || !SDL_RectEquals(&l.drawn, &l.at)) {
    // Kept as a colour and a part, which only the window's own pixels take: from the
    // next frame on, groups are drawn whole.
    l.ready = false;
    solidBases = false;
    return;
  }
  if (!l.image) {
    l.image.reset(SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, l.at.w, l.at.h));
    if (!l.image || SDL_UpdateTexture(l.image.get(), nullptr, l.pixels.get(), l.at.w * 4) != 0) {
      l.image.reset();
      return;
    }
    SDL_SetTextureBlendMode(l.image.get(), SDL_BLENDMODE_BLEND);
  }
  SDL_SetTextureAlphaMod(l.image.get(), alpha);
  SDL_RenderCopy(sdl_, l.image.get(), nullptr, &l.at);
}

// The base's colour at the group's alpha over the parts of the base the layer does not
// hold: up to four bands around it, each a clip on the base's own rectangle, so that the
// pixels are those the base fills inside the layer.
void SdlRenderer::FillBaseAround(const Layer& l) {
  const SDL_Rect& s = l.solidAt;
  const SDL_Rect& d = l.drawn;
  if (s.w <= 0 || s.h <= 0) return;
  const bool hole = d.w > 0 && d.h > 0;
  const SDL_Rect bands[] = {
      hole ? SDL_Rect{s.x, s.y, s.w, d.y - s.y} : s,
      hole ? SDL_Rect{s.x, d.y + d.h, s.w, s.y + s.h - (d.y + d.h)} : SDL_Rect{},
      hole ? SDL_Rect{s.x, d.y, d.x - s.x, d.h} : SDL_Rect{},
      hole ? SDL_Rect{d.x + d.w, d.y, s.x + s.w - (d.x + d.w), d.h} : SDL_Rect{},
  };
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(sdl_, static_cast<Uint8>(l.solidPixel >> 16), static_cast<Uint8>(l.solidPixel >> 8),
                         static_cast<Uint8>(l.solidPixel), groupAlpha_);
  const SDL_FRect base{l.baseRect.x, l.baseRect.y, l.baseRect.w, l.baseRect.h};
  for (const SDL_Rect& band : bands) {
    SDL_Rect clip{};
    if (band.w <= 0 || band.h <= 0 || !SDL_IntersectRect(&band, &s, &clip)) continue;
    SDL_RenderSetClipRect(sdl_, &clip);
    SDL_RenderFillRectF(sdl_, &base);
  }
  ApplyClip();
}

void SdlRenderer::FrameRect(const Rect& r, Color c, float thickness, float cornerRadius) {
  FlushBlends();
  ClearOnce(false);
  const PixelRect p = lb_.ToWindow(r);
  const SDL_Color col = ToSdl(c);
  if (col.a == 0 || p.w <= 0 || p.h <= 0) return;
  if (NotingReach()) NoteReach(p, col, 0, false);
  SDL_SetRenderDrawBlendMode(sdl_, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const float t = std::min(std::max(thickness * lb_.scale, 1.0f), std::min(p.w, p.h) / 2);
  const float radius = cornerRadius * lb_.scale;
  if (radius < 1) {
    // Four bands that do not overlap, so a translucent frame has even corners.
    const SDL_FRect bands[] = {{p.x, p.y, p.w, t},
                               {p.x, p.y + p.h - t, p.w, t},
                               {p.x, p.y + t, t, p.h - 2 * t},
                               {p.x + p.w - t, p.y + t, t, p.h - 2 * t}};
    SDL_SetRenderDrawColor(sdl_, col.r, col.g, col.b, col.a);
    SDL_RenderFillRectsF(sdl_, bands, 4);
    return;
  }
  // Translucent on the software renderer: the corners blended in one blit (BlendShape); the
  // straight sides, which that renderer fills as rectangles, drawn as they are. Only when
  // the inner and outer arcs share their centres: otherwise quads can overlap, and each
  // triangle on its own blends the overlap twice.
  if (software_ && col.a < 255 && radius <= std::min(p.w, p.h) / 2 && t <= radius) {
    RoundedRing(p, radius, t, col, shape_, &sides_);
    DrawTriangles(sides_);
    if (BlendShape(shape_, nullptr, col)) return;
  } else {
    RoundedRing(p, radius, t, col, shape_);
  }
  DrawTriangles(shape_);
}

void SdlRenderer::DrawTriangles(const Triangles& t) {
  SDL_RenderGeometry(sdl_, nullptr, t.vertices.data(), static_cast<int>(t.vertices.size()), t.indices.data(),
                     static_cast<int>(t.indices.size()));
}

// Big pictures may ship smaller copies for common window sizes ("card@1280.png" beside
// "card.png"). The software renderer reads the smallest copy that is still at least the
// size it draws, so a 1280 x 720 window neither inflates nor shrinks the full-size card.
std::string SdlRenderer::PictureSource(const std::string& path, int width, int height) {
  static constexpr int kCopyWidths[] = {1280};  // ascending
  const size_t dot = path.rfind('.');
  if (!software_ || !resources_ || dot == std::string::npos) return path;
  for (int copyWidth : kCopyWidths) {
    if (copyWidth < width) continue;
    const std::string copy = path.substr(0, dot) + "@" + std::to_string(copyWidth) + path.substr(dot);
    const Picture p = resources_->LoadPicture(copy);
    if (p.width >= width && p.height >= height) return copy;
  }
  return path;
}

const TextTexture* SdlRenderer::PictureTexture(const std::string& path, int width, int height) {
  const PictureKey key = software_ ? PictureKey{path, width, height} : PictureKey{path, 0, 0};
  if (TextTexture* hit = pictures_.Find(key)) return hit;
  if (badPictures_.count(path)) return nullptr;
  auto fail = [&](const std::string& why) -> const TextTexture* {
    if (log_) log_->Log("picture: cannot load " + path + ": " + why);
    badPictures_.insert(path);
    return nullptr;
  };
  std::optional<std::string> bytes =
      resources_ ? resources_->LoadBytes(PictureSource(path, width, height)) : std::nullopt;
  if (!bytes) return fail("no such file");
  PngImage png;
  std::string why;
  if (!png.Read(std::move(*bytes), why)) return fail(why);
  // The software renderer gets the picture at the size it is drawn at, shrunk as it is
  // written; a hardware renderer gets it whole and scales it as it draws.
  int w = png.width(), h = png.height();
  if (software_ && width <= w && height <= h) w = width, h = height;
  TextTexture t;
  t.width = w;
  t.height = h;
  t.opaque = png.opaque();
  const Uint32 format = t.opaque && opaqueFormat_ ? opaqueFormat_ : Uint32{SDL_PIXELFORMAT_ARGB8888};
  if (software_) {
    // A software texture is a surface: locking it gives its own pixels to write into.
    t.texture.reset(SDL_CreateTexture(sdl_, format, SDL_TEXTUREACCESS_STREAMING, w, h));
    void* pixels = nullptr;
    int pitch = 0;
    if (!t.texture || SDL_LockTexture(t.texture.get(), nullptr, &pixels, &pitch) != 0)
      return fail(std::string("no texture: ") + SDL_GetError());
    png.Write(pixels, pitch, w, h);
    SDL_UnlockTexture(t.texture.get());
  } else {
    // A hardware streaming texture would keep a second copy in memory; upload once instead.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    png.Write(pixels.data(), w * 4, w, h);
    t.texture.reset(SDL_CreateTexture(sdl_, format, SDL_TEXTUREACCESS_STATIC, w, h));
    if (!t.texture || SDL_UpdateTexture(t.texture.get(), nullptr, pixels.data(), w * 4) != 0)
      return fail(std::string("no texture: ") + SDL_GetError());
  }
  SDL_SetTextureBlendMode(t.texture.get(), t.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const size_t cost = static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4;
  return &pictures_.Insert(key, std::move(t), cost);
}

void SdlRenderer::DrawPicture(const Picture& pic, const Rect& r, Color tint) {
  FlushBlends();
  ClearOnce(false);
  const PixelRect p = lb_.ToWindow(r);
  const SDL_Color col = ToSdl(tint);
  const int w = static_cast<int>(std::lround(p.w)), h = static_cast<int>(std::lround(p.h));
  if (col.a == 0 || w <= 0 || h <= 0 || pic.path.empty()) return;
  const TextTexture* t = PictureTexture(pic.path, w, h);
  if (!t) return;
  if (NotingReach()) NoteReach(p, col, 0, false);
  SDL_SetTextureColorMod(t->texture.get(), col.r, col.g, col.b);
  SDL_SetTextureAlphaMod(t->texture.get(), col.a);
  // An opaque picture drawn opaque is copied, not blended: the same pixels, far cheaper
  // for the software renderer.
  if (t->opaque) SDL_SetTextureBlendMode(t->texture.get(), col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (t->width == w && t->height == h) {
    const SDL_Rect dst{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)), w, h};
    SDL_RenderCopy(sdl_, t->texture.get(), nullptr, &dst);
  } else {
    const SDL_FRect dst{p.x, p.y, p.w, p.h};
    SDL_RenderCopyF(sdl_, t->texture.get(), nullptr, &dst);
  }
}

const TextTexture& SdlRenderer::Text(const std::string& text, int px, FontFace face, Uint32 rgb) {
  TextKey key{text, px, face, rgb};
  if (TextTexture* hit = text_.Find(key)) return *hit;
  TextTexture out;
  const SDL_Color ink{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb), 255};
  ++rasterised_;
  if (const RenderedText r = fonts_.Render(face, text, px, ink); r.surface) {
    out.width = r.surface->w;
    out.height = r.surface->h;
    out.offsetY = fonts_.Metrics(face, px).ascent - r.ascent;
    out.texture.reset(SDL_CreateTextureFromSurface(sdl_, r.surface));
    SDL_FreeSurface(r.surface);
    if (out.texture) SDL_SetTextureBlendMode(out.texture.get(), SDL_BLENDMODE_BLEND);
  }
  const size_t cost = static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4 + sizeof(TextTexture);
  return text_.Insert(key, std::move(out), cost);
}

void SdlRenderer::DrawText(const Label& label, const Rect& r, float alpha) {
  FlushBlends();
  ClearOnce(false);
  if (lb_.scale <= 0) return;
  const SDL_Color col = ToSdl({label.color.r, label.color.g, label.color.b, label.color.a * alpha});
  if (col.a == 0) return;
  const PixelRect box = lb_.ToWindow(r);
  const LayoutRequest rq = RequestFor(label, lb_.scale, box.w, box.h);
  const TextLayout* layout = layouts_.Find(rq);
  if (!layout) {
    TextLayout made = LayoutText(rq, fonts_);
    const size_t cost = decltype(layouts_)::kEntryBytes + HeapBytes(rq, made);
    layout = &layouts_.Insert(rq, std::move(made), cost);
  }
  const Uint32 rgb = software_ ? (Uint32{col.r} << 16) | (Uint32{col.g} << 8) | col.b : 0xFFFFFF;
  for (const PlacedRun& run : layout->runs) {
    const TextTexture& t = Text(run.text, run.px, label.face, rgb);
    if (!t.texture) continue;
    if (!software_) SDL_SetTextureColorMod(t.texture.get(), col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(t.texture.get(), col.a);
    // Whole pixels keep the glyphs as sharp as they were rasterised.
    const SDL_Rect dst{static_cast<int>(std::lround(box.x + run.x)),
                       static_cast<int>(std::lround(box.y + run.y)) + t.offsetY, t.width, t.height};
    if (NotingReach()) NoteReach(dst);
    SDL_RenderCopy(sdl_, t.texture.get(), nullptr, &dst);
  }
}

}  // namespace pt::sdl
