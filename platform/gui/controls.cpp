/*
 * Binds the TControl family to Qt widgets and events. Each control owns a QWidget in FWidget;
 * framed controls add an inner client widget, FClient, inset by a frame, a top inset and optional
 * scroll bars. Events reach a control through TQtWidget::event or, for native Qt widgets, a
 * TNativeFilter, and both call HandleEvent inside Dispatch so exceptions go to
 * Application->HandleException. TWinControl owns the child list, lays aligned children out, and
 * turns key events into virtual-key calls with form preview, shortcuts and dialog keys.
 * TCustomControl and TGraphicControl draw into a TBitmap surface, repainted only when flagged
 * stale and copied to the widget in the paint event. A single global tracks which control has
 * captured the mouse.
 */
#include "platform/gui/controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "platform/core/system.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "platform/gui/qtwidget.h"

// Created during static initialisation and never deleted.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {
// Cleared by BeforeDestruction and the destructor, so it never points at a destroyed control.
TControl* gCapture = nullptr;
// Space each shown scroll bar takes from the client area, in pixels.
constexpr int kScrollBarSize = 16;
}  // namespace

// True when there is no application object or Qt runs a platform with no real screen.
bool HeadlessPlatform() {
  return !QGuiApplication::instance() || QGuiApplication::platformName() == "offscreen" ||
         QGuiApplication::platformName() == "minimal";
}

// Hints are "short|long": "Save|Saves the file" gives "Save" here and "Saves the file" from
// GetLongHint; without a bar, both return the whole text.
std::string GetShortHint(const std::string& h) {
  size_t i = h.find('|');
  return i == std::string::npos ? h : h.substr(0, i);
}
std::string GetLongHint(const std::string& h) {
  size_t i = h.find('|');
  return i == std::string::npos ? h : h.substr(i + 1);
}

bool SurfaceEventHook(TControl* c, QWidget* w, QEvent* e);
bool FormShortCut(TControl* c, Word key, TShiftState shift);
bool FormHelpKey(TControl* c);

TControl* GetCaptureControl() { return gCapture; }
void SetCaptureControl(TControl* c) { gCapture = c; }

// No exception leaves a handler into Qt's event loop; an exception thrown by HandleException
// itself is swallowed too.
void Dispatch(TObject* sender, const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    try {
      if (Application) Application->HandleException(sender);
    } catch (...) {}
  }
}

// ---------------------------------------------------------------------------------------------
// Qt mapping

unsigned ShiftFromQt(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  // Folds keyboard modifiers and held mouse buttons into one set.
  unsigned s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

int VirtualKeyFromQt(int k) {
  // Letters and digits map to their uppercase ASCII codes; keys not listed give 0, which the key
  // handlers treat as no virtual key.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    // Both Return and keypad Enter become VK_RETURN; the reverse mapping gives Key_Return.
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
  }
  return 0;
}

// Inverse of VirtualKeyFromQt for the keys it lists; modifier keys give 0 here.
int QtKeyFromVirtual(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
  }
  return 0;
}

