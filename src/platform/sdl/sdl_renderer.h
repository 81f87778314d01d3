#pragma once
// Draws the scene with an SDL_Renderer: rectangles (rounded ones as in rounded_shape.h),
// pictures (read by png_image.h, cached by path, tinted) and labels (SDL_ttf, laid out in window
// pixels and cached).
//
// Text is rasterised once per (text, pixel size, face, colour); alpha is applied at draw
// time, so a fading label is never rasterised again. With a hardware renderer the colour
// is left out as well: text is rasterised white and tinted by colour modulation, which is
// free there. The software renderer blends a colour-modulated texture on a slow path
// (twice the time of the whole frame's text in our measurements), so there the colour
// is part of the raster.
// Layouts are cached too, keyed by everything that decides them except the position, so a
// moving label costs a lookup.
//
// Pictures: a hardware renderer keeps each picture at its own size and scales it as it
// draws. The software renderer would scale a large picture again in every frame, so there
// a picture is shrunk to the size it is drawn at while it is decoded (png_image.h) and
// kept at that size. Opaque pictures are copied rather than blended.
#include <SDL.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/render.h"
#include "platform/sdl/fonts.h"
#include "platform/letterbox.h"
#include "platform/sdl/layer_blend.h"
#include "platform/sdl/lru_cache.h"
#include "platform/sdl/rounded_shape.h"
#include "platform/sdl/text_layout.h"

namespace pt::sdl {

struct TextureDeleter {
  void operator()(SDL_Texture* t) const {
    if (t) SDL_DestroyTexture(t);
  }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// A layer's pixels (malloc's, not new's: not zeroed, as the read that fills them writes each).
struct PixelsDeleter {
  void operator()(Uint32* p) const;
};
using PixelsPtr = std::unique_ptr<Uint32, PixelsDeleter>;
PixelsPtr NewPixels(size_t count);

struct TextKey {
  std::string text;
  int px = 0;
  FontFace face = FontFace::Ui;
  Uint32 rgb = 0xFFFFFF;  // colour of the raster
  friend bool operator==(const TextKey&, const TextKey&) = default;
};
struct TextKeyHash {
  size_t operator()(const TextKey& k) const {
    return std::hash<std::string>{}(k.text) ^ (static_cast<size_t>(k.px) * 0x9e3779b97f4a7c15ULL) ^
           static_cast<size_t>(k.face) ^ (static_cast<size_t>(k.rgb) << 24);
  }
};

// A picture at the pixel size it is drawn at (software renderer), or at its own size (0 x 0).
struct PictureKey {
  std::string path;
  int width = 0, height = 0;
  friend bool operator==(const PictureKey&, const PictureKey&) = default;
};
struct PictureKeyHash {
  size_t operator()(const PictureKey& k) const {
    return std::hash<std::string>{}(k.path) ^ (static_cast<size_t>(k.width) * 0x9e3779b97f4a7c15ULL) ^
           (static_cast<size_t>(k.height) << 20);
  }
};

struct TextTexture {
  TexturePtr texture;  // null for text that draws nothing
  int width = 0, height = 0;
  bool opaque = false;  // pictures: no pixel below full alpha
  // Text only: where the raster's top lies below the top of its line box. Not 0 when a
  // fallback font with a taller ascent drew part of the text.
  int offsetY = 0;
};

class SdlRenderer : public Renderer {
 public:
  // Text rasters and pictures are budgeted by the window's size, as what a screen shows is:
  // at 1280 x 720 the busiest screens hold about 2.1 MB of text and 3.6 MB of pictures
  // (a window's worth is 3.7 MB), so the budgets are a few windows' worth, within bounds.
  static constexpr size_t kTextWindows = 2, kPictureWindows = 4;
  static constexpr size_t kMinTextBudget = size_t{4} << 20, kMinPictureBudget = size_t{8} << 20;
  static constexpr size_t kDefaultTextBudget = size_t{32} << 20;     // the most, bytes of text texture
  static constexpr size_t kDefaultPictureBudget = size_t{64} << 20;  // the most, bytes of picture texture
  // A picture no frame has drawn for this long is let go (the opening's cards at the menu).
  static constexpr uint64_t kPictureIdleMs = 3000;
  // So is a text's raster and layout (a screen left behind, the clock's last seconds): the
  // budgets are then only a bound for one screen's worth.
  static constexpr uint64_t kTextIdleMs = 3000;
  // The memory of a fade's layers (its target and pixels) is kept this long after the fade
  // for the next one: fades come in runs (a screen fading out, the next fading in).
  static constexpr uint64_t kLayerIdleMs = 1000;
  static constexpr size_t kSpareLayers = 3;
  // Bytes of laid-out text (the requests, the pieces and their texts). A screen's labels
  // take up to about 20 kB (the poem list with the players' screen fading out: 64 layouts);
  // the budget holds several such screens with the box sizes a fade passes through.
  static constexpr size_t kLayoutBudget = size_t{256} << 10;
  // How long a new scene is drawn before what the last one drew and this one has not goes.
  static constexpr uint64_t kSceneSettleMs = 1000;

