/*
 * Holds the pixel memory of device-independent bitmaps and converts pixels between formats.
 * AllocBlock and FreeBlock pick where a block lives from its size alone. Outside sanitizer builds,
 * 4 MB and up are rounded to whole huge pages and cycled through a shared TPixelPool that keeps up
 * to 256 MB of freed blocks; the rest use malloc or calloc. Reallocate is where a bitmap gets a
 * new or reused block and copies or clears its rows; SetSize, Allocate, SetPixelFormat and Assign
 * go through it and then call Changed. Conversions between different bit counts pass each pixel
 * through a TRGBQuad with GetPixel and PutPixel. gHeldBytes counts the blocks live bitmaps hold.
 */
#include "platform/core/bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/core/pixelpool.h"

// Sanitizer builds take every block from the heap, where overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
#define VL_PIXELS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VL_PIXELS_FROM_HEAP 1
#endif
#endif

// Stays null until the GUI layer sets it; the destructor then leaves any canvas alone.
void (*TBitmap::FreeCanvasHook)(TCanvas*) = nullptr;

namespace {
// A plain global shared by every bitmap, read by AllocBlock and Reallocate at each allocation, so
// SetMaxBytes affects only later allocations.
int64_t gMaxBytes = int64_t(1) << 30;  // 1 GiB of pixels, for every reader

// Blocks from kMapped up are mapped on their own in whole 2 MB huge pages, which fault in
// a few hundred times faster than small ones; the rest come from the heap.
constexpr int64_t kHuge = TPixelPool::Page;
// Threshold for mapping; the same test in FreeBlock decides how a block goes back.
constexpr int64_t kMapped = int64_t(4) << 20;

// A block as the allocator handed it out; Size is its full capacity, which FreeBlock needs to
// route it correctly.
struct TBlock {
  uint8_t* Data = nullptr;
  // For mapped blocks this is the rounded size, not the bytes asked for.
  int64_t Size = 0;   // bytes the block holds
  // Lets callers skip a memset when the memory is already cleared.
  bool Zero = false;  // known to be all zero
};

#ifdef VL_PIXELS_FROM_HEAP
constexpr bool kFromHeap = true;
#else
constexpr bool kFromHeap = false;
#endif

// AllocBlock and FreeBlock both route by this, so a block must be freed with the Size it was
// allocated with; in sanitizer builds everything goes through malloc and free.
bool IsMapped(int64_t size) { return !kFromHeap && size >= kMapped; }

// Freed large blocks, kept for the next pictures whatever their sizes.
constexpr int64_t kPoolLimit = int64_t(256) << 20;
// Created once and never deleted, so FreeBlock still finds it from destructors that run during
// static destruction.
TPixelPool& Pool() {
  static TPixelPool* pool = new TPixelPool(kPoolLimit);
  return *pool;
}

// Bytes of the blocks the bitmaps hold now.
std::atomic<int64_t> gHeldBytes{0};

// A null block is a no-op, which lets destructors and TakePixels free an empty bitmap
// unconditionally.
void FreeBlock(TBlock b) {
  if (!b.Data) return;
  gHeldBytes -= b.Size;
  if (IsMapped(b.Size)) Pool().Give(b.Data, b.Size);
  else std::free(b.Data);
}

// A block of at least `bytes`; all zero when `zero` is set, else its contents are unspecified.
TBlock AllocBlock(int64_t bytes, bool zero) {
  // Zero or negative sizes yield a null block, so an empty bitmap has null FBits.
  if (bytes <= 0) return {};
  // The throw comes before any memory changes hands, so a bitmap being resized still holds its old
  // block.
  if (bytes > gMaxBytes) throw EOutOfResources(SOutOfResources);
  TBlock b;
  if (IsMapped(bytes)) {
    // Example with 2 MB pages: 4 MB + 1 byte rounds up to 6 MB.
    b.Size = (bytes + kHuge - 1) / kHuge * kHuge;
    // b.Zero, read just below, tells whether the block from the pool is already all zero, so a
    // clear can be skipped.
    b.Data = Pool().Take(b.Size, b.Zero);
    if (!b.Data) throw EOutOfResources(SOutOfResources);
    gHeldBytes += b.Size;
    // Only the requested bytes are cleared, not the rounded tail past them.
    if (zero && !b.Zero) std::memset(b.Data, 0, size_t(bytes));
    return b;
  }
  // calloc when zero is asked, so heap blocks never need a separate memset.
  b.Data = static_cast<uint8_t*>(zero ? std::calloc(size_t(bytes), 1) : std::malloc(size_t(bytes)));
  if (!b.Data) throw EOutOfResources(SOutOfResources);
  b.Size = bytes;
  // Heap blocks count as zero only when calloc gave them.
  b.Zero = zero;
  gHeldBytes += b.Size;
#ifdef VL_PIXELS_FROM_HEAP
  // Pixels a caller forgot to write show up as this pattern, not as black.
  if (!zero) std::memset(b.Data, 0xA5, size_t(bytes));
#endif
  return b;
}

// Takes red, green, blue but stores them blue first, the same order as stored 24-bit pixels; the
// fourth byte is 0.
TRGBQuad Q(int r, int g, int b) { return TRGBQuad{uint8_t(b), uint8_t(g), uint8_t(r), 0}; }

// Reads pixel x of a row in any stored format as a colour.
TRGBQuad GetPixel(const uint8_t* row, int x, int bits, TPixelFormat pf, const std::vector<TRGBQuad>& pal) {
  // Indexes past the palette read as an all-zero quad (black) rather than reading outside it.
  auto entry = [&](unsigned i) { return i < pal.size() ? pal[i] : TRGBQuad{}; };
  switch (bits) {
    // Most significant bit first: x = 10 reads byte 1, bit 5.
    case 1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1);
    // Even x sits in the high nibble, odd x in the low one.
    case 4: return entry((x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4));
    case 8: return entry(row[x]);
    case 16: {
      // Two bytes, low byte first.
      unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
      if (pf == pf15bit) {
        // 5-5-5 layout; each 5-bit channel is widened to 8 bits by repeating its top bits, so 31
        // becomes 248 | 7 = 255 and 0 stays 0.
        unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return Q(int((r << 3) | (r >> 2)), int((g << 3) | (g >> 2)), int((b << 3) | (b >> 2)));
      }
      // 5-6-5 layout; green has 6 bits, widened as (g << 2) | (g >> 4), so 63 becomes 255.
      unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      return Q(int((r << 3) | (r >> 2)), int((g << 2) | (g >> 4)), int((b << 3) | (b >> 2)));
    }
    // Stored bytes are blue, green, red; a 32-bit pixel's fourth byte is ignored.
    case 24: return TRGBQuad{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    case 32: return TRGBQuad{row[4 * x], row[4 * x + 1], row[4 * x + 2], 0};
  }
  // No stored format reaches here, since StoredBits only returns the cases above.
  return {};
}

// Index of the palette entry with the smallest squared RGB distance. Ties keep the lower index,
// and an empty palette gives 0.
int Nearest(const std::vector<TRGBQuad>& pal, TRGBQuad c) {
  int best = 0;
  long bestD = -1;
  for (size_t i = 0; i < pal.size(); ++i) {
    long dr = long(pal[i].R) - c.R, dg = long(pal[i].G) - c.G, db = long(pal[i].B) - c.B;
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = int(i);
    }
  }
  return best;
}