QColor QtColor(int c) {
  // Goes through ColorToRGB before splitting into channels.
  TColor v = ColorToRGB(c);
  return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

// ---------------------------------------------------------------------------------------------
// Widgets

TQtWidget::TQtWidget(TControl* control, QWidget* parent, bool client)
    : QWidget(parent), FControl(control), FClient(client) {
  // Moves without a pressed button arrive as MouseMove too.
  setMouseTracking(true);
}
TQtWidget::~TQtWidget() = default;

bool TQtWidget::event(QEvent* e) {
  TControl* c = FControl;
  if (!c) return QWidget::event(e);
  bool done = false;
  // If HandleEvent throws, done stays false and Qt's default handling runs.
  Dispatch(c, [&] { done = c->HandleEvent(this, e); });
  if (done) return true;
  return QWidget::event(e);
}

bool TNativeFilter::eventFilter(QObject* o, QEvent* e) {
  TControl* c = FControl;
  if (!c || !o->isWidgetType()) return false;
  bool done = false;
  // Returning true swallows the event before the native widget sees it.
  Dispatch(c, [&] { done = c->HandleEvent(static_cast<QWidget*>(o), e); });
  return done;
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // An explicit font change ends inheritance from the parent.
  FFont.OnChange = [this](TObject*) {
    FParentFont = false;
    ApplyFont();
  };
}

void TControl::BeforeDestruction() {
  TComponent::BeforeDestruction();
  // Cleared here as well as in the destructor, so capture is dropped before any subclass part is
  // destroyed.
  if (gCapture == this) gCapture = nullptr;
}

TControl::~TControl() {
  if (gCapture == this) gCapture = nullptr;
  // Unparented first, so the parent's list and alignment drop this control.
  if (FParent) FParent->RemoveControl(this);
  if (FWidget) {
    FWidget->disconnect();
    // Detached and disconnected so events during deletion no longer reach this half-destroyed
    // control.
    if (auto* w = dynamic_cast<TQtWidget*>(FWidget.data())) w->Detach();
    QWidget* w = FWidget;
    // FWidget is cleared before delete, so code run by the deletion sees no widget.
    FWidget = nullptr;
    delete w;
  }
}

void TControl::SetWidget(QWidget* w) {
  UseKeyboardStyle();
  FWidget = w;
  // Native widgets get a filter parented to them, so it is deleted with the widget.
  if (!dynamic_cast<TQtWidget*>(w)) {
    auto* f = new TNativeFilter(this);
    f->setParent(w);
    w->installEventFilter(f);
    w->setMouseTracking(true);
  }
  // The stored bounds, font and cursor are pushed onto the new widget.
  ApplyGeometry();
  ApplyFont();
  ApplyCursor();
}

void TControl::SetParent(TWinControl* p) {
  if (p == FParent) return;
  if (FParent) FParent->RemoveControl(this);
  // InsertControl sets FParent, so it is not set here.
  if (p) p->InsertControl(this);
}

void TControl::ApplyGeometry() {
  if (!FWidget) return;
  // Top-level windows are sized and moved apart, so the position applies to the window as a whole.
  if (FWidget->isWindow()) {
    FWidget->resize(std::max(FWidth, 0), std::max(FHeight, 0));
    FWidget->move(FLeft, FTop);
  } else {
    FWidget->setGeometry(FLeft, FTop, std::max(FWidth, 0), std::max(FHeight, 0));
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes become 0 before comparing, so SetBounds(0, 0, -5, -5) on a 0×0 control at 0,0
  // does nothing.
  width = std::max(width, 0);
  height = std::max(height, 0);
  bool resized = width != FWidth || height != FHeight;
  if (left == FLeft && top == FTop && !resized) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  // Order matters: the widget and surface follow first, then the frame, then the parent realigns
  // siblings, and Resize fires last so its handler sees the final layout.
  ApplyGeometry();
  if (resized) SizeChanged();
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->LayoutFrame();
  if (FParent && FAlign != alNone) FParent->AlignControls();
  if (resized) Resize();
}

// The base has no frame, so client and outer sizes agree.
int TControl::ClientWidth() const { return FWidth; }
int TControl::ClientHeight() const { return FHeight; }
// Adds the current non-client difference: with ClientWidth 80 of Width 100, asking for 50 sets
// Width 70.
void TControl::SetClientWidth(int w) { SetWidth(w + (FWidth - ClientWidth())); }
void TControl::SetClientHeight(int h) { SetHeight(h + (FHeight - ClientHeight())); }

TPoint TControl::ClientToScreen(TPoint p) const {
  QWidget* w = ClientWidget();
  // Without a widget, points pass through unchanged.
  if (!w) return p;
  QPoint q = w->mapToGlobal(QPoint(p.X, p.Y));
  return {q.x(), q.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  QWidget* w = ClientWidget();
  if (!w) return p;
  QPoint q = w->mapFromGlobal(QPoint(p.X, p.Y));
  return {q.x(), q.y()};
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  // A parentless top-level window is not shown or hidden here; only FVisible changes.
  if (FWidget && (FParent || !FWidget->isWindow())) FWidget->setVisible(v);
  if (FParent && FAlign != alNone) FParent->AlignControls();
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  // Showing means visible all the way up to a form whose widget is visible; a parentless control
  // that is not a form never counts as showing.
  if (FParent) return FParent->Showing();
  if (auto* f = dynamic_cast<const TForm*>(this)) return f->FWidget && f->FWidget->isVisible();
  return false;
}

void TControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  if (FWidget) {
    // Disabling is left to FFocusKeeper instead of calling setEnabled(false) here; enabling sets
    // the widget enabled, then tells the keeper.
    if (!v) FFocusKeeper.Disabling(FWidget);
    else {
      FWidget->setEnabled(true);
      FFocusKeeper.Enabled();
    }
  }
  Invalidate();
}

void TControl::SetAlign(TAlign a) {
  if (a == FAlign) return;
  FAlign = a;
  if (FParent) FParent->AlignControls();
}

void TControl::SetText(const std::string& s) {
  if (s == FText) return;
  FText = s;
  ApplyText();
  Invalidate();
}

void TControl::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  ApplyColor();
  Invalidate();
}

// No-op in the base; subclasses push FColor to their widget.
void TControl::ApplyColor() {}

void TControl::ApplyFont() {
  if (FWidget && !dynamic_cast<TQtWidget*>(FWidget.data()) && QGuiApplication::instance())
    FWidget->setFont(FFont.QtFont());
  Invalidate();
}

void TControl::SetHint(const std::string& h) {
  FHint = h;
  // Reapplies the tooltip with the new text.
  SetShowHint(FShowHint);
}

void TControl::SetShowHint(bool v) {
  FShowHint = v;
  // The tooltip shows only the short part of the hint.
  if (FWidget) FWidget->setToolTip(v ? QString::fromStdString(GetShortHint(FHint)) : QString());
}

void TControl::SetCursor(TCursor c) {
  FCursor = c;
  ApplyCursor();
}

void TControl::ApplyCursor() {
  QWidget* w = ClientWidget();
  if (!w) return;
  // crDefault unsets the cursor so the widget shows its parent's.
  if (FCursor == crDefault) w->unsetCursor();
  else w->setCursor(Screen->QtCursor(FCursor));
}

void TControl::SetPopupMenu(TPopupMenu* m) {
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = m;
  // Free notification makes Notification clear FPopupMenu when the menu is destroyed.
  if (m) m->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

bool TControl::MouseCapture() const { return gCapture == this; }
void TControl::SetMouseCapture(bool v) {
  if (v) gCapture = this;
  else if (gCapture == this) gCapture = nullptr;
}

void TControl::Invalidate() {
  if (QWidget* w = ClientWidget()) w->update();
}
// The base has no pending painting to flush.
void TControl::Update() {}
void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (FWidget) FWidget->raise();
}
void TControl::SendToBack() {
  if (FWidget) FWidget->lower();
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->FParent) c = c->FParent;
  return const_cast<TForm*>(dynamic_cast<const TForm*>(c));
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}
bool TControl::DialogKey(Word, bool) { return false; }