  // A text budget given stays; without one (0) both budgets follow the window.
  SdlRenderer(SDL_Renderer* renderer, Resources* resources, Fonts& fonts, Logger* log, size_t textBudgetBytes = 0);

  // Clears the window (bars included) before the frame's first drawing, clips drawing to
  // the canvas. The time (milliseconds, SDL's clock unless given) ages cached pictures.
  void BeginFrame(const Letterbox& lb);
  void BeginFrame(const Letterbox& lb, uint64_t nowMs);
  // Sheds cached text beyond the budget, and pictures and text not drawn for their idle time.
  void EndFrame();
  // Lets go of pictures, text and layouts not drawn for their idle time by nowMs (EndFrame
  // does this; a loop that skips drawing while idle can call it between frames). Nothing
  // drawn since the last frame drawn whole goes: frames that repaint parts leave the rest
  // on screen without drawing it.
  void ReleaseIdle(uint64_t nowMs);
  // Lets go of the memory of fades over for kLayerIdleMs by nowMs (ReleaseIdle does this
  // too; a loop that skips drawing calls it between frames, so a still screen keeps none).
  void ReleaseIdleLayers(uint64_t nowMs);
  // A new scene was loaded at nowMs: once it has been drawn for kSceneSettleMs, the text,
  // layouts and pictures no frame has drawn since go with the last scene (ReleaseIdle
  // does this), however short their idle time is.
  void SceneChanged(uint64_t nowMs);
  // What the caches hold: now, and the most they held since the last scene change.
  struct CacheFigure {
    size_t bytes = 0, entries = 0;
  };
  struct CacheFigures {
    CacheFigure text, layouts, pictures, widths;
  };
  CacheFigures cacheFigures() const;
  const CacheFigures& cachePeaks() const { return peaks_; }
  // Lets go of every cached text, layout and picture (memory pressure, going to the
  // background), and hands the freed memory back to the system; they are made again when
  // next drawn.
  void DropCaches();

