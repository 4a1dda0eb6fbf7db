/*
 * Implements the library's standard controls on top of Qt. Painted controls (panel, group box,
 * label, bevel, image, speed button, up-down, status bar) draw themselves through a TCanvas in
 * Paint. Native controls wrap a Qt widget set with SetWidget and route its signals through
 * Dispatch into Click, Change or DblClick. Item lists live in TStrings, whose Changed calls the
 * owner's OnChange hook so that combo boxes, list boxes, memos and radio groups rebuild their
 * widgets. Setters that change a value from code ask CodeChangeFires whether to raise the event,
 * and use QSignalBlocker so the widget's own signal does not raise it a second time. Radio groups
 * make one TRadioButton per item and keep a single Tab stop through FixRadioTabStops; page
 * controls keep a QTabBar in step with their list of sheets.
 */
#include "platform/gui/stdctrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCompleter>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QTabBar>
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/gui/qtwidget.h"

namespace {

// The one rule for value changes made from code: true where the class library fired the
// control's change or click event.
enum TCodeChange {
  // One member per setter that consults CodeChangeFires. Only the first four return true, so the
  // setters tagged ccTrackBar, ccComboText, ccComboIndex, ccListIndex, ccUpDown, ccPage and
  // ccSpeedDown change their value without raising any event.
  ccEditText,
  ccCheckBox,
  ccRadioButton,
  ccRadioGroup,
  ccTrackBar,
  ccComboText,
  ccComboIndex,
  ccListIndex,
  ccUpDown,
  ccPage,
  ccSpeedDown
};
// TEdit::SetText, TCheckBox::SetChecked, TRadioButton::SetChecked (when turning on) and
// TRadioGroup::SetItemIndex take the true branch and fire their event; every other caller gets
// false.
bool CodeChangeFires(TCodeChange what) {
  switch (what) {
    case ccEditText:
    case ccCheckBox:
    case ccRadioButton:
    case ccRadioGroup: return true;
    default: return false;
  }
}

// Passes the byte count explicitly, so every byte of the string is converted, not just those up to
// a first zero byte. S goes back to UTF-8 through toStdString.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), int(s.size())); }
std::string S(const QString& q) { return q.toStdString(); }

// Draws text in a rectangle with an alignment (single line, vertically centred when asked).
void DrawAligned(TCanvas* c, const TRect& r, const std::string& text, TAlignment a, TTextLayout l) {
  TSize e = c->TextExtent(text);
  int x = r.Left, y = r.Top;
  if (a == taCenter) x = r.Left + (r.Width() - e.cx) / 2;
  else if (a == taRightJustify) x = r.Right - e.cx;
  if (l == tlCenter) y = r.Top + (r.Height() - e.cy) / 2;
  else if (l == tlBottom) y = r.Bottom - e.cy;
  c->TextRect(r, x, y, text);
}

// Drops each single '&' and turns "&&" into one '&'. Example: "&Open && Save" becomes "Open &
// Save"; a lone '&' at the end is dropped.
std::string StripAmp(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') r += '&', ++i;
      continue;
    }
    r += s[i];
  }
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStrings

const std::string& TStrings::Strings(int i) const {
  // Every index check reports the offending index in an EListError message; Count() is the upper
  // bound here, but Insert below allows Count() itself.
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return FItems[size_t(i)];
}
void TStrings::SetStrings(int i, const std::string& s) {
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  FItems[size_t(i)] = s;
  Changed();
}
// The new item always goes at the end, so the returned index is the old count.
int TStrings::Add(const std::string& s) {
  FItems.push_back(s);
  Changed();
  return Count() - 1;
}
void TStrings::Insert(int i, const std::string& s) {
  // i == Count() is allowed and appends, so Insert(Count(), s) acts like Add.
  if (i < 0 || i > Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  FItems.insert(FItems.begin() + i, s);
  Changed();
}
void TStrings::Delete(int i) {
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  FItems.erase(FItems.begin() + i);
  Changed();
}
void TStrings::Clear() {
  // An already empty list returns early, so clearing it calls no Changed and its owner does not
  // rebuild.
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}
// Lengths must match, then bytes are compared through std::tolower, so "Open" finds "OPEN" but
// multi-byte UTF-8 letters match only when their bytes are identical. The first match wins; no
// match gives -1.
int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& a = FItems[size_t(i)];
    if (a.size() == s.size() && std::equal(a.begin(), a.end(), s.begin(), [](char x, char y) {
          return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
        }))
      return i;
  }
  return -1;
}
// Replaces every item at once and calls Changed a single time, however many items changed.
void TStrings::Assign(const std::vector<std::string>& v) {
  FItems = v;
  Changed();
}
// Every line, the last included, is followed by CR LF. Example: {"a", "b"} gives "a\r\nb\r\n"; an
// empty list gives an empty string.
std::string TStrings::Text() const {
  std::string t;
  for (auto& s : FItems) t += s + "\r\n";
  return t;
}
// CR, LF or CR LF each end a line. A final line break adds no empty item, but a blank line between
// others does. Example: "a\r\n\r\nb\n" gives {"a", "", "b"}. Changed is called even when nothing
// differs.
void TStrings::SetText(const std::string& t) {
  FItems.clear();
  std::string line;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\r' || c == '\n') {
      FItems.push_back(line);
      line.clear();
      // Skipping the LF after a CR makes a CR LF pair end one line, not two.
      if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) FItems.push_back(line);
  Changed();
}

// Draws `width` nested one-pixel frames, top and left in one colour, bottom and right in the
// other, and hands r back shrunk by `width` on every side so the caller can paint inside. Example:
// r = (0,0,10,10) and width 2 comes back as (2,2,8,8).
void Frame3D(TCanvas* c, TRect& r, TColor topLeft, TColor bottomRight, int width) {
  TPen* pen = c->Pen();
  pen->SetWidth(1);
  pen->SetStyle(psSolid);
  pen->SetMode(pmCopy);
  // Right and Bottom are made inclusive for the line coordinates; the increments after the loop
  // make them exclusive again.
  --r.Bottom;
  --r.Right;
  for (int i = 0; i < width; ++i) {
    pen->SetColor(topLeft);
    TPoint a[3] = {{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}};
    c->Polyline(a, 3);
    pen->SetColor(bottomRight);
    TPoint b[3] = {{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left - 1, r.Bottom}};
    c->Polyline(b, 3);
    InflateRect(r, -1, -1);
  }
  ++r.Bottom;
  ++r.Right;
}

// ---------------------------------------------------------------------------------------------
// Painted containers and labels

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  // csAcceptsControls lets other controls be placed on the panel; Paint fills the whole client
  // area with the panel colour.
  FControlStyle |= csAcceptsControls | csOpaque;
  SetBounds(FLeft, FTop, 185, 41);
}

// The outer bevel is drawn first, then the inner one inside it; each Frame3D shrinks r by
// FBevelWidth, so the caption is centred in what the bevels leave. Example: width 2 with both
// bevels set takes 4 pixels from each side.
void TPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FColor);
  c->FillRect(r);
  auto bevel = [&](TBevelCut b) {
    if (b == bvNone) return;
    TColor tl = b == bvLowered ? clBtnShadow : clBtnHighlight;
    TColor br = b == bvLowered ? clBtnHighlight : clBtnShadow;
    // bvSpace draws the frame in the panel's own colour, so it only takes up room.
    if (b == bvSpace) tl = br = FColor;
    Frame3D(c, r, tl, br, FBevelWidth);
  };
  bevel(FBevelOuter);
  bevel(FBevelInner);
  if (!FText.empty()) {
    c->SetFont(&FFont);
    c->Brush()->SetStyle(bsClear);
    DrawAligned(c, r, StripAmp(FText), FAlignment, tlCenter);
  }
}

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
  FControlStyle |= csAcceptsControls;
  SetBounds(FLeft, FTop, 185, 105);
}

// The frame starts half a text line down, so the caption row runs across its top edge. Two
// one-pixel frames in opposite colours give an etched line, and the caption is drawn on a solid
// brush in the group colour, which covers the frame where the text lies.
void TGroupBox::Paint() {
  TCanvas* c = Canvas();
  c->SetFont(&FFont);
  int h = c->TextHeight("0");
  TRect r = Rect(0, h / 2 - 1, ClientWidth(), ClientHeight());
  c->Brush()->SetStyle(bsClear);
  Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
  Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
  if (!FText.empty()) {
    std::string t = StripAmp(FText);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FColor);
    if (!FEnabled) c->Font()->SetColor(clGrayText);
    c->TextOut(8, 0, t);
  }
}

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) { SetBounds(FLeft, FTop, 65, 17); }