void TControl::WMLButtonDblClk(TShiftState shift, int x, int y) {
  // A double click counts as DblClick followed by a press flagged ssDouble.
  if (FControlStyle & csCaptureMouse) SetMouseCapture(true);
  if (FControlStyle & csClickEvents) DblClick();
  MouseDown(mbLeft, shift | ssDouble, x, y);
}

void TControl::ShowPopup(int x, int y) {
  // Only with a menu whose AutoPopup is set; client coordinates become screen ones.
  if (!FPopupMenu || !FPopupMenu->AutoPopup()) return;
  TPoint p = ClientToScreen({x, y});
  FPopupMenu->SetPopupComponent(this);
  FPopupMenu->Popup(p.X, p.Y);
}

bool TControl::HandleEvent(QWidget* w, QEvent* e) {
  bool native = !dynamic_cast<TQtWidget*>(w);
  // Events on a native widget all count as client events, since a native control has no frame
  // widget.
  bool client = native || w == ClientWidget();
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      if (!client) return false;
      auto* m = static_cast<QMouseEvent*>(e);
      int x = int(m->position().x()), y = int(m->position().y());
      TShiftState shift = ShiftFromQt(m->modifiers(), m->buttons());
      TMouseButton b = m->button() == Qt::RightButton ? mbRight : m->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
      // A disabled control eats mouse events on its own widgets but leaves them to native ones.
      if (!FEnabled) return !native;
      // Handlers may delete the widget, e.g. a MouseUp that closes a form; the guard becomes null
      // then.
      QPointer<QWidget> guard(w);
      if (e->type() == QEvent::MouseButtonPress) {
        if (FControlStyle & csCaptureMouse) SetMouseCapture(true);
        if (b == mbLeft) FPressed = true;
        MouseDown(b, shift, x, y);
      } else if (e->type() == QEvent::MouseButtonDblClick) {
        if (b == mbLeft) WMLButtonDblClk(shift, x, y);
        else MouseDown(b, shift | ssDouble, x, y);
      } else if (e->type() == QEvent::MouseMove) {
        MouseMove(shift, x, y);
      } else {
        // Click needs the left press to have started here and the release to land inside the
        // client area: pressing at (5,5) and releasing at (-3,5) gives no Click.
        bool wasPressed = FPressed && b == mbLeft;
        FPressed = false;
        // Capture is released only once every button is up.
        if (m->buttons() == Qt::NoButton) SetMouseCapture(false);
        MouseUp(b, shift, x, y);
        // After the widget is gone, no Click and no popup.
        if (!guard) return true;
        if (wasPressed && !native && (FControlStyle & csClickEvents) && x >= 0 && y >= 0 && x < ClientWidth() &&
            y < ClientHeight())
          Click();
        if (b == mbRight && guard) ShowPopup(x, y);
      }
      // Native widgets still get their own mouse handling.
      return !native;
    }
    case QEvent::Enter:
      // The long part of the hint goes to the application on entry.
      if (client && Application) Application->SetHint(GetLongHint(FHint));
      return false;
    // Surface controls draw from their bitmap; native widgets paint themselves.
    case QEvent::Paint: return !native && SurfaceEventHook(this, w, e);
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children go first, while this control is whole.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    RemoveControl(c);
    c->Free();
  }
}