  void FillRect(const Rect& r, Color c, float cornerRadius) override;
  void FrameRect(const Rect& r, Color c, float thickness, float cornerRadius) override;
  void DrawPicture(const Picture& p, const Rect& r, Color tint) override;
  void DrawText(const Label& label, const Rect& r, float alpha) override;
  void PushClip(const Rect& r) override;
  void PopClip() override;
  bool CoversCanvas(const Rect& r) const override;
  // A group is drawn once into a layer at full opacity, kept while its stamp stays, and
  // blended with the group's alpha: a fade costs one blit a frame.
  bool DrawsGroups() const override { return true; }
  bool BeginGroup(const Rect& bounds, float alpha, uint64_t stamp, const GroupBase* base) override;
  // A group on an opaque base (software renderer, blended into the window): the base is
  // kept as its colour, and only what the rest of the group reaches is drawn, read back
  // and blended pixel by pixel. The same pixels either way; false draws every group whole.
  bool solidBases = true;
  void EndGroup() override;
  // Layers blended one after another into the window's pixels (a cover fading out over a
  // panel fading in) go in one pass, row by row, each row taking every layer while it is in
  // the cache, and a layer's stretches of one colour blend as that colour (see BlendRun);
  // false blends each layer on its own, pixel by pixel. The same bytes either way.
  bool quickBlends = true;
  // A GPU's layer is cut into squares of kPartSide pixels by what its items reach as they
  // are drawn: squares no item reaches are left alone, squares one opaque fill covers last
  // are filled with its colour at the group's alpha, and only the rest is copied from the
  // target and blended (see LayerPart); false copies and blends the layer's whole image.
  // The same pixels either way, to the GPU's rounding.
  bool layerParts = true;
  static constexpr int kPartSide = 32;
  // The software renderer draws into the window's own pixels, which stay as drawn.
  bool KeepsLastFrame() const override { return software_ && !target_ && SDL_RenderGetWindow(sdl_); }
  Rect RepaintOnly(const Rect* r) override;
  // Layers drawn ahead are kept apart from the frame's (they wait for their fade however
  // long the screen stays); one that a frame's group takes goes with that group's fade.
  bool BeginAhead(int budget) override;
  void EndAhead() override;
  // Layers drawn ahead since the renderer was made, and those a frame's group took.
  uint64_t layersDrawnAhead() const { return layersDrawnAhead_; }
  uint64_t layersTakenAhead() const { return layersTakenAhead_; }
  // Layers drawn since the renderer was made (how often a group's items were drawn).
  uint64_t layersDrawn() const { return layersDrawn_; }
  // Pixels of layers blended into what is drawn since the renderer was made (a GPU's
  // part of a fade's cost).
  uint64_t layerPixelsBlended() const { return layerPixelsBlended_; }
  // Pixels of GPU layers filled as one colour in place of being blended (see layerParts).
  uint64_t layerPixelsFilled() const { return layerPixelsFilled_; }
  // Pixels of layers read back from their target since the renderer was made.
  uint64_t layerPixelsRead() const { return layerPixelsRead_; }
  // Layers that ended and were taken back whole by a group drawing the same (see SparePixels).
  uint64_t layersTakenBack() const { return layersTakenBack_; }
  // Pixel buffers made for layers since the renderer was made (not taken from an earlier layer).
  uint64_t layerBuffersMade() const { return layerBuffersMade_; }
  // Passes over the window's pixels that blended layers into them (one a layer, or one for
  // layers blended together: see quickBlends).
  uint64_t windowBlendPasses() const { return windowBlendPasses_; }
  // Bytes held for fades that ended or are to come: the layers' target, spare pixel buffers
  // and the layers drawn ahead.
  size_t layerBytesKept() const;

  const Letterbox& letterbox() const { return lb_; }
  const LruCache<TextKey, TextTexture, TextKeyHash>& textCache() const { return text_; }
  const LruCache<PictureKey, TextTexture, PictureKeyHash>& pictureCache() const { return pictures_; }
  const LruCache<LayoutRequest, TextLayout, LayoutRequestHash>& layoutCache() const { return layouts_; }
  uint64_t textRasterised() const { return rasterised_; }
  Color barColor{0.953f, 0.918f, 0.827f, 1};  // the paper of the scenes, so bars read as margin

 private:
  // A solid rounded rectangle in window pixels (radius at least 1).
  void FillRounded(const PixelRect& p, float radius, SDL_Color col);
  // Blends a translucent shape (triangles, and rects of colour col) in one blit (software
  // renderer); false when it cannot.
  bool BlendShape(const Triangles& shape, const std::vector<SDL_Rect>* rects, SDL_Color col);
  void DrawTriangles(const Triangles& t);
  const TextTexture& Text(const std::string& text, int px, FontFace face, Uint32 rgb);
  // The file to read for a picture drawn at width x height (see PictureTexture).
  std::string PictureSource(const std::string& path, int width, int height);
  const TextTexture* PictureTexture(const std::string& path, int width, int height);