// Text, AutoSize and font changes all call AdjustBounds, because each can change the size an
// auto-sized label needs.
void TLabel::SetText(const std::string& s) {
  TControl::SetText(s);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool v) {
  FAutoSize = v;
  AdjustBounds();
}

void TLabel::ApplyFont() {
  TGraphicControl::ApplyFont();
  AdjustBounds();
}

// Only single-line auto-sized labels are resized. An empty caption is measured as a space, so the
// label keeps one line of height. A right-justified label keeps its right edge: Left 100, Width 65
// and a text 40 wide give Left 125 and Width 40, still ending at 165.
void TLabel::AdjustBounds() {
  if (!FAutoSize || FWordWrap) return;
  TCanvas* c = Canvas();
  c->SetFont(&FFont);
  TSize e = c->TextExtent(FText.empty() ? std::string(" ") : StripAmp(FText));
  int left = FLeft;
  if (FAlignment == taRightJustify) left = FLeft + FWidth - e.cx;
  SetBounds(left, FTop, e.cx, e.cy);
}

void TLabel::Paint() {
  TCanvas* c = Canvas();
  if (!FTransparent) {
    c->Brush()->SetStyle(bsSolid);
    // A label left at the default clBtnFace takes its parent's colour, so it blends into a parent
    // painted in another colour.
    c->Brush()->SetColor(FColor == clBtnFace && FParent ? FParent->Color() : FColor);
    c->FillRect(ClientRect());
  }
  c->SetFont(&FFont);
  if (!FEnabled) c->Font()->SetColor(clGrayText);
  c->Brush()->SetStyle(bsClear);
  DrawAligned(c, ClientRect(), StripAmp(FText), FAlignment, FLayout);
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(FLeft, FTop, 50, 50); }

// bsLowered swaps the two colours, so the same drawing looks sunk rather than raised.
void TBevel::Paint() {
  TCanvas* c = Canvas();
  TColor a = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor b = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  int w = ClientWidth(), h = ClientHeight();
  TPen* p = c->Pen();
  p->SetWidth(1);
  auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
    p->SetColor(col);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  switch (FShape) {
    case bsBox: {
      TRect r = ClientRect();
      Frame3D(c, r, a, b, 1);
      break;
    }
    case bsFrame: {
      TRect r = ClientRect();
      Frame3D(c, r, a, b, 1);
      // Two frames with the colours swapped give an etched box, the same as the group box edge.
      Frame3D(c, r, b, a, 1);
      break;
    }
    case bsTopLine:
      line(a, 0, 0, w, 0);
      line(b, 0, 1, w, 1);
      break;
    case bsBottomLine:
      // Each line is two pixels wide: at h - 2 and h - 1 for the bottom line, and at 0 and 1 for
      // the top line.
      line(a, 0, h - 2, w, h - 2);
      line(b, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(a, 0, 0, 0, h);
      line(b, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(a, w - 2, 0, w - 2, h);
      line(b, w - 1, 0, w - 1, h);
      break;
    case bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures

TPicture::~TPicture() { delete FBitmap; }

// The bitmap is made on first use, and its change event is passed on as the picture's own, with
// the picture as sender. Code that must not make a bitmap asks HasBitmap first, as TImage::Paint
// does.
TBitmap* TPicture::Bitmap() {
  if (!FBitmap) {
    FBitmap = new TBitmap;
    FBitmap->OnChange = [this](TObject*) {
      if (OnChange) OnChange(this);
    };
  }
  return FBitmap;
}

// A null source, or a picture without a bitmap, drops the bitmap and still fires OnChange. A
// picture with a bitmap, or a bare bitmap, is copied into this picture's own bitmap. Any other
// source goes to TPersistent::Assign.
void TPicture::Assign(TPersistent* source) {
  if (!source) {
    delete FBitmap;
    FBitmap = nullptr;
    if (OnChange) OnChange(this);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    if (p->FBitmap) Bitmap()->Assign(p->FBitmap);
    else Assign(nullptr);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    Bitmap()->Assign(b);
    return;
  }
  TPersistent::Assign(source);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  // Every change to the picture, including one made through its bitmap, reaches PictureChanged.
  FPicture.OnChange = [this](TObject*) { PictureChanged(); };
  SetBounds(FLeft, FTop, 105, 105);
}

void TImage::PictureChanged() {
  // An empty picture leaves the size as it was instead of shrinking the control to nothing.
  if (FAutoSize && FPicture.Width() > 0 && FPicture.Height() > 0)
    SetBounds(FLeft, FTop, FPicture.Width(), FPicture.Height());
  Invalidate();
}

void TImage::SetAutoSize(bool v) {
  FAutoSize = v;
  PictureChanged();
}

// HasBitmap comes first so that painting an empty image does not create a bitmap. FStretch wins
// over FCenter. A centred bitmap larger than the control gets negative offsets and is cut evenly
// on both sides: a client 100 wide and a bitmap 140 wide draw from x = -20.
void TImage::Paint() {
  TCanvas* c = TGraphicControl::Canvas();
  if (!FPicture.HasBitmap() || FPicture.Bitmap()->Empty()) return;
  TBitmap* b = FPicture.Bitmap();
  if (FStretch) {
    c->StretchDraw(ClientRect(), b);
  } else if (FCenter) {
    c->Draw((ClientWidth() - b->Width()) / 2, (ClientHeight() - b->Height()) / 2, b);
  } else {
    c->Draw(0, 0, b);
  }
}

// ---------------------------------------------------------------------------------------------
// Speed button

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  // The style is assigned, not OR-ed, so only mouse capture and double clicks remain. The click
  // comes from MouseUp and from the key handling in HandleEvent.
  FControlStyle = csCaptureMouse | csDoubleClicks;
  SetBounds(FLeft, FTop, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

// A button with GroupIndex 0 never stays down. Putting a button down raises every sibling of the
// same parent with the same GroupIndex, so at most one of them is down.
void TSpeedButton::SetDown(bool v) {
  if (FGroupIndex == 0) v = false;
  if (v == FDown) return;
  // Raising the only down button of a group without FAllowAllUp is ignored. Example: three buttons
  // in group 1 with one down, and SetDown(false) on that one leaves it down.
  if (FDown && !FAllowAllUp) {
    // The last button of a group stays down.
    bool other = false;
    if (FParent)
      for (int i = 0; i < FParent->ControlCount(); ++i)
        if (auto* s = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
            s && s != this && s->FGroupIndex == FGroupIndex && s->FDown)
          other = true;
    if (!other) return;
  }
  FDown = v;
  if (v && FParent)
    for (int i = 0; i < FParent->ControlCount(); ++i)
      if (auto* s = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
          s && s != this && s->FGroupIndex == FGroupIndex && s->FDown) {
        s->FDown = false;
        s->Invalidate();
      }
  Invalidate();
  (void)CodeChangeFires(ccSpeedDown);
}

// In a group, a click on an up button pushes it down; a click on a down button raises it only with
// FAllowAllUp. The click event fires either way, after the state has changed.
void TSpeedButton::Click() {
  if (FGroupIndex != 0) {
    if (!FDown) SetDown(true);
    else if (FAllowAllUp) {
      FDown = false;
      Invalidate();
    }
  }
  TGraphicControl::Click();
}

// Qt::TabFocus lets Tab reach the button but a mouse press does not give it the focus. The repaint
// shows or removes the focus frame.
void TSpeedButton::SetTabStop(bool v) {
  FTabStop = v;
  if (FWidget) FWidget->setFocusPolicy(v ? Qt::TabFocus : Qt::NoFocus);
  Invalidate();
}

// Only for a Tab-stop button's own widget. Gaining or losing the focus repaints it. Space, Return
// or Enter with no modifier clicks it once on the first, non-repeated press while enabled, and
// both the press and the release are consumed.
bool TSpeedButton::HandleEvent(QWidget* w, QEvent* e) {
  if (FTabStop && w == FWidget) {
    switch (e->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut: Invalidate(); break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool press = k->key() == Qt::Key_Space || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // The keypad flag is masked out because keypad Enter carries it; any other modifier leaves
        // the key to the base class.
        if (!press || (k->modifiers() & ~Qt::KeypadModifier)) break;
        // Enter presses this button, not the dialog's default one.
        if (e->type() == QEvent::KeyPress && !k->isAutoRepeat() && FEnabled) Click();
        return true;
      }
      default: break;
    }
  }
  return TGraphicControl::HandleEvent(w, e);
}

// FPushed draws the button sunk while the left button is held; a disabled button never looks
// pushed.
void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button == mbLeft && FEnabled) {
    FPushed = true;
    Invalidate();
  }
}

// FPushed is cleared before the base handler runs. The click needs a left press that started on
// this button and a release inside its bounds, so dragging off before releasing cancels it.
void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  bool was = FPushed;
  FPushed = false;
  if (was) Invalidate();
  TGraphicControl::MouseUp(button, shift, x, y);
  if (was && button == mbLeft && x >= 0 && y >= 0 && x < FWidth && y < FHeight) Click();
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  bool in = FDown || FPushed;
  // A flat button with the keyboard stands raised, as under the mouse.
  const bool focused = FTabStop && FWidget && FWidget->hasFocus();
  c->Brush()->SetStyle(bsSolid);
  // A button that is down but not held shows the highlight colour, which tells it apart from a
  // plain press.
  c->Brush()->SetColor(FDown && !FPushed ? clBtnHighlight : clBtnFace);
  c->FillRect(r);
  if (!FFlat || in || focused) {
    if (in) Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    else Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
  }
  int off = in ? 1 : 0;
  // A glyph and a caption go side by side, a few pixels apart, the two centred together.
  constexpr int kSpacing = 4;
  // -1 means no glyph took room beside the text, so the caption is centred over the whole button.
  int textLeft = -1;
  if (!FGlyph.Empty()) {
    // The glyph image holds FNumGlyphs pictures side by side: a strip 64 wide with 4 glyphs gives
    // gw = 16.
    int gw = FGlyph.Width() / FNumGlyphs;
    int gh = FGlyph.Height();
    int gx = (FWidth - gw) / 2 + off, gy = (FHeight - gh) / 2 + off;
    if (!FText.empty()) {
      c->SetFont(&FFont);
      const int tw = c->TextWidth(StripAmp(FText));
      // The glyph, the gap and the text are centred as one block, at least 2 pixels from the left
      // edge. Example: a button 80 wide, a glyph 16 wide and a text 30 wide give gx = (80 - 16 - 4
      // - 30) / 2 = 15 and textLeft = 35.
      gx = std::max(2, (FWidth - gw - kSpacing - tw) / 2) + off;
      textLeft = gx + gw + kSpacing;
    }
    // Glyph state: 0 up, 1 disabled, 2 clicked, 3 down.
    int state = !FEnabled ? 1 : FPushed ? 2 : FDown ? 3 : 0;
    // A strip with fewer pictures than the state number falls back to the first one, so a
    // single-glyph button always shows picture 0.
    if (state >= FNumGlyphs) state = 0;
    c->StretchDraw(Bounds(gx, gy, gw, gh), &FGlyph, Bounds(state * gw, 0, gw, gh));
  }
  if (!FText.empty()) {
    c->SetFont(&FFont);
    if (!FEnabled) c->Font()->SetColor(clGrayText);
    c->Brush()->SetStyle(bsClear);
    TRect tr = r;
    OffsetRect(tr, off, off);
    if (textLeft >= 0) tr.Left = textLeft;
    DrawAligned(c, tr, StripAmp(FText), textLeft >= 0 ? taLeftJustify : taCenter, tlCenter);
  }
  // The dotted frame sits 2 pixels inside the edge and is skipped on buttons too small to hold it.
  if (focused && FWidth > 6 && FHeight > 6) {
    // A dotted frame inside the edge, as on push buttons.
    c->Pen()->SetColor(clBtnText);
    c->Pen()->SetStyle(psDot);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(2, 2, FWidth - 2, FHeight - 2);
    c->Pen()->SetStyle(psSolid);
  }
}

namespace {
// The theme that scripts/setup installs; bare X and offscreen sessions name none of their own.
const char* const kIconTheme = "gnome";

// Runs once per process. Every "icons" folder of the generic data locations is added to the theme
// search path, skipping those already present with or without a trailing slash. The theme and the
// fallback theme are each set to kIconTheme only when unset or "hicolor".
void UseIconTheme() {
  static bool done = false;
  if (done) return;
  done = true;
  // Offscreen sessions look in the program's resources only: add the desktop's icon folders.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& dir :
       QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory))
    if (!paths.contains(dir) && !paths.contains(dir + '/')) paths.append(dir);
  QIcon::setThemeSearchPaths(paths);
  const QString current = QIcon::themeName();
  if (current.isEmpty() || current == "hicolor") QIcon::setThemeName(kIconTheme);
  // A desktop theme without the icon takes it from there too.
  const QString fallback = QIcon::fallbackThemeName();
  if (fallback.isEmpty() || fallback == "hicolor") QIcon::setFallbackThemeName(kIconTheme);
}
}  // namespace