void TWinControl::InsertControl(TControl* c) {
  if (!c || c->FParent == this) return;
  FControls.push_back(c);
  c->FParent = this;
  if (c->FParentFont) {
    // Assign fires the font's OnChange, which clears FParentFont, so it is set back to keep
    // inheriting.
    c->FFont.Assign(&FFont);
    c->FParentFont = true;
  }
  if (c->FWidget) {
    if (c->FWidget->isWindow() && dynamic_cast<TForm*>(c)) {
      // A form placed in a control: becomes a child widget.
      c->FWidget->setWindowFlags(Qt::Widget);
    }
    // Parenting to the client widget makes the child's coordinates client-relative.
    c->FWidget->setParent(ClientWidget());
    c->ApplyGeometry();
    c->FWidget->setVisible(c->FVisible);
  }
  if (c->FAlign != alNone) AlignControls();
  FixRadioTabStops(this);
}

void TWinControl::RemoveControl(TControl* c) {
  auto it = std::find(FControls.begin(), FControls.end(), c);
  if (it == FControls.end()) return;
  FControls.erase(it);
  c->FParent = nullptr;
  // Only a widget still inside our client widget is hidden and unparented; one moved elsewhere is
  // left alone.
  if (c->FWidget && c->FWidget->parentWidget() == ClientWidget()) {
    // The widget lives on without a parent, hidden.
    c->FWidget->hide();
    c->FWidget->setParent(nullptr);
  }
  // No realignment while this control is being destroyed.
  if (c->FAlign != alNone && !Destroying()) AlignControls();
}

QWidget* TWinControl::ClientWidget() const { return FClient ? FClient : FWidget; }

int TWinControl::ClientWidth() const {
  if (!FClient) return FWidth;
  // Example: width 200, frame 2, vertical bar shown gives 200 − 4 − 16 = 180; never below 0.
  return std::max(0, FWidth - 2 * FFrameWidth - (FScrollShown[SB_VERT] ? kScrollBarSize : 0));
}

int TWinControl::ClientHeight() const {
  if (!FClient) return FHeight;
  // Height also loses FTopInset and the horizontal bar.
  return std::max(0, FHeight - 2 * FFrameWidth - FTopInset - (FScrollShown[SB_HORZ] ? kScrollBarSize : 0));
}

void TWinControl::SetTabStop(bool v) {
  FTabStop = v;
  if (QWidget* w = ClientWidget())
    w->setFocusPolicy(FClient ? ClientFocusPolicy(v) : v ? Qt::StrongFocus : w->focusPolicy());
}

bool TWinControl::Focused() const {
  QWidget* w = ClientWidget();
  return w && w->hasFocus();
}

bool TWinControl::CanFocus() const { return Showing() && FEnabled; }

void TWinControl::SetFocus() {
  if (QWidget* w = ClientWidget()) w->setFocus(Qt::OtherFocusReason);
  // The form's active control is set even if focusing fails.
  if (TForm* f = ParentForm()) f->FActiveControl = this;
}

void TWinControl::SetBounds(int left, int top, int width, int height) { TControl::SetBounds(left, top, width, height); }

void TWinControl::CreateParams(TCreateParams& params) {
  // Base styles without a border; subclasses add WS_BORDER or WS_EX_CLIENTEDGE, which RecreateWnd
  // turns into the frame width.
  params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  params.ExStyle = 0;
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
}

void TWinControl::CreateFramed(QWidget* outer) {
  // The client widget sits inside the outer one and receives this control's events as client
  // events.
  auto* client = new TQtWidget(this, outer, true);
  FClient = client;
  client->setFocusPolicy(ClientFocusPolicy(FTabStop));
  SetWidget(outer);
  // Runs after SetWidget so LayoutFrame has both widgets.
  RecreateWnd();
}

void TWinControl::RecreateWnd() {
  TCreateParams p;
  CreateParams(p);
  FParams = p;
  // A client edge frame takes 2 pixels per side, a border 1, otherwise none.
  if (p.ExStyle & WS_EX_CLIENTEDGE) FFrameWidth = 2;
  else if (p.Style & WS_BORDER) FFrameWidth = 1;
  else FFrameWidth = 0;
  LayoutFrame();
  if (FWidget) FWidget->update();
}

