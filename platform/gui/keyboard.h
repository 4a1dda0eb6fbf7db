// The keyboard model of every window, in one place: where the focus goes on a click, on
// showing and on enabling, and what Enter, Escape, Tab and the arrows do from there.
// Private to the platform layer; the controls and forms call it.
#pragma once
#include <QPointer>
#include <Qt>

#include "platform/core/types.h"

class QWidget;
class TControl;
class TWinControl;
using TShiftState = unsigned;

// A click: only a control that takes keys takes the focus. A tab stop does; a bare panel, bar,
// frame, group or form does not, so the focus stays where it was and the keys act as before.
// (A view that acts on keys takes the focus itself when pressed.)
Qt::FocusPolicy ClientFocusPolicy(bool tabStop);

// Showing a dialog: it opens as it did the first time. The focus of an earlier showing is
// forgotten before the form's own code runs (which may name a control); then, with none named,
// the first control Tab reaches takes it, and a field that has it has its text selected.
void ForgetFocus(QWidget* window);
void FocusFirstControl(QWidget* window, QWidget* client);

// Enabling: a control disabled while it held the focus (a button during its own click) gets it
// back when enabled again, unless the user moved the focus meanwhile.
struct TFocusKeeper {
  QPointer<QWidget> Held, Lent;
  void Disabling(QWidget* control);
  void Enabled();
};

// Enter and Escape that the focused control `asked` (or none) left: the window's default and
// Cancel buttons, wherever the focus is, the focused control's own children included.
bool WindowDialogKey(TWinControl* window, Word key, const TControl* asked);

// Radio buttons of one parent are one choice group: one Tab stop, on the chosen item or on the
// first while none is chosen; the arrows choose the next or previous item and keep the focus
// in the group. With Ctrl, Shift or Alt an arrow is taken and does nothing: it neither chooses
// nor moves the focus out of the group.
void FixRadioTabStops(TWinControl* parent);
bool StepRadioGroup(TWinControl* from, Word key, TShiftState shift);

// The look and the keys shared by every widget of the program: the focus drawn on every kind of
// control from a window's opening, and Enter pressing a focused tool button (a file dialog's
// own small buttons) instead of the dialog's default one.
void UseKeyboardStyle();
