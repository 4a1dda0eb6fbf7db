/*
 * A print-size dialog and the print routine it feeds. PrintChoice holds the dialog's state:
 * FormActivate shows it as ticks, and FormClose sets it again from the ticks, keeping a size only
 * when the dialog ends with OK. PrintPicture runs the system print dialog, then this dialog, then
 * derives the picture's ratio, the paper box and the printed width in inches. It hands these to
 * PrintImage, which opens one printer document and draws through BltTBitmapAsDib. A missing
 * object, a zero ratio or a width that is not positive stops the chain before any document is
 * begun.
 */
#include "components/printsize.h"

#include "components/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/core/types.h"

namespace {
template <class T>
T* Make(TWinControl* parent, int l, int t, int w, int h) {
  auto* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  return c;
}

// NaN and infinity fail isfinite, so only real positive values pass.
bool PositiveNumber(long double x) { return std::isfinite(x) && x > 0; }
}  // namespace

TOKBottomDlg::TOKBottomDlg(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Print size");
  SetHelpContext(210);
  SetHelpFile("Velmora.hlp");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(313);
  SetClientHeight(214);
  Bevel1 = Make<TBevel>(this, 8, 8, 297, 161);
  Bevel1->SetShape(bsFrame);
  Label1 = Make<TLabel>(this, 24, 22, 220, 16);
  Label1->SetCaption("Select what size to print:");
  Label1->Font()->SetColor(clBlue);
  RadioButton1 = Make<TRadioButton>(this, 40, 54, 220, 20);
  RadioButton1->SetCaption("Full paper area");
  RadioButton3 = Make<TRadioButton>(this, 40, 86, 220, 20);
  RadioButton3->SetCaption("Halve of paper area");
  RadioButton2 = Make<TRadioButton>(this, 40, 118, 220, 20);
  RadioButton2->SetCaption("Post card");
  OKBtn = Make<TButton>(this, 79, 180, 75, 25);
  OKBtn->SetCaption("OK");
  OKBtn->SetModalResult(mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = Make<TButton>(this, 159, 180, 75, 25);
  CancelBtn->SetCaption("Cancel");
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  RadioButton1->OnClick = [this](TObject* s) { RadioButton1Click(s); };
  RadioButton2->OnClick = [this](TObject* s) { RadioButton2Click(s); };
  RadioButton3->OnClick = [this](TObject* s) { RadioButton3Click(s); };
  CancelBtn->OnClick = [this](TObject* s) { CancelBtnClick(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  // Attach scales the form at once, so it has to follow the creation of every control; 6 and 13
  // are the width of "0" and the character height the layout was made with.
  TScaler::Attach(this, {.FormFontWidth = 6, .FormFontHeight = 13});
}

// FormClose rewrites PrintChoice from the ticks, so a click's value lasts only until the dialog
// closes.
void TOKBottomDlg::RadioButton1Click(TObject*) { PrintChoice = kPrintFullPaper; }
void TOKBottomDlg::RadioButton2Click(TObject*) { PrintChoice = kPrintPostCard; }
void TOKBottomDlg::RadioButton3Click(TObject*) { PrintChoice = kPrintHalfPaper; }

// Cancel's modal result is mrCancel, so FormClose also leaves the choice at none.
void TOKBottomDlg::CancelBtnClick(TObject*) {
  PrintChoice = kPrintNone;
  Close();
}

// With kPrintNone nothing is ticked; OK then yields none, and PrintPicture shows SNoPrintSize.
void TOKBottomDlg::FormActivate(TObject*) {
  const int choice = PrintChoice;
  RadioButton1->SetChecked(choice == kPrintFullPaper);
  RadioButton3->SetChecked(choice == kPrintHalfPaper);
  RadioButton2->SetChecked(choice == kPrintPostCard);
}

void TOKBottomDlg::FormClose(TObject*, TCloseAction&) {
  // OK prints what the dialog shows; any other way out prints nothing.
  PrintChoice = kPrintNone;
  if (ModalResult() != mrOk) return;
  if (RadioButton1->Checked()) PrintChoice = kPrintFullPaper;
  if (RadioButton3->Checked()) PrintChoice = kPrintHalfPaper;
  if (RadioButton2->Checked()) PrintChoice = kPrintPostCard;
}

// ---------------------------------------------------------------------------------------------

double PictureRatio(const TBitmap* Picture) {
  if (!Picture || Picture->Width() <= 0 || Picture->Height() <= 0) return 0;
  return double((long double)Picture->Width() / Picture->Height());
}

TPaperBox PaperBox(TPrinter* Device) {
  if (!Device) return {};
  const int dpiX = Device->GetDeviceCaps(LOGPIXELSX), dpiY = Device->GetDeviceCaps(LOGPIXELSY);
  if (dpiX <= 0 || dpiY <= 0) return {};
  // The picture starts an eighth of an inch in; the same margin is kept at the far sides.
  const double w = double(Device->PageWidth()) / dpiX - 0.25, h = double(Device->PageHeight()) / dpiY - 0.25;
  // The negated test also rejects NaN.
  if (!(w > 0) || !(h > 0)) return {};
  return {w, h};
}

double PrintWidth(int Choice, double Ratio, TPaperBox Paper, double PostCardLong) {
  const double r = Ratio;
  if (!PositiveNumber(r) || !PositiveNumber(PostCardLong)) return 0;
  // The picture fills a box of the chosen size on one side; all comparisons are strict.
  const long double L = PostCardLong;
  double d = 0;
  switch (Choice) {
    case kPrintFullPaper: {
      const long double W = Paper.Width, H = Paper.Height;
      if (!PositiveNumber(W) || !PositiveNumber(H)) return 0;
      d = double(W);
      // Example: box 7.75 x 10.25 and r = 0.5 give 7.75 / 0.5 = 15.5 > 10.25, so the height limits
      // the picture and d = 10.25 * 0.5 = 5.125.
      if (W / r > H) d = double(H * r);
      break;
    }
    case kPrintPostCard:
      // A wide picture lies with the card's long side across and is at most 4 high. Example: L =
      // 6, r = 1.2 gives 6 / 1.2 = 5 > 4, so d = 4.8. An upright one is 4 wide and at most L high:
      // r = 0.5 gives 4 / 0.5 = 8 > 6, so d = 3.
      if (r > 1) {
        d = double(L);
        if (L / r > 4.0L) d = double(4.0L * r);
      } else {
        d = 4;
        if (4.0L / r > L) d = double(L * r);
      }
      break;
    case kPrintHalfPaper: {
      const long double W = Paper.Width, H = Paper.Height;
      if (!PositiveNumber(W) || !PositiveNumber(H)) return 0;
      // Half the paper, its long side along the picture's, within the paper.
      const long double half = std::max(W, H) / 2, across = std::min(W, H);
      const long double longer = std::max(half, across), shorter = std::min(half, across);
      // Example: box 7.75 x 10.25 gives half = 5.125 and across = 7.75. For r = 1.5 the box is
      // 7.75 x 5.125; 7.75 / 1.5 ≈ 5.17 > 5.125, so d = 5.125 * 1.5 = 7.6875.
      const long double bw = std::min(r > 1 ? longer : shorter, W), bh = std::min(r > 1 ? shorter : longer, H);
      d = double(bw);
      if (bw / r > bh) d = double(bh * r);
      break;
    }
    // This covers kPrintNone and any unknown value.
    default: return 0;
  }
  return d;
}

void PrintImage(TBitmap* Picture, double Width, double Ratio) {
  const double d = Width, r = Ratio;
  if (!PositiveNumber(d) || !PositiveNumber(r)) return;
  TPrinter* P = Printer();
  P->BeginDoc();
  // Abort drops the half-made document before the error is rethrown; EndDoc runs only when drawing
  // succeeded.
  try {
    const int dpiX = P->GetDeviceCaps(LOGPIXELSX);
    const int dpiY = P->GetDeviceCaps(LOGPIXELSY);
    // Device sizes are bounded by the page, so anything beyond an int's reach is cut there.
    const int64_t w = Round((long double)dpiX * d);
    // Example: 600 dpi, d = 3 and r = 0.5 give 1800 x 3600 device pixels.
    const int64_t h = Round((long double)d * dpiY / r);
    // These are the eighth-inch offsets that match the 0.25 inch PaperBox takes off.
    const int x = dpiX / 8, y = dpiY / 8;
    const int64_t most = std::numeric_limits<int>::max();
    // Each size is capped so that the offset plus the size stays within int.
    BltTBitmapAsDib(P, x, y, Picture, int(std::clamp<int64_t>(w, 0, most - std::max(x, 0))),
                    int(std::clamp<int64_t>(h, 0, most - std::max(y, 0))));
  } catch (...) {
    P->Abort();
    throw;
  }
  P->EndDoc();
}

void BltTBitmapAsDib(TPrinter* Device, int X, int Y, TBitmap* Picture, int Width, int Height) {
  // The screens of this platform are true colour, so the picture always goes as 24-bit rows
  // without a colour table, and the printer's palette is never touched.
  if (!Device || !Picture || Picture->Empty() || Width <= 0 || Height <= 0) return;
  Device->StretchDraw(Rect(X, Y, X + Width, Y + Height), Picture);
}

bool PrintPicture(TPrintDialog* PrintDialog, TOKBottomDlg* SizeDialog, TBitmap* Picture, double PostCardLong,
                  const std::function<void()>& Ready) {
  // Execute returns false when the user cancels the system dialog.
  if (!PrintDialog || !SizeDialog || !PrintDialog->Execute()) return false;
  if (SizeDialog->ShowModal() != mrOk) return false;
  const int choice = SizeDialog->PrintChoice;
  // A positive but unknown choice passes this test and stops later, when PrintWidth returns 0.
  if (choice <= kPrintNone) {
    ShowMessage(SNoPrintSize);
    return false;
  }
  // Ready runs before the ratio is read, so the picture it makes is the one that gets measured.
  if (Ready) Ready();
  // A picture without pixels has no ratio to print at.
  const double r = PictureRatio(Picture);
  if (r <= 0) return false;
  const double d = PrintWidth(choice, r, PaperBox(Printer()), PostCardLong);
  if (d <= 0) return false;
  PrintImage(Picture, d, r);
  return true;
}