void TWinControl::LayoutFrame() {
  if (!FClient || !FWidget) return;
  int cw = ClientWidth(), ch = ClientHeight();
  // The client sits inside the frame and below the top inset; bars go under it and to its right.
  FClient->setGeometry(FFrameWidth, FFrameWidth + FTopInset, cw, ch);
  for (int bar = 0; bar < 2; ++bar) {
    QScrollBar* sb = FScrollBars[bar];
    if (!sb) continue;
    if (!FScrollShown[bar]) {
      sb->hide();
      continue;
    }
    if (bar == SB_HORZ) sb->setGeometry(FFrameWidth, FFrameWidth + FTopInset + ch, cw, kScrollBarSize);
    else sb->setGeometry(FFrameWidth + cw, FFrameWidth + FTopInset, kScrollBarSize, ch);
    sb->show();
  }
  // Runs after the client geometry so surfaces and children use the new client size.
  ClientResized();
  AlignControls();
}

QScrollBar* TWinControl::ScrollBarWidget(int bar) const {
  return (bar == SB_HORZ || bar == SB_VERT) ? FScrollBars[bar] : nullptr;
}

void TWinControl::ShowScrollBar(int bar, bool show) {
  if (bar == SB_BOTH) {
    ShowScrollBar(SB_HORZ, show);
    ShowScrollBar(SB_VERT, show);
    return;
  }
  if (bar != SB_HORZ && bar != SB_VERT) return;
  if (!FClient) return;
  // Bars are made lazily, hidden, as children of the outer widget.
  if (show && !FScrollBars[bar]) {
    auto* sb = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, FWidget);
    sb->setFocusPolicy(Qt::NoFocus);
    sb->hide();
    FScrollBars[bar] = sb;
    // Using sb as the context object ends the connection when the bar is deleted.
    QObject::connect(sb, &QAbstractSlider::actionTriggered, sb, [this, bar, sb](int action) {
      int code = SB_ENDSCROLL;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      }
      int pos = sb->sliderPosition();
      int old = sb->value();
      // The slider is put back: the bar only moves when the WMHScroll or WMVScroll handler calls
      // SetScrollPos.
      sb->setSliderPosition(old);
      Dispatch(this, [&] {
        if (bar == SB_HORZ) WMHScroll(code, pos);
        else WMVScroll(code, pos);
      });
    });
  }
  // Relayout only when visibility actually changes.
  if (FScrollShown[bar] == show) return;
  FScrollShown[bar] = show;
  LayoutFrame();
}

bool TWinControl::ScrollBarVisible(int bar) const { return (bar == SB_HORZ || bar == SB_VERT) && FScrollShown[bar]; }

void TWinControl::SetScrollRange(int bar, int min, int max, bool) {
  if (bar != SB_HORZ && bar != SB_VERT) return;
  if (!FScrollBars[bar]) {
    // Creates the bar without showing it, so the range can be stored.
    ShowScrollBar(bar, true);
    ShowScrollBar(bar, false);
  }
  QScrollBar* sb = FScrollBars[bar];
  if (!sb) return;
  // The logical range is kept apart because Qt's maximum is the last first-visible position: min
  // 0, max 99, page 10 gives a Qt range of 0 to 90.
  sb->setProperty("vlMin", min);
  sb->setProperty("vlMax", max);
  int page = std::max(0, sb->pageStep());
  // A page of 0 counts as 1, so 0 to 99 stays 0 to 99.
  sb->setRange(min, std::max(min, max - std::max(page, 1) + 1));
}

void TWinControl::SetScrollPage(int bar, int page, bool) {
  if (bar != SB_HORZ && bar != SB_VERT) return;
  if (!FScrollBars[bar]) {
    ShowScrollBar(bar, true);
    ShowScrollBar(bar, false);
  }
  QScrollBar* sb = FScrollBars[bar];
  if (!sb) return;
  sb->setPageStep(std::max(0, page));
  int min = sb->property("vlMin").isValid() ? sb->property("vlMin").toInt() : sb->minimum();
  int max = sb->property("vlMax").isValid() ? sb->property("vlMax").toInt() : sb->maximum();
  // Recomputed from the stored logical range, so the order of SetScrollRange and SetScrollPage
  // calls does not matter.
  sb->setRange(min, std::max(min, max - std::max(page, 1) + 1));
}

void TWinControl::SetScrollPos(int bar, int pos, bool) {
  if (bar != SB_HORZ && bar != SB_VERT) return;
  if (!FScrollBars[bar]) {
    ShowScrollBar(bar, true);
    ShowScrollBar(bar, false);
  }
  if (QScrollBar* sb = FScrollBars[bar]) {
    // Blocks the bar's signals while the position is set from code.
    QSignalBlocker block(sb);
    sb->setValue(pos);
  }
}

int TWinControl::GetScrollPos(int bar) const {
  QScrollBar* sb = ScrollBarWidget(bar);
  return sb ? sb->value() : 0;
}