void PutPixel(uint8_t* row, int x, int bits, TPixelFormat pf, const std::vector<TRGBQuad>& pal, TRGBQuad c) {
  switch (bits) {
    case 1: {
      uint8_t m = uint8_t(0x80 >> (x & 7));
      // Any non-zero nearest index sets the bit; with the two-entry default palette, white-ish
      // colours set it and dark ones clear it.
      if (Nearest(pal, c)) row[x >> 3] |= m;
      else row[x >> 3] &= uint8_t(~m);
      return;
    }
    case 4: {
      // Masking keeps a larger index from spilling into the neighbouring nibble.
      int i = Nearest(pal, c) & 15;
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xF0) | i) : uint8_t((b & 0x0F) | (i << 4));
      return;
    }
    case 8: row[x] = uint8_t(Nearest(pal, c)); return;
    case 16: {
      // Truncates the low bits, so 255 packs to 31 (5 bits) or 63 (6 bits), which GetPixel widens
      // back to 255.
      unsigned v = pf == pf15bit ? ((unsigned(c.R) >> 3) << 10) | ((unsigned(c.G) >> 3) << 5) | (unsigned(c.B) >> 3)
                                 : ((unsigned(c.R) >> 3) << 11) | ((unsigned(c.G) >> 2) << 5) | (unsigned(c.B) >> 3);
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      return;
    }
    case 24:
      row[3 * x] = c.B;
      row[3 * x + 1] = c.G;
      row[3 * x + 2] = c.R;
      return;
    case 32:
      row[4 * x] = c.B;
      row[4 * x + 1] = c.G;
      row[4 * x + 2] = c.R;
      // The fourth byte is always written as 0.
      row[4 * x + 3] = 0;
      return;
  }
}
}  // namespace

