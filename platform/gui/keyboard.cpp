// The keyboard model of every window (see keyboard.h).
#include "platform/gui/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QWidget>

#include "platform/gui/controls.h"
#include "platform/gui/stdctrls.h"

// ---------------------------------------------------------------------------------------------
// Where the focus goes

Qt::FocusPolicy ClientFocusPolicy(bool tabStop) { return tabStop ? Qt::StrongFocus : Qt::NoFocus; }

// Clears the focus only when the window's focus widget lies inside that window, and leaves it
// untouched when the window has no focus widget.
void ForgetFocus(QWidget* window) {
  QWidget* had = window->focusWidget();
  if (had && window->isAncestorOf(had)) had->clearFocus();
}

// Keeps the current focus unless there is none, it is the client, or it lies outside the window.
// Otherwise it walks the focus chain from the window until the chain comes back to it, and focuses
// the first descendant that takes Tab focus and is enabled and visible within the window. If no
// control qualifies, nothing gets focus.
void FocusFirstControl(QWidget* window, QWidget* client) {
  QWidget* focus = window->focusWidget();
  if (!focus || focus == client || !window->isAncestorOf(focus)) {
    focus = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
      if (window->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window)) {
        w->setFocus(Qt::TabFocusReason);
        focus = w;
        break;
      }
  }
  // A line edit that ends up focused, whether kept or newly chosen, gets all its text selected.
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
}

// The focus is checked before disabling because disabling a control that holds the focus makes Qt
// move it elsewhere. Lent records where it went so Enabled can tell whether anything has moved it
// since.
void TFocusKeeper::Disabling(QWidget* control) {
  QWidget* window = control->window();
  QWidget* had = window->focusWidget();
  const bool held = had && (had == control || control->isAncestorOf(had));
  control->setEnabled(false);
  Held = held ? had : nullptr;
  Lent = held ? window->focusWidget() : nullptr;
}

void TFocusKeeper::Enabled() {
  // Gives the focus back only when the held widget is enabled again and the focus still sits where
  // disabling left it. If the focus has moved since, it stays put.
  if (Held && Held->isEnabled() && Held->window()->focusWidget() == Lent.data()) Held->setFocus(Qt::OtherFocusReason);
  Held = Lent = nullptr;
}

// ---------------------------------------------------------------------------------------------
// What the keys do

bool WindowDialogKey(TWinControl* window, Word key, const TControl* asked) {
  // Searches depth first in child order, skipping invisible or disabled controls. The asked
  // control is not offered the key itself, but its own children are still searched. The first
  // control that handles the key ends the search.
  for (int i = 0; i < window->ControlCount(); ++i) {
    TControl* c = window->Controls(i);
    if (!c->Visible() || !c->Enabled()) continue;
    if (c != asked && c->DialogKey(key, false)) return true;
    if (auto* cw = dynamic_cast<TWinControl*>(c); cw && WindowDialogKey(cw, key, asked)) return true;
  }
  return false;
}

namespace {
// Only direct children of the parent count, kept in their control order.
std::vector<TRadioButton*> RadioItems(TWinControl* parent) {
  std::vector<TRadioButton*> items;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* r = dynamic_cast<TRadioButton*>(parent->Controls(i))) items.push_back(r);
  return items;
}
}  // namespace

// Exactly one radio button per parent stays a Tab stop: the last checked one, or the first when
// none is checked. The others keep click focus, so Tab crosses the group in one step while a click
// still focuses them.
void FixRadioTabStops(TWinControl* parent) {
  const std::vector<TRadioButton*> items = RadioItems(parent);
  TRadioButton* stop = items.empty() ? nullptr : items.front();
  for (TRadioButton* r : items)
    if (r->Checked()) stop = r;
  for (TRadioButton* r : items)
    if (QWidget* w = r->Widget()) w->setFocusPolicy(r == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool StepRadioGroup(TWinControl* from, Word key, TShiftState shift) {
  const int delta = key == VK_DOWN || key == VK_RIGHT ? 1 : key == VK_UP || key == VK_LEFT ? -1 : 0;
  if (!delta || !from->Parent()) return false;
  // An arrow with Shift, Ctrl or Alt is consumed but moves nothing.
  if (shift & (ssShift | ssCtrl | ssAlt)) return true;
  std::vector<TRadioButton*> items;
  for (TRadioButton* r : RadioItems(from->Parent()))
    if (r == from || (r->Visible() && r->Enabled())) items.push_back(r);
  const auto at = std::find(items.begin(), items.end(), from);
  if (at == items.end()) return false;
  const int n = int(items.size());
  // Wraps both ways. With three buttons and the first focused, Up gives ((0 - 1) % 3 + 3) % 3 = 2,
  // the last. With a single button it lands back on itself.
  TRadioButton* to = items[size_t(((at - items.begin() + delta) % n + n) % n)];
  to->SetFocus();
  to->SetChecked(true);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The look and keys shared by every widget

namespace {
// Styles draw the focus of most controls only once a key has moved it, and a focused default
// button like an unfocused one. Here the focus shows from a window's opening, on every kind of
// control, and a dotted frame inside a push button shows it on every button alike.
class TKeyboardStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    ShowingFocus(o, e == PE_FrameFocusRect, [&] { QProxyStyle::drawPrimitive(e, o, p, w); });
  }
  void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    ShowingFocus(o, false, [&] { QProxyStyle::drawControl(e, o, p, w); });
    // After the normal drawing, a focused push button gets a one-pixel dotted frame inset within
    // its focus rectangle, in the button-text colour.
    if (e != CE_PushButton || !(o->state & State_HasFocus)) return;
    p->save();
    p->setPen(QPen(o->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(subElementRect(SE_PushButtonFocusRect, o, w).adjusted(1, 1, -2, -2));
    p->restore();
  }
  void drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p,
                          const QWidget* w) const override {
    ShowingFocus(o, false, [&] { QProxyStyle::drawComplexControl(c, o, p, w); });
  }

 private:
  // The option is the caller's own, made for this one drawing; it is put back as it was.
  template <class Draw>
  static void ShowingFocus(const QStyleOption* o, bool focusFrame, Draw draw) {
    // The option is left alone when it is missing or already flagged, or when the drawing is
    // neither a focus frame nor of a focused control.
    if (!o || (o->state & State_KeyboardFocusChange) || !(focusFrame || (o->state & State_HasFocus))) {
      draw();
      return;
    }
    auto* shown = const_cast<QStyleOption*>(o);
    shown->state |= State_KeyboardFocusChange;
    draw();
    // Clearing the flag restores the option exactly, since the check above guarantees the flag was
    // unset before.
    shown->state &= ~State_KeyboardFocusChange;
  }
};

// Enter on a focused tool button presses it, as on any other button.
class TButtonKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Only plain Return or keypad Enter qualify. Any other modifier passes the key on.
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || (k->modifiers() & ~Qt::KeypadModifier)) return false;
    auto* b = qobject_cast<QToolButton*>(o);
    if (!b || !b->hasFocus() || !b->isEnabled()) return false;
    // Auto-repeat never clicks again. The release is consumed too, so the button never sees a lone
    // key release.
    if (e->type() == QEvent::KeyPress && !k->isAutoRepeat()) b->click();
    return true;
  }
};
}  // namespace

void UseKeyboardStyle() {
  static bool done = false;
  // Without a QApplication, the call returns before setting done, so a later call made once the
  // application exists still installs the style.
  if (done || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  done = true;
  QApplication::setStyle(new TKeyboardStyle);
  qApp->installEventFilter(new TButtonKeys(qApp));
}