void TWinControl::GetScrollRange(int bar, int& min, int& max) const {
  QScrollBar* sb = ScrollBarWidget(bar);
  min = max = 0;
  if (!sb) return;
  // Returns the logical range given to SetScrollRange, not Qt's reduced one.
  min = sb->property("vlMin").isValid() ? sb->property("vlMin").toInt() : sb->minimum();
  max = sb->property("vlMax").isValid() ? sb->property("vlMax").toInt() : sb->maximum();
}

int TWinControl::GetScrollPage(int bar) const {
  QScrollBar* sb = ScrollBarWidget(bar);
  return sb ? sb->pageStep() : 0;
}

void TWinControl::EnableAlign() {
  // Nested enables count down; the last one realigns.
  if (FAlignLevel > 0 && --FAlignLevel == 0) AlignControls();
}

void TWinControl::AlignControls() {
  // Reentry guard: each child SetBounds below calls this again through the child.
  if (FAligning || FAlignLevel > 0) return;
  FAligning = true;
  // The rectangle shrinks as each group takes its side.
  TRect r = Rect(0, 0, ClientWidth(), ClientHeight());
  auto pick = [&](TAlign a) {
    std::vector<TControl*> v;
    for (TControl* c : FControls)
      if (c->FAlign == a && c->FVisible) v.push_back(c);
    // Sort keys place the control nearest its edge first: alBottom by descending bottom edge,
    // alRight by descending right edge; stable sorting keeps list order on ties.
    auto key = [a](TControl* c) {
      switch (a) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(v.begin(), v.end(), [&](TControl* x, TControl* y) { return key(x) < key(y); });
    return v;
  };
  // Top and bottom controls span the full width; left and right ones get what remains between
  // them: in 300×200 with a top of 20 and a bottom of 30, a left control gets height 150 at y 20.
  for (TControl* c : pick(alTop)) {
    c->SetBounds(r.Left, r.Top, r.Width(), c->FHeight);
    r.Top += c->FHeight;
  }
  for (TControl* c : pick(alBottom)) {
    c->SetBounds(r.Left, r.Bottom - c->FHeight, r.Width(), c->FHeight);
    r.Bottom -= c->FHeight;
  }
  for (TControl* c : pick(alLeft)) {
    c->SetBounds(r.Left, r.Top, c->FWidth, std::max(0, r.Height()));
    r.Left += c->FWidth;
  }
  for (TControl* c : pick(alRight)) {
    c->SetBounds(r.Right - c->FWidth, r.Top, c->FWidth, std::max(0, r.Height()));
    r.Right -= c->FWidth;
  }
  // Client-aligned controls all fill the remaining rectangle.
  for (TControl* c : pick(alClient)) c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  FAligning = false;
  if (auto* f = dynamic_cast<TForm*>(this)) {
    // An MDI area fills the same remaining rectangle.
    if (f->FMdiArea) f->FMdiArea->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  }
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}
void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::WMHScroll(int, int) {}
void TWinControl::WMVScroll(int, int) {}
void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::HandleEvent(QWidget* w, QEvent* e) {
  bool native = !dynamic_cast<TQtWidget*>(w);
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (!native) {
        // Only the client widget's keys count, for non-native widgets.
        if (w != ClientWidget()) return false;
        // Keys that a focused child left unhandled are not ours.
        QWidget* fw = QApplication::focusWidget();
        if (fw && fw != w && w->isAncestorOf(fw)) return false;
      }
      auto* k = static_cast<QKeyEvent*>(e);
      Word key = Word(VirtualKeyFromQt(k->key()));
      TShiftState shift = ShiftFromQt(k->modifiers(), Qt::NoButton);
      // Tab and Shift+Tab that no handler took move the focus on, as in any dialog.
      const bool tab = (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
                       !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      TForm* form = ParentForm();
      // The form sees keys first through the base handler, which only fires its OnKey events; a
      // handler that zeroes key stops the control from seeing it.
      bool preview = form && form != this && form->KeyPreview();
      if (e->type() == QEvent::KeyPress) {
        // Shortcuts run before any key handler.
        if (FormShortCut(this, key, shift)) return true;
        if (key) {
          if (preview) form->TWinControl::KeyDown(key, shift);
          if (key) KeyDown(key, shift);
          // A handler that sets key to 0 consumes it.
          if (!key) return true;
          if (key == VK_F1 && shift == 0 && FormHelpKey(this)) return true;
          // Unmodified Return or Escape go first to DialogKey, then to the form's dialog handling.
          if ((key == VK_RETURN || key == VK_ESCAPE) && shift == 0) {
            if (DialogKey(key, true)) return true;
            if (form && WindowDialogKey(form, key, this)) return true;
          }
        }
        QString t = k->text();
        // Only characters below 256 fit the char passed to KeyPress.
        if (!t.isEmpty() && t[0].unicode() < 256) {
          char ch = char(t[0].unicode());
          if (preview) form->TWinControl::KeyPress(ch);
          if (ch) KeyPress(ch);
          if (!ch) return true;
        }
        // Tab goes back to Qt, which moves the focus.
        if (tab) return false;
        // In a window that is not one of our forms (a file dialog's panel), Escape and Enter
        // that nothing here took go on to that window.
        if (!form && (key == VK_ESCAPE || key == VK_RETURN) && shift == 0) return false;
      } else if (key) {
        if (preview) form->TWinControl::KeyUp(key, shift);
        if (key) KeyUp(key, shift);
        if (!key) return true;
      }
      return !native;
    }
    // Focus on the client widget records this control as the form's active control.
    case QEvent::FocusIn:
      if (w == ClientWidget()) {
        if (TForm* f = ParentForm()) f->FActiveControl = this;
        DoEnter();
      }
      return false;
    case QEvent::FocusOut:
      if (w == ClientWidget()) DoExit();
      return false;
    case QEvent::Paint:
      // Draws the frame on the outer widget of a framed control.
      if (!native && w == FWidget && FClient && FFrameWidth > 0) {
        QPainter p(w);
        QRect r = w->rect();
        if (FFrameWidth == 1 && FRaisedFrame) {
          // Raised outer edge.
          p.setPen(QtColor(cl3DLight));
          p.drawLine(r.left(), r.top(), r.right(), r.top());
          p.drawLine(r.left(), r.top(), r.left(), r.bottom());
          p.setPen(QtColor(cl3DDkShadow));
          p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
          p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        } else if (FFrameWidth == 1) {
          p.setPen(QColor(0, 0, 0));
          p.drawRect(r.adjusted(0, 0, -1, -1));
        } else {
          // Sunken client edge (raised when asked).
          QColor dark = FRaisedFrame ? QColor(255, 255, 255) : QColor(128, 128, 128);
          QColor light = FRaisedFrame ? QColor(128, 128, 128) : QColor(255, 255, 255);
          p.setPen(dark);
          p.drawLine(r.left(), r.top(), r.right(), r.top());
          p.drawLine(r.left(), r.top(), r.left(), r.bottom());
          p.setPen(light);
          p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
          p.drawLine(r.right(), r.top(), r.right(), r.bottom());
          p.setPen(FRaisedFrame ? QColor(223, 223, 223) : QColor(64, 64, 64));
          p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
          p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
        }
        // Fills the corner square between two shown bars.
        if (FScrollShown[0] && FScrollShown[1]) {
          p.fillRect(FFrameWidth + ClientWidth(), FFrameWidth + ClientHeight(), kScrollBarSize, kScrollBarSize,
                     QtColor(clBtnFace));
        }
        return true;
      }
      // Plain controls fill their client area with their colour; surface controls and forms paint
      // from their surfaces instead.
      if (!native && w == ClientWidget() && !dynamic_cast<TCustomControl*>(this) && !dynamic_cast<TForm*>(this)) {
        QPainter p(w);
        p.fillRect(w->rect(), QtColor(FColor));
        return true;
      }
      return TControl::HandleEvent(w, e);
    case QEvent::Resize:
      // A top-level window resized by the user syncs the stored size and lays out its frame.
      if (!native && w == FWidget && FWidget->isWindow()) {
        QSize s = FWidget->size();
        if (s.width() != FWidth || s.height() != FHeight) {
          bool resized = true;
          FWidth = s.width();
          FHeight = s.height();
          LayoutFrame();
          if (resized) Resize();
        }
      }
      return false;
    default: return TControl::HandleEvent(w, e);
  }
}