// Fails on a missing application, a size outside 1 to 256, or an icon that is unknown or cannot be
// drawn. On success it fills Glyph with four pictures side by side, in the order
// TSpeedButton::Paint reads them: up, disabled, clicked, down.
bool LoadThemeGlyph(const std::string& Name, int Size, TBitmap* Glyph) {
  if (!QGuiApplication::instance() || Size <= 0 || Size > 256) return false;
  UseIconTheme();
  const QIcon icon = QIcon::fromTheme(QString::fromStdString(Name));
  const QSize size(Size, Size);
  // A theme may name the icon in a form Qt can't draw here (a vector file without its plugin).
  if (icon.isNull() || icon.pixmap(size, 1.0).isNull()) return false;
  // One Size by Size cell per state: for Size 16, a strip 64 by 16. A device pixel ratio of 1.0
  // makes each pixmap exactly the requested number of pixels.
  QImage strip(Size * 4, Size, QImage::Format_RGB32);
  QPainter p(&strip);
  const struct {
    TColor Face;
    QIcon::Mode Mode;
  } states[4] = {{clBtnFace, QIcon::Normal},
                 {clBtnFace, QIcon::Disabled},
                 {clBtnFace, QIcon::Normal},
                 {clBtnHighlight, QIcon::Normal}};
  for (int i = 0; i < 4; ++i) {
    p.fillRect(i * Size, 0, Size, Size, QtColor(states[i].Face));
    const QPixmap pm = icon.pixmap(size, 1.0, states[i].Mode);
    // A theme may return a pixmap smaller than asked, so it is centred in its cell.
    p.drawPixmap(i * Size + (Size - pm.width()) / 2, (Size - pm.height()) / 2, pm);
  }
  p.end();
  // BGR888 packs three bytes per pixel, which is what each row copy of width * 3 bytes into the
  // 24-bit bitmap takes.
  const QImage rows = strip.convertToFormat(QImage::Format_BGR888);
  Glyph->SetPixelFormat(pf24bit);
  Glyph->SetSize(rows.width(), rows.height());
  for (int y = 0; y < rows.height(); ++y)
    std::memcpy(Glyph->ScanLine(y), rows.constScanLine(y), size_t(rows.width()) * 3);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Native widgets

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  auto* b = new QPushButton();
  SetWidget(b);
  FTabStop = true;
  // The Qt click is routed through Dispatch into Click, so a user click and the keyboard paths in
  // DialogKey run the same code.
  QObject::connect(b, &QPushButton::clicked, b, [this] { Dispatch(this, [this] { Click(); }); });
  SetBounds(FLeft, FTop, 75, 25);
}

QPushButton* TButton::Button() const { return static_cast<QPushButton*>(FWidget.data()); }
void TButton::ApplyText() { Button()->setText(Q(FText)); }
void TButton::SetDefault(bool v) {
  FDefault = v;
  Button()->setDefault(v);
}

// A disabled button does nothing even when called from code. A non-zero ModalResult is handed to
// the parent form before the OnClick handlers run.
void TButton::Click() {
  if (!FEnabled) return;
  if (FModalResult != mrNone)
    if (TForm* f = ParentForm()) f->SetModalResult(FModalResult);
  TWinControl::Click();
}

