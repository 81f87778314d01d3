#pragma once
// PNG files read for drawing. The kinds the game ships (8 bits a channel, not interlaced:
// palette, grey, grey with alpha, RGB, RGBA) are inflated in one call (libdeflate when the
// build has it, else zlib), unfiltered in place and handed row by row to the shrinker, so
// a picture is written straight into its texture at the size it is drawn at, without a
// full-size 32-bit copy. Any other PNG goes through libpng's own reader.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pt::sdl {

class PngImage {
 public:
  // Reads a whole file (taken over, and released before returning). False with the
  // reason in error when it is not a PNG or is damaged.
  bool Read(std::string file, std::string& error);
  int width() const { return w_; }
  int height() const { return h_; }
  // No pixel is less than fully opaque (told by the file's colour type and palette).
  bool opaque() const { return opaque_; }
  // Whether libpng's reader was needed (a kind the direct path does not take).
  bool general() const { return !argb_.empty(); }

  // Writes the picture at w x h (each no larger than the picture's; smaller shrinks by
  // area averaging) as ARGB8888 rows pitch bytes apart.
  void Write(void* pixels, int pitch, int w, int h) const;

 private:
  bool ReadGeneral(const std::string& file, std::string& error);
  void Row(int y, uint32_t* out) const;

  int w_ = 0, h_ = 0;
  int colourType_ = 0;
  int bpp_ = 0;        // bytes a pixel in the file's rows
  size_t stride_ = 0;  // bytes a row, its filter byte included
  bool opaque_ = true;
  std::array<uint32_t, 256> palette_{};  // ARGB8888
  std::unique_ptr<uint8_t[]> raw_;       // unfiltered rows of the direct path
  std::vector<uint32_t> argb_;           // the whole picture, from libpng's reader
};

// Writes 24-bit RGB rows (pitch bytes apart) as a PNG file; false with a reason.
bool WritePngRgb(const std::string& path, const void* pixels, int w, int h, int pitch, std::string& error);

}  // namespace pt::sdl