  // A GPU layer's part of one kind (see layerParts): blended from the image, or filled with
  // rgb (opaque) at the group's alpha. In window pixels, inside the layer's drawn rectangle.
  struct LayerPart {
    SDL_Rect at{};
    bool filled = false;
    Uint32 rgb = 0;
  };
  // What an item drawn into a GPU layer may paint (reach) and, for an opaque fill, the
  // pixels it surely paints with rgb (up to two rectangles: a rounded one's two bands).
  struct ItemReach {
    SDL_Rect reach{};
    SDL_Rect covers[2]{};
    Uint32 rgb = 0;
  };
  // A group's picture: its pixels as drawn (the contents' colours, not premultiplied),
  // where they go in the window, and the drawing they were made from.
  struct Layer {
    uint64_t stamp = 0;
    SDL_Rect at{};
    SDL_Rect drawn{};      // where pixels holds the layer: at, or on a base what the rest reaches
    SDL_Rect solidAt{};    // on a base: the base's pixels in at (0 x 0 otherwise)
    Uint32 solidPixel = 0; // and its colour, opaque ARGB
    PixelRect baseRect{};  // the base's rectangle in window pixels
    float scale = 0, offsetX = 0, offsetY = 0;
    PixelsPtr pixels;                         // ARGB, row by row
    size_t pixelCount = 0;                    // in use, of pixelCapacity
    size_t pixelCapacity = 0;
    std::vector<std::pair<int, int>> spans;   // each row's pixels from first to last not clear
    std::vector<BlendRun> runs;               // each row's, rows in order
    std::vector<uint32_t> rowRuns;            // where each row's runs begin in runs, and the end
    std::vector<Uint32> packed;               // the pixels of runs blended pixel by pixel, when packed
    bool ready = false;
    TexturePtr image;  // the pixels as a texture, when not blended into the window directly
    bool premultiplied = false;  // image is a copy of the target made on the GPU (no pixels)
    bool cut = false;              // a premultiplied image blended by its parts only
    std::vector<LayerPart> parts;  // (see layerParts); the image holds only those not filled
    uint64_t usedInFrame = 0;
    uint64_t askedAhead = 0;  // drawn ahead: the last round of drawing ahead that asked for it
  };
  // Reads a finished layer's pixels from its target.
  bool KeepLayer(Layer& layer);
  // A layer's pixel memory of at least count pixels: a spare one when one is large enough
  // (fresh memory costs a page fault every 4 kB, most of a new fade's first frame).
  void TakePixels(Layer& layer, size_t count);
  // Keeps the pixel memory of layers that ended for the next fade, for kLayerIdleMs, with
  // the layer it holds when whole (see SparePixels).
  void KeepSpare(Layer& layer, bool whole);
  // A renderer on a GPU: copies the finished layer from its target into a texture of its
  // own, premultiplied as drawn, without reading it back; false when it cannot.
  bool KeepLayerOnGpu(Layer& layer);
  // While a GPU layer is drawn: what the item about to be drawn may paint, p (window
  // pixels, grown by a pixel on each side) inside the clip, and for an opaque colour what it
  // surely covers (p inset by inset horizontally and vertically, the larger of the two for
  // a rounded fill: see ItemReach).
  bool NotingReach() const { return groupDrawing_ && !software_; }
  void NoteReach(const PixelRect& p, SDL_Color col, float inset, bool covers);
  void NoteReach(const SDL_Rect& r);
  // Cuts a GPU layer by the reaches its items noted into parts, merged into as few
  // rectangles as runs of squares allow.
  void CutLayer(Layer& layer);
  // Blends a cut layer: its filled parts as colour, its others from its image.
  void BlendParts(const Layer& layer);
  // Software renderer on its window: the window's pixels, flushed and locked (unlock when
  // done), and in at the part of want inside them; null when they cannot be written.
  SDL_Surface* WindowPixels(const SDL_Rect& want, SDL_Rect& at);
  // A GPU's layer on a base: the base's colour blended where the layer's pixels are not.
  void FillBaseAround(const Layer& layer);
  // Blends the layer straight into the window's pixels.
  bool BlendIntoWindow(const Layer& layer, Uint8 alpha);
  // One row y of the layer into the window's pixels, inside at (the layer's part of them).
  void BlendLayerRow(SDL_Surface* surface, const Layer& layer, const SDL_Rect& at, int y, Uint8 alpha) const;
  // A layer the window's pixels cannot take, drawn by the renderer, or given up (see EndGroup).
  void DrawLayerImage(Layer& layer, Uint8 alpha);
  // Blends the layers EndGroup left for one pass (see fuseBlends); every drawing into the
  // window calls it first, so the window's pixels come out in the order drawn.
  void FlushBlends();
  // True when the window's pixels can be written (see WindowPixels).
  bool CanWriteWindow();
  // A large translucent square fill (a shade, a cover) straight into the window's pixels.
  bool FillIntoWindow(const PixelRect& p, SDL_Color col);
  static constexpr long kDirectFillPixels = 128 * 128;  // smaller fills stay with SDL
  // A layer's pixels blended one by one are packed when they are at most this part of it.
  static constexpr size_t kPackedShare = 4;

  void ApplyClip();  // the innermost clip, or the canvas area
  // A translucent flat fill or a group that covers the whole canvas, outside any clip, is
  // a shade: it darkens the bars too, so that it covers the whole window.
  bool IsShade(const PixelRect& p) const;
  SDL_Rect WholeWindow() const;
  void ClearOnce(bool canvasCovered);