// Enter presses the default button, or this one if it has the focus; Escape presses a Cancel
// button. A hidden or disabled button returns false and leaves the key to others.
bool TButton::DialogKey(Word key, bool focused) {
  if (!FEnabled || !FVisible) return false;
  if ((key == VK_RETURN && (FDefault || focused)) || (key == VK_ESCAPE && FCancel)) {
    Click();
    return true;
  }
  return false;
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  auto* b = new QCheckBox();
  SetWidget(b);
  FTabStop = true;
  // The checked state is read from the widget before Click, so OnClick already sees the new value.
  QObject::connect(b, &QCheckBox::clicked, b, [this](bool on) {
    Dispatch(this, [&] {
      FChecked = on;
      Click();
    });
  });
  SetBounds(FLeft, FTop, 97, 17);
}

void TCheckBox::ApplyText() { static_cast<QCheckBox*>(FWidget.data())->setText(Q(FText)); }

void TCheckBox::SetAlignment(TAlignment a) {
  FAlignment = a;
  // taLeftJustify mirrors the widget's layout so the caption is drawn to the left of the box.
  if (FWidget) FWidget->setLayoutDirection(a == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// An unchanged value does nothing. Qt's signals are blocked while the box is set, so only the
// Click below reports the change.
void TCheckBox::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  {
    QSignalBlocker block(FWidget);
    static_cast<QCheckBox*>(FWidget.data())->setChecked(v);
  }
  if (CodeChangeFires(ccCheckBox)) Click();
}

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
  auto* b = new QRadioButton();
  // Qt's own exclusivity is off: TRadioButton::SetChecked clears the other radio buttons of the
  // same parent itself.
  b->setAutoExclusive(false);
  SetWidget(b);
  QObject::connect(b, &QRadioButton::clicked, b, [this](bool) {
    Dispatch(this, [&] {
      // With exclusivity off, Qt unchecks a checked button when it is clicked again, so the widget
      // is checked back and no event fires.
      if (!FChecked) SetChecked(true);
      else static_cast<QRadioButton*>(FWidget.data())->setChecked(true);
    });
  });
  SetBounds(FLeft, FTop, 113, 17);
}

void TRadioButton::ApplyText() { static_cast<QRadioButton*>(FWidget.data())->setText(Q(FText)); }

// Turning on clears every other checked TRadioButton of the same parent with their signals
// blocked, then fires Click; turning off fires nothing. Either way the parent's single Tab stop is
// worked out again.
void TRadioButton::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  {
    QSignalBlocker block(FWidget);
    static_cast<QRadioButton*>(FWidget.data())->setChecked(v);
  }
  if (v) {
    // The other radio buttons of the same parent go off.
    if (FParent)
      for (int i = 0; i < FParent->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(FParent->Controls(i)); r && r != this && r->FChecked) {
          r->FChecked = false;
          QSignalBlocker block(r->FWidget);
          static_cast<QRadioButton*>(r->FWidget.data())->setChecked(false);
        }
    if (CodeChangeFires(ccRadioButton)) Click();
  }
  if (FParent) FixRadioTabStops(FParent);
}

// Only Tab, Shift+Tab and shortcut focus scroll the group; a mouse press lands on an item that is
// already in sight.
bool TRadioButton::HandleEvent(QWidget* w, QEvent* e) {
  // Tab onto an item of a group scrolled away from it brings it into sight.
  if (e->type() == QEvent::FocusIn && w == FWidget)
    if (auto* g = dynamic_cast<TRadioGroup*>(FParent)) {
      const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
      if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason)
        for (int i = 0; i < g->Items()->Count(); ++i)
          if (g->Buttons(i) == this) g->ShowItem(i);
    }
  return TWinControl::HandleEvent(w, e);
}

// The base class runs first, and for group items the OnKeyDown set in Rebuild may already step and
// zero the key. StepRadioGroup sees the key only if it is still set, and a key it takes is zeroed.
void TRadioButton::KeyDown(Word& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  if (key && StepRadioGroup(this, key, shift)) key = 0;
}

TRadioGroup::TRadioGroup(TComponent* owner) : TCustomControl(owner) {
  // Any change to the item list rebuilds every button; the destructor clears the hook before the
  // members are torn down.
  FItems.OnChange = [this] { Rebuild(); };
  SetBounds(FLeft, FTop, 185, 105);
}

TRadioGroup::~TRadioGroup() { FItems.OnChange = nullptr; }

// Buttons are made without an owner and freed here on the next rebuild. FRebuilding keeps their
// OnClick handlers quiet while SetChecked runs. An item index past the new end becomes -1.
void TRadioGroup::Rebuild() {
  FRebuilding = true;
  for (TRadioButton* b : FButtons) b->Free();
  FButtons.clear();
  for (int i = 0; i < FItems.Count(); ++i) {
    auto* b = new TRadioButton(nullptr);
    b->SetText(FItems[i]);
    b->SetParent(this);
    // Tab comes to the items where it comes to the group, however late they were made. The
    // toolkit orders only widgets that take the focus, which the group's own client does not.
    QWidget* before = FButtons.empty() ? ClientWidget() : FButtons.back()->Widget();
    const Qt::FocusPolicy was = before->focusPolicy();
    before->setFocusPolicy(Qt::ClickFocus);
    QWidget::setTabOrder(before, b->Widget());
    before->setFocusPolicy(was);
    // The index is captured by value, so each handler knows its own item. The FRebuilding test
    // matters because SetChecked fires the button's Click from Step, SetItemIndex and Rebuild,
    // which set the index themselves.
    b->OnClick = [this, i](TObject*) {
      if (!FRebuilding && FItemIndex != i) {
        FItemIndex = i;
        FixTabStops();
        Arrange();
        Click();
      }
    };
    // The arrows go from item to item, choosing it; Tab leaves the group.
    b->OnKeyDown = [this, i](TObject*, Word& key, TShiftState shift) {
      // Any modifier leaves the key untouched for StepRadioGroup; the arrows wrap around at both
      // ends through Step.
      if (shift != 0) return;
      if (key == VK_DOWN || key == VK_RIGHT) Step(i, 1);
      else if (key == VK_UP || key == VK_LEFT) Step(i, -1);
      else return;
      key = 0;
    };
    FButtons.push_back(b);
  }
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  if (FItemIndex >= 0) FButtons[size_t(FItemIndex)]->SetChecked(true);
  Arrange();
  ShowItem(FItemIndex);
  FRebuilding = false;
}