int64_t TBitmap::MaxBytes() { return gMaxBytes; }
void TBitmap::SetMaxBytes(int64_t n) { gMaxBytes = n; }
void TBitmap::ReleaseFreedMemory() { Pool().Trim(); }
// Adds the pool's kept blocks, so freeing a large bitmap does not lower this until
// ReleaseFreedMemory trims the pool.
int64_t TBitmap::HeldBytes() { return gHeldBytes + Pool().Kept(); }

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first, while the pixels it may refer to still exist; FCapacity, not the image
  // size, routes the block correctly.
  if (FCanvas && FreeCanvasHook) FreeCanvasHook(FCanvas);
  FreeBlock({FBits, FCapacity});
}

// pf15bit and pf16bit both store 16 bits; SetPixelFormat still converts between them pixel by
// pixel.
int TBitmap::StoredBits(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

// Only paletted formats get entries; every other format gets an empty palette.
std::vector<TRGBQuad> TBitmap::DefaultPalette(TPixelFormat pf) {
  static const TRGBQuad vga[16] = {Q(0, 0, 0),       Q(128, 0, 0),   Q(0, 128, 0),   Q(128, 128, 0),
                                   Q(0, 0, 128),     Q(128, 0, 128), Q(0, 128, 128), Q(128, 128, 128),
                                   Q(192, 192, 192), Q(255, 0, 0),   Q(0, 255, 0),   Q(255, 255, 0),
                                   Q(0, 0, 255),     Q(255, 0, 255), Q(0, 255, 255), Q(255, 255, 255)};
  std::vector<TRGBQuad> p;
  if (pf == pf1bit) {
    // Two entries: index 0 black, index 1 white.
    p = {Q(0, 0, 0), Q(255, 255, 255)};
  } else if (pf == pf4bit) {
    p.assign(vga, vga + 16);
  } else if (pf == pf8bit) {
    // 8-bit: the 16 VGA colours, then a 6×6×6 cube in steps of 51 (0 to 255), then 24 greys, 256
    // entries in all.
    p.assign(vga, vga + 16);
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back(Q(r * 51, g * 51, b * 51));
    // Greys run 8, 18, ..., 238, avoiding the cube's 0 and 255.
    for (int i = 0; i < 24; ++i) p.push_back(Q(8 + i * 10, 8 + i * 10, 8 + i * 10));
  }
  return p;
}

// Gives the bitmap a block for w×h pixels of pf. With keep, the top-left pixels of the old block
// are copied when the stored bit count matches; otherwise rows stay zero. It does not set
// FPixelFormat or the palette.
void TBitmap::Reallocate(int w, int h, TPixelFormat pf, bool keep, bool zero) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  int bits = StoredBits(pf);
  int64_t rowBytes = BitmapRowBytes(w, bits);
  // Row and total are checked apart. Since rowBytes is then at most 1 GiB, rowBytes * h stays far
  // below int64 overflow for any int height.
  if (w > 0 && h > 0 && (rowBytes > gMaxBytes || rowBytes * h > gMaxBytes)) throw EOutOfResources(SOutOfResources);
  const int64_t bytes = (w > 0 && h > 0) ? rowBytes * h : 0;
  TBlock block;
  // Reuse needs !keep because copying reads the old block, and needs at least half the capacity
  // used: an 8 MB block takes a 5 MB image but not a 3 MB one.
  if (!keep && FBits && bytes > 0 && bytes <= FCapacity && bytes >= FCapacity / 2) {
    // The block in hand fits: no new memory to fault in.
    block = {FBits, FCapacity, false};
    if (zero) std::memset(FBits, 0, size_t(bytes));
  } else {
    // Keeping asks for a zeroed block, so pixels outside the copied area start black.
    block = AllocBlock(bytes, zero || keep);
  }
  uint8_t* bits2 = block.Data;
  if (keep && FBits && bits2) {
    int64_t copy = std::min(rowBytes, FRowBytes);
    int rows = std::min(h, FHeight);
    int oldBits = StoredBits(FPixelFormat);
    if (oldBits == bits && bits % 8 == 0) {
      // Byte-aligned formats copy the bytes of the narrower width, e.g. 10 pixels of 24-bit are 30
      // bytes.
      copy = std::min<int64_t>(int64_t(std::min(w, FWidth)) * bits / 8, copy);
      for (int y = 0; y < rows; ++y) std::memcpy(bits2 + y * rowBytes, FBits + y * FRowBytes, size_t(copy));
    } else if (oldBits == bits) {
      // Packed formats: copy whole bytes, then clear the bits past the kept width.
      int keepW = std::min(w, FWidth);
      int64_t full = int64_t(keepW) * bits / 8;
      // Example, 1-bit with 5 pixels kept: full = 0 whole bytes, rem = 5, and the mask 0xFF00 >> 5
      // truncates to 0xF8, keeping the top five bits.
      int rem = int((int64_t(keepW) * bits) % 8);
      for (int y = 0; y < rows; ++y) {
        uint8_t* d = bits2 + y * rowBytes;
        const uint8_t* s = FBits + y * FRowBytes;
        std::memcpy(d, s, size_t(full));
        if (rem) d[full] = uint8_t(s[full] & (0xFF00 >> rem));
      }
    }
  }
  // Skipped when the block is known clear. For 1-bit width 10, used = 1, so bytes 1 to 3 are
  // cleared, including the byte holding pixels 8 and 9, which callers must write.
  if (!zero && !block.Zero && bits2) {
    // Padding, and the bits past the last pixel in a packed row's last byte, are zero.
    const int64_t used = int64_t(w) * bits / 8;
    if (used < rowBytes)
      for (int y = 0; y < h; ++y) std::memset(bits2 + y * rowBytes + used, 0, size_t(rowBytes - used));
  }
  // The old block is freed only after copying, and only when a new one was taken.
  if (block.Data != FBits) FreeBlock({FBits, FCapacity});
  FBits = bits2;
  FCapacity = block.Size;
  FWidth = w;
  FHeight = h;
  FRowBytes = rowBytes;
  // Every reallocation bumps the generation, even when the block was reused.
  ++FGeneration;
}