  SDL_Renderer* sdl_;
  Resources* resources_;
  Fonts& fonts_;
  Logger* log_;
  Letterbox lb_;
  SDL_Rect canvasClip_{};
  SDL_Rect frameCanvas_{};  // the canvas area in the window, whatever is being drawn into
  bool repainting_ = false;  // canvasClip_ is the part of the canvas RepaintOnly names
  bool partFrame_ = false;   // this frame repaints parts only
  // When the last frame that drew everything began: what was drawn then may still be on
  // screen, not drawn since, while frames repaint only parts.
  uint64_t wholeFrameMs_ = 0;
  bool budgetsFollowWindow_ = false;
  size_t budgetWindowPixels_ = 0;  // the window size the budgets were set for
  std::optional<uint64_t> sceneSince_;  // when a scene change not yet released came
  CacheFigures peaks_;
  void NotePeaks();
  std::vector<SDL_Rect> clips_;  // pushed clips in window pixels, innermost last
  LruCache<TextKey, TextTexture, TextKeyHash> text_;
  LruCache<LayoutRequest, TextLayout, LayoutRequestHash> layouts_;
  LruCache<PictureKey, TextTexture, PictureKeyHash> pictures_;
  std::unordered_set<std::string> badPictures_;  // could not be loaded; said once
  bool software_ = false;
  Uint32 opaqueFormat_ = 0;  // texture format for opaque pictures; 0: ARGB8888
  uint64_t rasterised_ = 0;
  bool clearPending_ = false;
  uint64_t frameMs_ = 0;
  std::vector<SDL_Rect> rects_;  // scratch for FillRounded
  Triangles shape_, sides_;
  std::vector<SDL_Vertex> shifted_;  // scratch for BlendShape
  TexturePtr scratch_;               // BlendShape's target, grown as needed
  int scratchW_ = 0, scratchH_ = 0;
  static constexpr int kScratchSide = 512;  // pixels, at most 1 MB kept
  SDL_Texture* target_ = nullptr;           // the layer being drawn into, or the window
  std::vector<Layer> layers_;               // kept while used in every frame
  // A layer that ended, its memory kept for the next one; while its pixels still hold what
  // its stamp names (ready), a group drawing the same again takes it back undrawn (a panel
  // that faded in fading out again, a screen coming back).
  struct SparePixels {
    Layer layer;
    uint64_t sinceMs = 0;
  };
  std::vector<SparePixels> spare_;          // of layers that ended, newest last
  std::vector<Layer> ahead_;                // drawn ahead (or kept so), for fades to come
  bool drawingAhead_ = false;               // between BeginAhead and EndAhead
  int aheadBudget_ = 0;                     // layers BeginAhead still lets be drawn
  uint64_t aheadRound_ = 0;                 // BeginAhead calls so far
  uint64_t layersDrawnAhead_ = 0;
  uint64_t layersTakenAhead_ = 0;
  uint64_t layerTargetUsedMs_ = 0;          // when a layer was last drawn into layerTarget_
  Layer* group_ = nullptr;                  // the group between BeginGroup and EndGroup
  // Layers ended but not yet blended into the window (see FlushBlends), in the order drawn.
  struct PendingBlend {
    size_t layer = 0;   // in layers_
    Uint8 alpha = 255;
    SDL_Rect clip{};    // the renderer's clip at EndGroup, for DrawLayerImage
    SDL_Rect at{};      // scratch: the layer's part of the window's pixels
  };
  std::vector<PendingBlend> pending_;
  bool groupDrawing_ = false;               // its items are drawing into layerTarget_
  Uint8 groupAlpha_ = 255;
  TexturePtr layerTarget_;                  // what a layer is drawn into, the window's size
  std::vector<TexturePtr> spareImages_;     // GPU copies of ended layers, for the next ones
  static constexpr size_t kSpareImages = 4;
  int layerTargetW_ = 0, layerTargetH_ = 0;
  SDL_Rect outerCanvasClip_{};               // the window's clips while a layer is drawn
  std::vector<SDL_Rect> outerClips_;
  uint64_t frameNo_ = 0;
  uint64_t layersDrawn_ = 0;
  uint64_t layerPixelsRead_ = 0;
  uint64_t layerPixelsBlended_ = 0;
  uint64_t layerPixelsFilled_ = 0;
  std::vector<ItemReach> reaches_;          // of the GPU layer being drawn, in drawing order
  std::vector<Uint32> squares_;             // CutLayer's scratch: each square's kind
  uint64_t layerBuffersMade_ = 0;
  uint64_t layersTakenBack_ = 0;
  uint64_t windowBlendPasses_ = 0;
};

}  // namespace pt::sdl