// FArranging blocks re-entry from the SetBounds and SetVisible calls below, and the Done guard
// clears it on every way out. The caption height is measured on a scratch bitmap, so no control
// canvas is needed.
void TRadioGroup::Arrange() {
  if (FArranging) return;
  FArranging = true;
  struct Done {
    bool& f;
    ~Done() { f = false; }
  } done{FArranging};
  const int n = int(FButtons.size());
  // The items start under the caption; each is as tall as its font needs.
  TBitmap measure;
  measure.Canvas()->SetFont(&FFont);
  const int top = measure.Canvas()->TextHeight("0") + 1;
  int itemH = 17, widest = 0;
  for (TRadioButton* b : FButtons) {
    const QSize hint = b->Widget()->sizeHint();
    itemH = std::max(itemH, hint.height());
    widest = std::max(widest, hint.width());
  }
  // 4 pixels are kept below the last row for the frame.
  const int avail = std::max(0, ClientHeight() - top - 4);
  // As many of the asked columns as leave every name whole; one at the least.
  auto layout = [&](int w, int& cols, int& rows) {
    // Columns drop from FColumns until the widest name fits. Example: 6 items, FColumns 3, w = 200
    // and widest 80: 200 / 3 - 4 = 62 is too small, so 2 columns of 96 are used, giving 3 rows.
    cols = std::clamp(FColumns, 1, std::max(1, n));
    while (cols > 1 && widest > w / cols - 4) --cols;
    rows = n ? (n + cols - 1) / cols : 0;
  };
  int w = std::max(0, ClientWidth() - 16), cols = 1, rows = 0;
  layout(w, cols, rows);
  // When the rows do not fit, the scroll bar's width is taken off and the columns are worked out
  // again, since narrower space may need fewer of them.
  const bool scroll = rows * itemH > avail;
  const int sbw = scroll ? ScrollBar()->sizeHint().width() : 0;
  if (scroll) {
    w = std::max(0, w - sbw - 2);
    layout(w, cols, rows);
  }
  FRows = rows;
  // When scrolling, at least one row is shown; otherwise all rows are.
  FRowsShown = scroll ? std::max(1, avail / itemH) : rows;
  FTopRow = std::clamp(FTopRow, 0, std::max(0, rows - FRowsShown));
  const int cw = w / cols, rh = scroll ? itemH : (rows ? avail / rows : 0);
  for (int i = 0; i < n; ++i) {
    // Items run down the columns first: with 3 rows, item 4 goes to column 1, row 1.
    const int c = i / rows, r = i % rows - FTopRow;
    TRadioButton* b = FButtons[size_t(i)];
    if (r < 0 || r >= FRowsShown) {
      // Out of sight. The group's Tab stop and the focused item are only moved out of the
      // client, where nothing of them shows: a hidden one would give the focus away and leave
      // Tab nothing to stop at in the group.
      QWidget* q = b->Widget();
      // An out-of-sight item that is neither the Tab stop nor focused is hidden. The others are
      // kept visible just above the client, at -itemH - 1.
      if (!(q->focusPolicy() & Qt::TabFocus) && !q->hasFocus()) {
        b->SetVisible(false);
        continue;
      }
      b->SetBounds(8 + c * cw, -itemH - 1, std::max(0, cw - 4), itemH);
      b->SetVisible(true);
      continue;
    }
    // Without a scroll bar the free height is shared evenly among the rows and each item is
    // centred in its share.
    b->SetBounds(8 + c * cw, top + r * rh + std::max(0, (rh - itemH) / 2), std::max(0, cw - 4), itemH);
    b->SetVisible(true);
  }
  if (FScrollBar) {
    // Signals are blocked so that setValue does not call ScrollTo back into Arrange.
    QSignalBlocker block(FScrollBar);
    FScrollBar->setVisible(scroll);
    if (scroll) {
      FScrollBar->setRange(0, rows - FRowsShown);
      FScrollBar->setPageStep(FRowsShown);
      FScrollBar->setValue(FTopRow);
      FScrollBar->setGeometry(ClientWidth() - 6 - sbw, top, sbw, std::min(avail, FRowsShown * itemH));
    }
  }
}

// Made on first need, as a child of the client. NoFocus keeps Tab from stopping on it. Moving it
// scrolls the items through ScrollTo.
QScrollBar* TRadioGroup::ScrollBar() {
  if (!FScrollBar) {
    FScrollBar = new QScrollBar(Qt::Vertical, ClientWidget());
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    FScrollBar->hide();
    QObject::connect(FScrollBar, &QScrollBar::valueChanged, FScrollBar,
                     [this](int v) { Dispatch(this, [&] { ScrollTo(v); }); });
  }
  return FScrollBar;
}

// An unchanged row does nothing, which avoids a needless layout.
void TRadioGroup::ScrollTo(int Row) {
  if (Row == FTopRow) return;
  FTopRow = Row;
  Arrange();
}

void TRadioGroup::FixTabStops() { FixRadioTabStops(this); }

// The target wraps around: with 4 items, stepping back from item 0 gives ((0 - 1) % 4 + 4) % 4 =
// 3. The group's Click fires once, only when the choice moves. The focus always moves to the
// target. Arrange runs last so that an item kept in place only for its focus can now be hidden.
void TRadioGroup::Step(int From, int Delta) {
  const int n = int(FButtons.size());
  if (n == 0) return;
  const int to = ((From + Delta) % n + n) % n;
  if (to != FItemIndex) {
    FItemIndex = to;
    FRebuilding = true;
    for (int k = 0; k < n; ++k) FButtons[size_t(k)]->SetChecked(k == to);
    FRebuilding = false;
    FixTabStops();
    ShowItem(to);
    Click();
  }
  FButtons[size_t(to)]->SetFocus();
  // The item left may have been kept, out of sight, for the focus it had.
  Arrange();
}

// An item's row is Index % FRows, since items fill the columns first. Scrolling is by as little as
// brings the row into sight: 10 rows, 4 shown, top 0 and index 6 give ScrollTo(3).
void TRadioGroup::ShowItem(int Index) {
  if (Index < 0 || FRows <= 0 || FRowsShown >= FRows) return;
  const int r = Index % FRows;
  if (r < FTopRow) ScrollTo(r);
  else if (r >= FTopRow + FRowsShown) ScrollTo(r - FRowsShown + 1);
}

// The wheel event is handed to the visible scroll bar and consumed, so a wheel turn over any item
// scrolls the group.
bool TRadioGroup::HandleEvent(QWidget* w, QEvent* e) {
  // The wheel anywhere over the items scrolls them.
  if (e->type() == QEvent::Wheel && FScrollBar && FScrollBar->isVisible()) {
    QCoreApplication::sendEvent(FScrollBar, e);
    return true;
  }
  return TCustomControl::HandleEvent(w, e);
}

void TRadioGroup::AlignControls() {
  TCustomControl::AlignControls();
  if (FAlignLevel == 0) Arrange();
}

void TRadioGroup::ClientResized() {
  TCustomControl::ClientResized();
  Arrange();
}

// The column count is kept between 1 and 16.
void TRadioGroup::SetColumns(int c) {
  FColumns = std::clamp(c, 1, 16);
  Arrange();
}

// An index out of range clears the choice (-1). The buttons are set with their own clicks held
// back, and the group's Click then fires once.
void TRadioGroup::SetItemIndex(int i) {
  if (i < -1 || i >= FItems.Count()) i = -1;
  if (i == FItemIndex) return;
  FItemIndex = i;
  FRebuilding = true;
  for (size_t k = 0; k < FButtons.size(); ++k) FButtons[k]->SetChecked(int(k) == i);
  FRebuilding = false;
  FixTabStops();
  ShowItem(i);
  Arrange();
  if (CodeChangeFires(ccRadioGroup)) Click();
}

// The brush stays solid in the group colour when the caption is drawn, so the caption covers the
// frame line under it.
void TRadioGroup::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FColor);
  c->FillRect(ClientRect());
  c->SetFont(&FFont);
  int h = c->TextHeight("0");
  TRect r = Rect(0, h / 2 - 1, ClientWidth(), ClientHeight());
  Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
  Frame3D(c, r, clBtnHighlight, clBtnShadow, 1);
  if (!FText.empty()) c->TextOut(8, 0, StripAmp(FText));
}

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  auto* e = new QLineEdit();
  SetWidget(e);
  FTabStop = true;
  FColor = clWindow;
  // textChanged fires both for typing and for setText from code, so both reach Change unless the
  // signal is blocked.
  QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString&) { Dispatch(this, [this] { Change(); }); });
  SetBounds(FLeft, FTop, 121, 21);
}

QLineEdit* TEdit::LineEdit() const { return static_cast<QLineEdit*>(FWidget.data()); }

// The text is read from the widget on each call into the FCache member; the returned reference
// holds until the next call.
const std::string& TEdit::Text() const {
  FCache = S(LineEdit()->text());
  return FCache;
}

// An unchanged text does nothing. CodeChangeFires(ccEditText) is true, so the signal is left open
// and Change runs.
void TEdit::SetText(const std::string& s) {
  if (s == Text()) return;
  if (CodeChangeFires(ccEditText)) {
    LineEdit()->setText(Q(s));  // textChanged runs Change
  } else {
    QSignalBlocker block(FWidget);
    LineEdit()->setText(Q(s));
  }
}

void TEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  LineEdit()->setReadOnly(v);
}

void TEdit::SetMaxLength(int n) {
  FMaxLength = n;
  // 0 or a negative value means no limit set by the caller; 32767 is QLineEdit's own default
  // maximum.
  LineEdit()->setMaxLength(n > 0 ? n : 32767);
}

void TEdit::SelectAll() { LineEdit()->selectAll(); }

void TEdit::SetBorderStyle(TBorderStyle v) {
  FBorderStyle = v;
  LineEdit()->setFrame(v != bsNone);
}

namespace {
// The colours of an enabled edit or list; a disabled one keeps the style's.
void SetEditColor(QWidget* e, QPalette::ColorRole role, TColor c) {
  QPalette p = e->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) p.setColor(g, role, QtColor(c));
  e->setPalette(p);
}
}  // namespace

void TEdit::ApplyColor() {
  if (FWidget) SetEditColor(LineEdit(), QPalette::Base, FColor);
}