// Reallocate runs before the format or palette change, so if it throws, the bitmap keeps its
// format, palette and pixels.
void TBitmap::Allocate(int w, int h, TPixelFormat pf) {
  if (pf == pfDevice) pf = pf24bit;
  Reallocate(w, h, pf, false, false);
  // The palette is replaced only when the format changes or a paletted format has none, so a
  // palette set earlier survives reallocation in the same format.
  if (pf != FPixelFormat || (StoredBits(pf) <= 8 && FPalette.empty())) {
    FPalette = StoredBits(pf) <= 8 ? DefaultPalette(pf) : std::vector<TRGBQuad>{};
    FPixelFormat = pf;
  }
  Changed();
}

void TBitmap::SetSize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Same size returns early, with no reallocation and no Changed.
  if (w == FWidth && h == FHeight) return;
  if (FPixelFormat == pfDevice) FPixelFormat = pf24bit;
  // A paletted format gets its default palette if none was set, so the kept and new pixels have
  // colours.
  if (FPalette.empty()) FPalette = DefaultPalette(FPixelFormat);
  Reallocate(w, h, FPixelFormat, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat pf) {
  if (pf == FPixelFormat) return;
  TPixelFormat old = FPixelFormat;
  int oldBits = StoredBits(old), newBits = StoredBits(pf);
  std::vector<TRGBQuad> oldPal = FPalette;
  std::vector<TRGBQuad> newPal = (newBits <= 8) ? DefaultPalette(pf) : std::vector<TRGBQuad>{};
  // Same stored bits with no 15/16-bit source, e.g. pf24bit to pf32bit is excluded but pfDevice to
  // pf24bit is included: the bytes are reinterpreted in place with no copy.
  if (oldBits == newBits && old != pf15bit && old != pf16bit) {
    FPixelFormat = pf;
    if (newBits <= 8 && FPalette.size() != newPal.size()) FPalette = newPal;
    ++FGeneration;
    Changed();
    return;
  }
  // The old block is detached so Reallocate cannot reuse or free it; its rows are read after the
  // new block exists.
  uint8_t* oldData = FBits;
  int64_t oldRow = FRowBytes, oldCapacity = FCapacity;
  FBits = nullptr;
  FCapacity = 0;
  try {
    // Every pixel is written below; packed ones bit by bit, into cleared bytes.
    Reallocate(FWidth, FHeight, pf, false, newBits < 8);
  } catch (...) {
    // Reallocate throws before changing any field, so restoring these three leaves the bitmap as
    // it was.
    FBits = oldData;
    FRowBytes = oldRow;
    FCapacity = oldCapacity;
    throw;
  }
  FPixelFormat = pf;
  FPalette = newPal;
  // An empty bitmap has nothing to convert.
  if (oldData && FBits) {
    for (int y = 0; y < FHeight; ++y) {
      const uint8_t* s = oldData + y * oldRow;
      uint8_t* d = FBits + y * FRowBytes;
      if (oldBits == 1 && newBits == 24) {
        // The common case: straight through the two palette entries.
        TRGBQuad c0 = oldPal.size() > 0 ? oldPal[0] : TRGBQuad{};
        // A palette shorter than two entries falls back to black and white.
        TRGBQuad c1 = oldPal.size() > 1 ? oldPal[1] : Q(255, 255, 255);
        for (int x = 0; x < FWidth; ++x) {
          const TRGBQuad& c = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? c1 : c0;
          d[3 * x] = c.B;
          d[3 * x + 1] = c.G;
          d[3 * x + 2] = c.R;
        }
        continue;
      }
      // General path: each pixel decoded to a colour through the old format and palette, then
      // encoded, choosing the nearest entry for paletted targets.
      for (int x = 0; x < FWidth; ++x) PutPixel(d, x, newBits, pf, FPalette, GetPixel(s, x, oldBits, old, oldPal));
    }
  }
  // The old block is freed only after every row has been read.
  FreeBlock({oldData, oldCapacity});
  Changed();
}

uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= FHeight || !FBits) throw EInvalidGraphicOperation("Scan line index out of range");
  // 64-bit multiply, so rows past 2 GiB of offset do not overflow.
  return FBits + int64_t(y) * FRowBytes;
}

// Shares the bounds check of the non-const version.
const uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

void TBitmap::SetPalette(const std::vector<TRGBQuad>& p) {
  FPalette = p;
  ++FGeneration;
  Changed();
}

void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    // A null source empties the bitmap but keeps its format and palette.
    Reallocate(0, 0, FPixelFormat, false);
    Changed();
    return;
  }
  auto* src = dynamic_cast<TBitmap*>(source);
  if (!src) {
    // Non-bitmap sources go to the base class.
    TPersistent::Assign(source);
    return;
  }
  // Every byte is copied, padding included.
  Reallocate(src->FWidth, src->FHeight, src->FPixelFormat, false, false);
  FPixelFormat = src->FPixelFormat;
  // Same width, height and stored bits give the same row bytes, so the whole image copies in one
  // memcpy.
  if (FBits && src->FBits) std::memcpy(FBits, src->FBits, size_t(FRowBytes * FHeight));
  FPalette = src->FPalette;
  Changed();
}

void TBitmap::Changed() {
  if (OnChange) OnChange(this);
}

// Source's format and palette are copied to this bitmap and also stay on Source; only the block
// and dimensions move. Source is notified before this bitmap.
void TBitmap::TakePixels(TBitmap* Source) {
  if (!Source || Source == this) return;
  // The old block is freed with its own capacity before the pointer is overwritten.
  FreeBlock({FBits, FCapacity});
  FBits = std::exchange(Source->FBits, nullptr);
  FCapacity = std::exchange(Source->FCapacity, 0);
  FWidth = std::exchange(Source->FWidth, 0);
  FHeight = std::exchange(Source->FHeight, 0);
  FRowBytes = std::exchange(Source->FRowBytes, 0);
  FPixelFormat = Source->FPixelFormat;
  FPalette = Source->FPalette;
  ++FGeneration;
  ++Source->FGeneration;
  Source->Changed();
  Changed();
}