// ---------------------------------------------------------------------------------------------
// TCustomControl and TGraphicControl: a persistent surface shown by the paint event

namespace {
void ShowSurface(QWidget* w, TBitmap& surface) {
  // The painter opens before the early return, so an empty surface still ends the paint event
  // normally.
  QPainter p(w);
  if (surface.Empty() || !surface.Bits()) return;
  // Wraps the bitmap's bits without copying; 24-bit rows are blue, green, red as Format_BGR888
  // expects. Other formats are shown as if 24-bit, since surfaces are made pf24bit.
  QImage img(surface.Bits(), surface.Width(), surface.Height(), int(surface.RowBytes()),
             surface.PixelFormat() == pf1bit ? QImage::Format_Mono : QImage::Format_BGR888);
  // The colour table is fixed black and white; the bitmap's palette is not used.
  if (surface.PixelFormat() == pf1bit) img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  p.drawImage(0, 0, img);
}
}  // namespace

bool ResizeSurface(TBitmap& Surface, int Width, int Height) {
  if (Width == Surface.Width() && Height == Surface.Height()) return false;
  // Every caller repaints the whole surface before it shows again, so the old pixels are
  // dropped, not copied: a document window sized to its picture on its way to the frame's
  // size would otherwise copy (and fault in) picture-sized surfaces.
  Surface.SetSize(0, 0);
  // Resizing from 0×0 leaves nothing to copy, so only zeroed memory is taken.
  Surface.SetSize(Width, Height);
  return true;
}