void TEdit::ApplyFont() {
  TWinControl::ApplyFont();
  if (FWidget) SetEditColor(LineEdit(), QPalette::Text, FFont.Color());
}

void TRadioButton::ApplyFont() {
  TWinControl::ApplyFont();
  if (FWidget) SetEditColor(FWidget, QPalette::WindowText, FFont.Color());
}

// Items that follow the parent font get a copy of the group's font and are marked as following the
// parent again. Arrange runs because the font sets both the caption height and the item heights.
void TRadioGroup::ApplyFont() {
  TCustomControl::ApplyFont();
  for (TRadioButton* b : FButtons)
    if (b->ParentFont()) {
      b->Font()->Assign(&FFont);
      b->SetParentFont(true);
    }
  Arrange();
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  auto* e = new QPlainTextEdit();
  SetWidget(e);
  FTabStop = true;
  FColor = clWindow;
  FLines.OnChange = [this] { LinesChanged(); };
  // FSyncing makes this return early when LinesChanged itself sets the editor's text.
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] {
    if (FSyncing) return;
    Dispatch(this, [this] {
      // The user's typing: the lines follow, then the event.
      FSyncing = true;
      // OnChange is detached while the lines are refilled, so LinesChanged does not write the same
      // text back into the editor.
      auto keep = FLines.OnChange;
      FLines.OnChange = nullptr;
      FLines.SetText(S(Editor()->toPlainText()));
      FLines.OnChange = keep;
      FSyncing = false;
      Change();
    });
  });
  SetBounds(FLeft, FTop, 185, 89);
}

TMemo::~TMemo() { FLines.OnChange = nullptr; }

QPlainTextEdit* TMemo::Editor() const { return static_cast<QPlainTextEdit*>(FWidget.data()); }

// The lines are joined with LF and no final break, shown in the editor, and then Change fires.
// FSyncing keeps the editor's own textChanged from refilling the lines.
void TMemo::LinesChanged() {
  if (FSyncing) return;
  std::string t;
  for (int i = 0; i < FLines.Count(); ++i) t += (i ? "\n" : "") + FLines[i];
  FSyncing = true;
  Editor()->setPlainText(Q(t));
  FSyncing = false;
  Change();
}

// Built from the lines, so each line ends in CR LF: {"a", "b"} gives "a\r\nb\r\n".
const std::string& TMemo::Text() const {
  FCache = FLines.Text();
  return FCache;
}

void TMemo::SetText(const std::string& s) {
  if (s == Text()) return;
  FLines.SetText(s);  // LinesChanged shows it and fires OnChange
}

void TMemo::SetReadOnly(bool v) {
  FReadOnly = v;
  Editor()->setReadOnly(v);
}

void TMemo::SetWordWrap(bool v) {
  FWordWrap = v;
  Editor()->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::Change() {
  if (OnChange) OnChange(this);
}

TUpDown::TUpDown(TComponent* owner) : TCustomControl(owner) {
  // The up-down reports clicks through OnClick with the button that was hit, not through the plain
  // click event.
  FControlStyle &= ~csClickEvents;
  SetBounds(FLeft, FTop, 15, 21);
}

void TUpDown::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  // A freed associate is forgotten, so later clicks no longer read or write its text.
  if (op == opRemove && c == FAssociate) FAssociate = nullptr;
}

// The old associate stops notifying this control and the new one starts. The up-down moves to the
// new associate's right edge and takes its height; an edit associate is given the current position
// as its text.
void TUpDown::SetAssociate(TWinControl* c) {
  if (FAssociate) FAssociate->RemoveFreeNotification(this);
  FAssociate = c;
  if (c) {
    c->FreeNotification(this);
    // Sits at the right of its edit, as tall as it.
    SetBounds(c->Left() + c->Width(), c->Top(), FWidth, c->Height());
    if (auto* e = dynamic_cast<TEdit*>(c)) e->SetText(std::to_string(FPosition));
  }
}

void TUpDown::SetPosition(int v) {
  // Min and Max may be in either order: Min 10 and Max 0 still clamp into 0 to 10. The edit's text
  // is written only when it differs from the number.
  v = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
  bool changed = v != FPosition;
  FPosition = v;
  if (auto* e = dynamic_cast<TEdit*>(FAssociate)) {
    if (e->Text() != std::to_string(v)) e->SetText(std::to_string(v));
  }
  if (changed) Invalidate();
  (void)CodeChangeFires(ccUpDown);
}

// A whole-number edit text replaces the position first, clamped to the range. Text that is not a
// number or is out of int range makes stoi throw and the old position stands; a text with anything
// after the digits, such as "12abc", is ignored too.
void TUpDown::ButtonClick(TUDBtnType b) {
  // The associated edit's text is the starting point, as the user may have typed.
  if (auto* e = dynamic_cast<TEdit*>(FAssociate)) {
    try {
      size_t used = 0;
      int v = std::stoi(e->Text(), &used);
      if (used == e->Text().size()) FPosition = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
    } catch (...) {}
  }
  int v = FPosition + (b == btNext ? FIncrement : -FIncrement);
  // Past an end, the value wraps to the other end with FWrap or stops at the end. Example: Min 0,
  // Max 10, Increment 3, Position 9 and btNext give 12, hence 0 with FWrap, else 10.
  if (v > FMax) v = FWrap ? FMin : FMax;
  if (v < FMin) v = FWrap ? FMax : FMin;
  bool allow = true;
  // OnChanging may veto the step; then neither the position nor OnClick changes.
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  SetPosition(v);
  if (OnClick) OnClick(this, b);
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  // The upper half steps up: with a height of 21 the half is 10, so y from 0 to 9 gives btNext.
  if (button == mbLeft && FEnabled) ButtonClick(y < ClientHeight() / 2 ? btNext : btPrev);
}

void TUpDown::Paint() {
  TCanvas* c = Canvas();
  int w = ClientWidth(), h = ClientHeight(), half = h / 2;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(ClientRect());
  TRect a = Rect(0, 0, w, half), b = Rect(0, half, w, h);
  Frame3D(c, a, clBtnHighlight, clBtnShadow, 1);
  Frame3D(c, b, clBtnHighlight, clBtnShadow, 1);
  c->Brush()->SetColor(FEnabled ? clBtnText : clGrayText);
  c->Pen()->SetColor(FEnabled ? clBtnText : clGrayText);
  int cx = w / 2;
  TPoint up[3] = {{cx - 3, half / 2 + 2}, {cx + 3, half / 2 + 2}, {cx, half / 2 - 1}};
  TPoint dn[3] = {{cx - 3, half + half / 2 - 1}, {cx + 3, half + half / 2 - 1}, {cx, half + half / 2 + 2}};
  c->Polygon(up, 3);
  c->Polygon(dn, 3);
}

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
  auto* b = new QComboBox();
  // The box starts editable. NoInsert keeps Enter from adding the typed text as a new item.
  b->setEditable(true);
  b->setInsertPolicy(QComboBox::NoInsert);
  SetWidget(b);
  FTabStop = true;
  FColor = clWindow;
  FItems.OnChange = [this] { Rebuild(); };
  // activated fires only when the user chooses an item, which raises both Click and Change.
  QObject::connect(b, &QComboBox::activated, b, [this](int) {
    Dispatch(this, [this] {
      Click();
      Change();
    });
  });
  QObject::connect(b, &QComboBox::editTextChanged, b, [this, b](const QString&) {
    // Typing; choosing an item is reported by activated.
    if (b->lineEdit() && b->lineEdit()->hasFocus()) Dispatch(this, [this] { Change(); });
  });
  SetBounds(FLeft, FTop, 145, 21);
}

QComboBox* TComboBox::Combo() const { return static_cast<QComboBox*>(FWidget.data()); }

// The current text survives the refill. A drop-down list selects the item that matches it ignoring
// case, or none; an editable box selects none and puts the text back.
void TComboBox::Rebuild() {
  QSignalBlocker block(FWidget);
  std::string text = Text();
  Combo()->clear();
  for (auto& s : FItems.Items()) Combo()->addItem(Q(s));
  if (FStyle == csDropDownList) Combo()->setCurrentIndex(FItems.IndexOf(text));
  else {
    Combo()->setCurrentIndex(-1);
    Combo()->setEditText(Q(text));
  }
}

