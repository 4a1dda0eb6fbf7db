/*
 * Checks that a TVistrelIO's parameter block takes its size from the attached bitmap and its DPI
 * from an attached view, that the save-parameters dialog leaves the attached picture untouched,
 * that parameter-only reads from streams and files recover after a failed read, and that metafile
 * import keeps the drawing's aspect when one side is left free. The helpers give each test its own
 * folder, write raw bytes and fill a 24-bit pattern. The tests share only the global modal-answer
 * hook, which each dialog run sets and then clears, and VLEmptyProgressAbort, which is read after
 * each stream read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "io/metafile_builders.h"
#include "platform/gui/controls.h"
#include "vistrel/io/iopreviews.h"
#include "vistrel/io/vistrelio.h"
#include "vistrel/view/vlview.h"

namespace fs = std::filesystem;

namespace {

// A view whose bitmap is whatever Current points at, so SetDefaults can be given a view and its
// DPI without a picture inside the view.
class TDpiView : public TVLView {
 public:
  using TVLView::TVLView;
  // Runs from the derived destructor, while GetBitmap still resolves to this override; the test
  // deletes the view while io is still attached to it.
  ~TDpiView() override { NotifyAttached(); }
  TBitmap* GetBitmap() override { return Current; }
  TBitmap* Current = nullptr;
};

// Removes and recreates the folder on each call, so files from an earlier run never leak into a
// test; the tests remove it again at their end.
std::string TestDir() {
  std::string d = std::string(VL_BUILD_DIR) + "/vistrelio_params_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream f(name, std::ios::binary);
  // Binary mode, so the bytes reach the file exactly as given.
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Byte x of row y becomes (x + 7y) mod 256, so row 1, byte 2 is 9; bytes differ within and across
// rows, and the memcmp checks catch any shift.
void Gray(TBitmap* b, int w, int h) {
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) b->ScanLine(y)[x] = uint8_t(x + y * 7);
}

}  // namespace

TEST(VistrelIOParams, DefaultsFollowTheOwner) {
  TBitmap b;
  Gray(&b, 7, 5);
  TVistrelIO io(nullptr);
  io.Params()->Width = 1;
  io.Params()->DpiX = 33;
  io.SetAttachedBitmap(&b);
  // Width 1 is overwritten by the bitmap's 7, but DpiX 33 survives because no view is attached
  // yet.
  io.Params()->SetDefaults();
  EXPECT_EQ(io.Params()->Width, 7);
  EXPECT_EQ(io.Params()->Height, 5);
  EXPECT_EQ(io.Params()->DpiX, 33);  // no view: kept

  auto* view = new TDpiView(nullptr);
  view->Current = &b;
  view->SetDpi(120, 60);
  io.SetAttachedVistrel(view);
  // With the view attached, its 120 x 60 DPI replace the 33.
  io.Params()->SetDefaults();
  EXPECT_EQ(io.Params()->DpiX, 120);
  EXPECT_EQ(io.Params()->DpiY, 60);
  delete view;

  // The save-parameters dialog shows a 1-bit picture as it is, one of another depth but 24 as
  // a 24-bit copy in the same colours; dismissed, it leaves the picture as it was.
  io.SetMsgLanguage(msEnglish);
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf32bit}) {
    SCOPED_TRACE(int(pf));
    TBitmap pic, before, seen;
    Gray(&pic, 7, 5);
    pic.SetPixelFormat(pf);
    if (pf == pf8bit) {
      // Index i maps to (i, 255-i, i/2), so a faithful 24-bit copy has to go through the palette
      // rather than reuse the indices.
      std::vector<TRGBQuad> pal(256);
      for (int i = 0; i < 256; ++i) pal[size_t(i)] = TRGBQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
      pic.SetPalette(pal);
    }
    before.Assign(&pic);
    io.SetAttachedBitmap(&pic);
    std::string original;
    // Copies the preview's bitmap and the size label, then cancels, which is why DoPreviews
    // returns false.
    SetModalAnswer([&](TModalRequest& r) {
      auto* d = dynamic_cast<TfIOPreviews*>(r.Form);
      EXPECT_NE(d, nullptr);
      if (d) {
        seen.Assign(d->Vistrel1->Bitmap());
        original = d->Label40->Caption();
      }
      return int(mrCancel);
    });
    EXPECT_FALSE(io.DoPreviews(iopBMP));
    SetModalAnswer(nullptr);
    ASSERT_EQ(pic.PixelFormat(), pf);
    EXPECT_EQ(pic.Palette(), before.Palette());
    for (int y = 0; y < 5; ++y) EXPECT_EQ(std::memcmp(pic.ScanLine(y), before.ScanLine(y), size_t(pic.RowBytes())), 0);
    // 7 x 5 pixels with rows padded to 4 bytes: 1 bit gives 1 byte padded to 4, times 5 rows = 20;
    // 24 bits gives 21 bytes padded to 24, times 5 = 120.
    EXPECT_EQ(original, pf == pf1bit ? "20 bytes" : "120 bytes");
    // The untouched copy is converted to the format the dialog should show, then compared with it
    // row by row.
    before.SetPixelFormat(pf == pf1bit ? pf1bit : pf24bit);
    ASSERT_EQ(seen.PixelFormat(), before.PixelFormat());
    for (int y = 0; y < 5; ++y)
      EXPECT_EQ(std::memcmp(seen.ScanLine(y), before.ScanLine(y), size_t(seen.RowBytes())), 0);
  }
}

TEST(VistrelIOParams, ParamsOnlyReadsRecoverAfterAFailure) {
  const std::string dir = TestDir();
  TBitmap src;
  Gray(&src, 11, 6);
  TVistrelIO out(nullptr);
  out.SetAttachedBitmap(&src);
  out.SaveToFile(dir + "/p.png");
  ASSERT_FALSE(out.Aborting());

  // No bitmap attached: parameter reads still work and the bitmap of nobody is touched.
  TVistrelIO io(nullptr);
  io.Params()->FileName = "kept";
  // 40 bytes with a BMP signature and a junk header: the type is still detected, but the read
  // fails and raises the abort flag.
  TMemoryStream bad;
  std::vector<uint8_t> junk(40, 0xEE);
  junk[0] = 'B';
  junk[1] = 'M';
  bad.WriteBuffer(junk.data(), int64_t(junk.size()));
  bad.SetPosition(0);
  io.ParamsFromStream(&bad);
  EXPECT_EQ(io.Params()->FileType, ftBMP);
  EXPECT_TRUE(VLEmptyProgressAbort);
  EXPECT_EQ(io.Params()->FileName, "kept");  // streams leave the name alone

  // A good read afterwards clears the abort flag and fills in the size.
  TFileStream good(dir + "/p.png", fmOpenRead);
  io.ParamsFromStream(&good);
  EXPECT_FALSE(VLEmptyProgressAbort);
  EXPECT_EQ(io.Params()->FileType, ftPNG);
  EXPECT_EQ(io.Params()->Width, 11);
  EXPECT_EQ(io.Params()->Height, 6);

  // A missing file resets FileType to 0, yet the path is still stored in FileName.
  io.ParamsFromFile(dir + "/missing.png");
  EXPECT_EQ(io.Params()->FileType, 0);
  EXPECT_EQ(io.Params()->FileName, dir + "/missing.png");
  fs::remove_all(dir);
}

TEST(VistrelIOParams, MetafileSizesKeepTheAspect) {
  const std::string dir = TestDir();
  TWmfBuilder w;
  w.CreateBrush(0, 255, 0, 0);
  w.Select(0);
  w.Rectangle(0, 0, 400, 300);
  WriteBytes(dir + "/m.wmf", w.Build(0, 0, 400, 300, ScreenPixelsPerInch()));

  TBitmap b;
  TVistrelIO io(nullptr);
  io.SetAttachedBitmap(&b);
  // A negative side is derived from the other one to keep 400:300, and every result is one pixel
  // less per side: -1,150 gives 200 x 150, so 199 x 149; 30,20 is taken as given, so 29 x 19.
  struct Case {
    int w, h, bw, bh;
  } cases[] = {{-1, 150, 199, 149}, {100, -5, 99, 74}, {30, 20, 29, 19}, {-1, -1, 399, 299}, {-7, 77, 101, 76}};
  for (const Case& c : cases) {
    io.ImportMetafile(dir + "/m.wmf", c.w, c.h);
    EXPECT_EQ(b.Width(), c.bw) << c.w << " " << c.h;
    EXPECT_EQ(b.Height(), c.bh) << c.w << " " << c.h;
    EXPECT_EQ(io.Params()->Width, c.bw);
    EXPECT_EQ(io.Params()->FileName, dir + "/m.wmf");
  }
  // 77 x 400 div 300 = 102 (truncated), so 101 x 76, with the drawing stretched over it.
  EXPECT_EQ(b.ScanLine(38)[50 * 3 + 2], 255);
  // Red byte 255 and blue byte 0 in the middle of the 101 x 76 bitmap show that the rectangle
  // covers it.
  EXPECT_EQ(b.ScanLine(38)[50 * 3], 0);
  // A zero height leaves the width from the previous import at 101.
  io.ImportMetafile(dir + "/m.wmf", 50, 0);
  EXPECT_EQ(b.Width(), 101);
  fs::remove_all(dir);
}