void RepaintSurface(TBitmap& Surface, bool& NeedPaint, bool& InPaint, const TColor* Back,
                    const std::function<void()>& Paint) {
  // Skipped unless flagged stale; an empty surface keeps its flag until it has pixels.
  if (!NeedPaint || Surface.Empty()) return;
  NeedPaint = false;
  InPaint = true;
  struct Reset {
    bool& f;
    ~Reset() { f = false; }
  } reset{InPaint};
  TCanvas* c = Surface.Canvas();
  c->ResetClipRegion();
  // A null background, as for csOpaque controls, leaves the old pixels for Paint to overwrite.
  if (Back) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(*Back);
    c->FillRect(Rect(0, 0, Surface.Width(), Surface.Height()));
  }
  Paint();
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  FSurface.SetPixelFormat(pf24bit);
  FControlStyle |= csAcceptsControls;
  CreateFramed(new TQtWidget(this, nullptr, false));
  // Canvas drawing outside Paint schedules a repaint of the client; inside Paint the paint event
  // shows it anyway.
  FSurface.Canvas()->OnChange = [this](TObject*) {
    if (!FInPaint && FClient) FClient->update();
  };
}

TCustomControl::~TCustomControl() = default;

TCanvas* TCustomControl::Canvas() { return FSurface.Canvas(); }

void TCustomControl::ClientResized() {
  // Called from LayoutFrame; a changed size marks the surface stale.
  if (ResizeSurface(FSurface, ClientWidth(), ClientHeight())) TCustomControl::Invalidate();
}

void TCustomControl::Invalidate() {
  // Only marks the surface stale; drawing happens in the next paint event.
  FNeedPaint = true;
  if (FClient) FClient->update();
}

void TCustomControl::PaintNow() {
  // csOpaque controls skip the background fill.
  RepaintSurface(FSurface, FNeedPaint, FInPaint, (FControlStyle & csOpaque) ? nullptr : &FColor, [this] { Paint(); });
}

void TCustomControl::Update() {
  // Paints synchronously, then schedules the widget to show the result.
  PaintNow();
  if (FClient) FClient->update();
}

void TCustomControl::SurfacePaint() { PaintNow(); }

void TCustomControl::Paint() {
  if (OnPaint) OnPaint(this);
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  FSurface.SetPixelFormat(pf24bit);
  // The only widget is also the client, so its events count as client events.
  SetWidget(new TQtWidget(this, nullptr, true));
  FSurface.Canvas()->OnChange = [this](TObject*) {
    if (!FInPaint && FWidget) FWidget->update();
  };
}

TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::Canvas() { return FSurface.Canvas(); }

void TGraphicControl::SizeChanged() {
  // Called from SetBounds when the size changes.
  if (ResizeSurface(FSurface, FWidth, FHeight)) TGraphicControl::Invalidate();
}

void TGraphicControl::Invalidate() {
  FNeedPaint = true;
  if (FWidget) FWidget->update();
}

void TGraphicControl::PaintNow() {
  // Graphic controls are drawn over their parent's colour.
  const TColor back = FParent ? FParent->Color() : FColor;
  RepaintSurface(FSurface, FNeedPaint, FInPaint, &back, [this] { Paint(); });
}

void TGraphicControl::Update() {
  PaintNow();
  if (FWidget) FWidget->update();
}

void TGraphicControl::SurfacePaint() { PaintNow(); }
void TGraphicControl::Paint() {}

// The paint event of any surface control.
static bool PaintSurfaceEvent(TControl* c, QWidget* w, TBitmap& surface) {
  // Repaints the surface if stale, then copies it to the widget.
  c->SurfacePaint();
  ShowSurface(w, surface);
  return true;
}

bool SurfaceEventHook(TControl* c, QWidget* w, QEvent* e) {
  // For custom controls and forms only the client widget shows the surface; graphic controls use
  // their only widget.
  if (e->type() != QEvent::Paint) return false;
  if (auto* cc = dynamic_cast<TCustomControl*>(c)) {
    if (w != cc->ClientWidget()) return false;
    return PaintSurfaceEvent(c, w, *cc->Surface());
  }
  if (auto* gc = dynamic_cast<TGraphicControl*>(c)) return PaintSurfaceEvent(c, w, *gc->Surface());
  if (auto* f = dynamic_cast<TForm*>(c)) {
    if (w != f->ClientWidget()) return false;
    return PaintSurfaceEvent(c, w, *f->Surface());
  }
  return false;
}