void TComboBox::SetStyle(TComboBoxStyle s) {
  FStyle = s;
  QSignalBlocker block(FWidget);
  Combo()->setEditable(s != csDropDownList);
  if (s != csDropDownList) Combo()->setInsertPolicy(QComboBox::NoInsert);
  // Making the box editable gives it Qt's default completer, so it is removed again when
  // AutoComplete is off.
  if (!FAutoComplete) Combo()->setCompleter(nullptr);
}

// Does nothing on a non-editable box. The completer works on the combo's own item model,
// case-insensitive and inline.
void TComboBox::SetAutoComplete(bool v) {
  FAutoComplete = v;
  QComboBox* b = Combo();
  if (!b->isEditable()) return;
  if (!v) {
    b->setCompleter(nullptr);
  } else if (!b->completer()) {
    auto* c = new QCompleter(b->model(), b);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::InlineCompletion);
    b->setCompleter(c);
  }
}

int TComboBox::ItemIndex() const {
  int i = Combo()->currentIndex();
  // In an editable box, a current item whose text the user has since edited counts as no item.
  if (i >= 0 && FStyle != csDropDownList && Combo()->currentText() != Combo()->itemText(i)) return -1;
  return i;
}

// An index out of range clears the selection and, when editable, the text. Signals are blocked, so
// no event fires.
void TComboBox::SetItemIndex(int i) {
  QSignalBlocker block(FWidget);
  if (i < 0 || i >= FItems.Count()) {
    Combo()->setCurrentIndex(-1);
    if (Combo()->isEditable()) Combo()->setEditText(QString());
  } else {
    Combo()->setCurrentIndex(i);
  }
  (void)CodeChangeFires(ccComboIndex);
}

const std::string& TComboBox::Text() const {
  FCache = S(Combo()->currentText());
  return FCache;
}

// IndexOf ignores case. A drop-down list moves only to an existing item and otherwise keeps its
// selection. An editable box selects an item only on an exact match and always shows s. Example:
// with item "Red", "red" selects it in a list, but in an editable box selects none and shows
// "red".
void TComboBox::SetText(const std::string& s) {
  QSignalBlocker block(FWidget);
  int i = FItems.IndexOf(s);
  if (FStyle == csDropDownList) {
    if (i >= 0) Combo()->setCurrentIndex(i);
  } else {
    if (i >= 0 && FItems[i] == s) Combo()->setCurrentIndex(i);
    else Combo()->setCurrentIndex(-1);
    Combo()->setEditText(Q(s));
  }
  (void)CodeChangeFires(ccComboText);
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

TListBox::TListBox(TComponent* owner) : TWinControl(owner) {
  auto* l = new QListWidget();
  SetWidget(l);
  FTabStop = true;
  FColor = clWindow;
  FItems.OnChange = [this] { Rebuild(); };
  // Every change of the current row raises Click, including those made with the arrow keys.
  // Rebuild and SetItemIndex block this signal, so changes from code do not.
  QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int) { Dispatch(this, [this] { Click(); }); });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                   [this](QListWidgetItem*) { Dispatch(this, [this] { DblClick(); }); });
  SetBounds(FLeft, FTop, 121, 97);
}

QListWidget* TListBox::List() const { return static_cast<QListWidget*>(FWidget.data()); }

void TListBox::ApplyColor() {
  if (FWidget) SetEditColor(List(), QPalette::Base, FColor);
}

// With FSorted, the items are put in byte order (capital letters before small ones) and that order
// is written back to FItems with OnChange detached, which would otherwise call Rebuild again. The
// current row is kept when it is still in range, else none.
void TListBox::Rebuild() {
  QSignalBlocker block(FWidget);
  int i = List()->currentRow();
  List()->clear();
  std::vector<std::string> v = FItems.Items();
  if (FSorted) {
    std::sort(v.begin(), v.end());
    if (v != FItems.Items()) {
      auto keep = FItems.OnChange;
      FItems.OnChange = nullptr;
      FItems.Assign(v);
      FItems.OnChange = keep;
    }
  }
  for (auto& s : v) List()->addItem(Q(s));
  List()->setCurrentRow(i < int(v.size()) ? i : -1);
}

int TListBox::ItemIndex() const { return List()->currentRow(); }

void TListBox::SetItemIndex(int i) {
  QSignalBlocker block(FWidget);
  List()->setCurrentRow(i >= 0 && i < FItems.Count() ? i : -1);
  (void)CodeChangeFires(ccListIndex);
}

// Turning sorting off leaves the items in sorted order, since Rebuild already wrote that order
// back to FItems.
void TListBox::SetSorted(bool v) {
  FSorted = v;
  Rebuild();
}

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  auto* s = new QSlider(Qt::Horizontal);
  SetWidget(s);
  FTabStop = true;
  // User moves update FPosition before Changed, so OnChange reads the new value. Apply blocks this
  // signal, so changes from code do not get here.
  QObject::connect(s, &QSlider::valueChanged, s, [this](int v) {
    Dispatch(this, [&] {
      FPosition = v;
      Changed();
    });
  });
  Apply();
  SetBounds(FLeft, FTop, 150, 45);
}

QSlider* TTrackBar::Slider() const { return static_cast<QSlider*>(FWidget.data()); }

// Every property is pushed to the slider on each call. The range's maximum is never below its
// minimum.
void TTrackBar::Apply() {
  QSignalBlocker block(FWidget);
  QSlider* s = Slider();
  s->setOrientation(FOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  // A vertical track bar has its minimum at the top; the arrow keys move the thumb their way.
  s->setInvertedAppearance(FOrientation == trVertical);
  s->setInvertedControls(FOrientation == trVertical);
  s->setRange(FMin, std::max(FMin, FMax));
  s->setTickInterval(FFrequency);
  s->setPageStep(FPageSize);
  s->setSingleStep(FLineSize);
  s->setTickPosition(FTickMarks == tmBoth      ? QSlider::TicksBothSides
                     : FTickMarks == tmTopLeft ? QSlider::TicksAbove
                                               : QSlider::TicksBelow);
  s->setValue(FPosition);
}

// Raising Min above Max raises Max with it, and the position is pulled into the range.
void TTrackBar::SetMin(int v) {
  FMin = v;
  if (FMax < FMin) FMax = FMin;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Apply();
}
// Lowering Max below Min lowers Min with it: Min 0, Max 10 and SetMax(-5) leave Min, Max and the
// position all at -5.
void TTrackBar::SetMax(int v) {
  FMax = v;
  if (FMin > FMax) FMin = FMax;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Apply();
}
// The value is clamped and shown; CodeChangeFires(ccTrackBar) is false, so OnChange does not fire.
void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, FMin, std::max(FMin, FMax));
  if (v == FPosition) return;
  FPosition = v;
  Apply();
  if (CodeChangeFires(ccTrackBar)) Changed();
}
void TTrackBar::SetFrequency(int f) {
  FFrequency = f;
  Apply();
}
void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  FOrientation = o;
  Apply();
}
void TTrackBar::SetTickMarks(TTickMark t) {
  FTickMarks = t;
  Apply();
}
void TTrackBar::SetPageSize(int p) {
  FPageSize = p;
  Apply();
}
void TTrackBar::SetLineSize(int l) {
  FLineSize = l;
  Apply();
}
void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
  auto* b = new QProgressBar();
  // The bar shows no percentage text.
  b->setTextVisible(false);
  SetWidget(b);
  b->setRange(FMin, FMax);
  b->setValue(FPosition);
  SetBounds(FLeft, FTop, 150, 16);
}

QProgressBar* TProgressBar::Bar() const { return static_cast<QProgressBar*>(FWidget.data()); }
void TProgressBar::SetMin(int v) {
  FMin = v;
  Bar()->setRange(FMin, std::max(FMin, FMax));
  SetPosition(FPosition);
}
void TProgressBar::SetMax(int v) {
  FMax = v;
  Bar()->setRange(FMin, std::max(FMin, FMax));
  SetPosition(FPosition);
}
// The position is kept in range: Min 0, Max 100 and SetPosition(150) store 100.
void TProgressBar::SetPosition(int v) {
  FPosition = std::clamp(v, FMin, std::max(FMin, FMax));
  Bar()->setValue(FPosition);
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner) {
  FAlign = alBottom;
  SetBounds(FLeft, FTop, 200, 19);
}

void TStatusBar::SetSimpleText(const std::string& s) {
  if (s == FSimpleText) return;
  FSimpleText = s;
  Invalidate();
}

// The new panel gets default fields and is drawn at the right end.
TStatusPanel* TStatusBar::AddPanel() {
  FPanels.emplace_back();
  Invalidate();
  return &FPanels.back();
}

void TStatusBar::SetPanelText(int i, const std::string& s) {
  // at() throws std::out_of_range for a panel index outside the list.
  FPanels.at(size_t(i)).Text = s;
  Invalidate();
}

// With SimplePanel set, or no panels, one left-aligned text is drawn. Otherwise panels run left to
// right at their own widths, the last taking what remains: widths 100 and 50 and a third panel on
// a client 300 wide give it 150. Each panel is sunk, with a 2-pixel gap after it.
void TStatusBar::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FColor);
  c->FillRect(ClientRect());
  c->SetFont(&FFont);
  c->Brush()->SetStyle(bsClear);
  if (FSimplePanel || FPanels.empty()) {
    TRect r = Rect(2, 2, ClientWidth() - 2, ClientHeight());
    DrawAligned(c, r, FSimpleText, taLeftJustify, tlCenter);
    return;
  }
  int x = 0;
  for (size_t i = 0; i < FPanels.size(); ++i) {
    int w = i + 1 == FPanels.size() ? ClientWidth() - x : FPanels[i].Width;
    TRect r = Rect(x, 2, x + w - 2, ClientHeight());
    Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
    InflateRect(r, -1, 0);
    DrawAligned(c, r, FPanels[i].Text, FPanels[i].Alignment, tlCenter);
    x += w;
  }
}

// ---------------------------------------------------------------------------------------------
// Pages

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) { FVisible = false; }

// A sheet still in a page control takes itself out, so the control keeps no pointer to it.
TTabSheet::~TTabSheet() {
  if (FPageControl) FPageControl->RemovePage(this);
}

// AddPage sets FPageControl, so a sheet moves from one control to another in one call.
void TTabSheet::SetPageControl(TPageControl* p) {
  if (p == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  if (p) p->AddPage(this);
}

// Counts every page, those with hidden tabs too, so it can differ from the tab's position in the
// bar.
int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& v = FPageControl->FPages;
  return int(std::find(v.begin(), v.end(), this) - v.begin());
}

void TTabSheet::SetTabVisible(bool v) {
  FTabVisible = v;
  if (FPageControl) FPageControl->RebuildTabs();
}

void TTabSheet::SetText(const std::string& s) {
  TCustomControl::SetText(s);
  if (FPageControl) FPageControl->RebuildTabs();
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  // The tab bar is a plain child of the client, laid out by LayoutPages. Tab changes made while
  // RebuildTabs refills it are ignored.
  CreateFramed(new TQtWidget(this, nullptr, false));
  FTabBar = new QTabBar(ClientWidget());
  FTabBar->setDrawBase(true);
  QObject::connect(FTabBar, &QTabBar::currentChanged, FTabBar, [this](int tab) {
    if (FRebuilding) return;
    Dispatch(this, [&] { SelectTab(tab); });
  });
  SetBounds(FLeft, FTop, 289, 193);
}

// Each sheet forgets the control, so its own destructor does not call RemovePage on a control
// being destroyed.
TPageControl::~TPageControl() {
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
}

// The first page added becomes the active one.
void TPageControl::AddPage(TTabSheet* p) {
  FPages.push_back(p);
  p->FPageControl = this;
  p->SetParent(this);
  RebuildTabs();
  if (!FActive) SetActivePage(p);
  LayoutPages();
}

// Removing the active page makes the first remaining page active, or none when the list is empty.
void TPageControl::RemovePage(TTabSheet* p) {
  auto it = std::find(FPages.begin(), FPages.end(), p);
  if (it == FPages.end()) return;
  FPages.erase(it);
  p->FPageControl = nullptr;
  if (FActive == p) {
    FActive = nullptr;
    if (!FPages.empty()) SetActivePage(FPages.front());
  }
  RebuildTabs();
}

// Tabs exist only for pages with FTabVisible, so the active page's tab index counts visible tabs
// only: pages A, hidden B and C with C active select tab 1. An active page with a hidden tab
// leaves tab 0 selected.
void TPageControl::RebuildTabs() {
  if (!FTabBar) return;
  FRebuilding = true;
  while (FTabBar->count() > 0) FTabBar->removeTab(0);
  for (TTabSheet* p : FPages)
    if (p->FTabVisible) FTabBar->addTab(Q(StripAmp(p->Caption())));
  int tab = 0, k = 0;
  for (TTabSheet* p : FPages) {
    if (!p->FTabVisible) continue;
    if (p == FActive) tab = k;
    ++k;
  }
  if (FTabBar->count() > 0) FTabBar->setCurrentIndex(tab);
  FRebuilding = false;
  LayoutPages();
}

// The tab bar spans the top at its hinted height, or 0 with no tabs. Each page sits 4 pixels
// inside what is left, and only the active one is visible.
void TPageControl::LayoutPages() {
  if (!FTabBar) return;
  int th = FTabBar->count() > 0 ? FTabBar->sizeHint().height() : 0;
  FTabBar->setGeometry(0, 0, ClientWidth(), th);
  for (TTabSheet* p : FPages) {
    p->SetBounds(4, th + 4, std::max(0, ClientWidth() - 8), std::max(0, ClientHeight() - th - 8));
    p->SetVisible(p == FActive);
  }
}

void TPageControl::ClientResized() { LayoutPages(); }

int TPageControl::ActivePageIndex() const { return FActive ? FActive->PageIndex() : -1; }

// A page of another control is ignored; null leaves no page shown. Neither OnChanging nor OnChange
// fires.
void TPageControl::SetActivePage(TTabSheet* p) {
  if (p && p->FPageControl != this) return;
  FActive = p;
  RebuildTabs();
  (void)CodeChangeFires(ccPage);
}

void TPageControl::SetActivePageIndex(int i) { SetActivePage(i >= 0 && i < PageCount() ? FPages[size_t(i)] : nullptr); }

// The tab index is mapped back to a page by skipping pages with hidden tabs. A veto from
// OnChanging rebuilds the tabs so the bar shows the page that is still active.
void TPageControl::SelectTab(int tab) {
  int k = 0;
  TTabSheet* target = nullptr;
  for (TTabSheet* p : FPages) {
    if (!p->FTabVisible) continue;
    if (k == tab) target = p;
    ++k;
  }
  if (!target || target == FActive) return;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) {
    RebuildTabs();
    return;
  }
  FActive = target;
  RebuildTabs();
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// Scroll box

TScrollBox::TScrollBox(TComponent* owner) : TWinControl(owner) {
  auto* area = new QScrollArea();
  FInner = new TQtWidget(this, nullptr, true);
  area->setWidget(FInner);
  // The inner widget is not resized with the view; AlignControls sizes it to its content, and the
  // scroll area scrolls when that is larger.
  area->setWidgetResizable(false);
  area->setFrameShape(QFrame::StyledPanel);
  SetWidget(area);
  FControlStyle |= csAcceptsControls;
  SetBounds(FLeft, FTop, 185, 41);
}

QScrollArea* TScrollBox::ScrollArea() const { return static_cast<QScrollArea*>(FWidget.data()); }

void TScrollBox::SetBorderStyle(TBorderStyle s) {
  FBorderStyle = s;
  ScrollArea()->setFrameShape(s == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

int TScrollBox::ClientWidth() const {
  // A framed box loses 2 pixels on each side to the frame.
  int f = FBorderStyle == bsNone ? 0 : 2;
  return std::max(0, FWidth - 2 * f);
}
int TScrollBox::ClientHeight() const {
  int f = FBorderStyle == bsNone ? 0 : 2;
  return std::max(0, FHeight - 2 * f);
}

// The inner widget is as large as the client, or as far as the right and bottom edges of the
// furthest visible child. Example: a client 181 wide and a child at Left 150 with Width 100 give
// an inner width of 250.
void TScrollBox::AlignControls() {
  TWinControl::AlignControls();
  int w = ClientWidth(), h = ClientHeight();
  for (TControl* c : FControls) {
    if (!c->Visible()) continue;
    w = std::max(w, c->Left() + c->Width());
    h = std::max(h, c->Top() + c->Height());
  }
  if (FInner) FInner->resize(w, h);
}
