// Radio groups: an item chosen from code or by the arrows scrolls into sight, the wheel scrolls
// without taking the focus away; a new font lays the items out anew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/QSpontaneKeyEvent>
#include <QtTest/QTest>
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/stdctrls.h"
#include "support/pump.h"

namespace {

// Shown whole in the group: visible, under the caption and inside.
void ExpectOnShow(TRadioGroup* g, int i) {
  TRadioButton* b = g->Buttons(i);
  ASSERT_TRUE(b->Visible()) << g->Items()->Strings(i);
  const TRect r = b->BoundsRect();
  EXPECT_GE(r.Top, QFontMetrics(g->Font()->QtFont()).height() / 2);
  EXPECT_LE(r.Bottom, g->ClientHeight());
}

TEST(RadioGroupLayout, AnItemChosenFromCodeScrollsIntoSight) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 300, 300);
  auto* g = new TRadioGroup(form);
  g->SetParent(form);
  g->SetBounds(10, 10, 200, 120);
  for (int i = 1; i <= 40; ++i) g->Items()->Add("Album " + std::to_string(i));
  form->Show();
  ASSERT_TRUE(g->ScrollBar()->isVisible());
  g->SetItemIndex(39);
  ExpectOnShow(g, 39);
  g->SetItemIndex(0);
  ExpectOnShow(g, 0);
  // Tab stops once in the group, on the chosen item; the arrows choose the next and the one before.
  int clicks = 0;
  g->OnClick = [&](TObject*) { ++clicks; };
  auto tabStop = [&](int i) { return bool(g->Buttons(i)->Widget()->focusPolicy() & Qt::TabFocus); };
  EXPECT_TRUE(tabStop(0));
  EXPECT_FALSE(tabStop(1));
  QTest::keyClick(g->Buttons(0)->Widget(), Qt::Key_Down);
  EXPECT_EQ(g->ItemIndex(), 1);
  EXPECT_TRUE(tabStop(1));
  EXPECT_FALSE(tabStop(0));
  QTest::keyClick(g->Buttons(1)->Widget(), Qt::Key_Up);
  QTest::keyClick(g->Buttons(0)->Widget(), Qt::Key_Up);
  EXPECT_EQ(g->ItemIndex(), 39);
  ExpectOnShow(g, 39);
  // Right and Left do as Down and Up, round the ends too.
  QTest::keyClick(g->Buttons(39)->Widget(), Qt::Key_Right);
  EXPECT_EQ(g->ItemIndex(), 0);
  ExpectOnShow(g, 0);
  QTest::keyClick(g->Buttons(0)->Widget(), Qt::Key_Left);
  EXPECT_EQ(g->ItemIndex(), 39);
  ExpectOnShow(g, 39);
  EXPECT_EQ(clicks, 5);

  // The wheel moves the view, not the focus: the chosen item scrolled out of sight keeps it and
  // stays the group's Tab stop; Shift+Tab comes back to it in sight, the arrows choose in sight.
  auto* view = new TButton(form);
  view->SetParent(form);
  view->SetBounds(10, 140, 90, 25);
  QWidget* window = form->Widget();
  window->activateWindow();
  ASSERT_TRUE(vltest::WaitFor([&] { return QApplication::activeWindow() == window; }));
  g->Buttons(39)->SetFocus();
  // As the window system gives it: to the window, which hands it to the widget under the pointer.
  auto wheel = [&](int notches) {
    const QPoint at = g->Widget()->mapTo(window, QPoint(g->Width() / 2, g->Height() / 2));
    QWheelEvent e(at, window->mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(window->windowHandle(), &e);
  };
  auto onShow = [&](int i) {
    QWidget* b = g->Buttons(i)->Widget();
    return b->isVisible() && b->geometry().intersects(b->parentWidget()->rect());
  };
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), k, mods);
  };
  for (int i = 0; i < 4 && onShow(39); ++i) wheel(1);
  ASSERT_FALSE(onShow(39));
  EXPECT_EQ(QApplication::focusWidget(), g->Buttons(39)->Widget());
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), view->Widget());
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), g->Buttons(39)->Widget());
  ExpectOnShow(g, 39);
  for (int i = 0; i < 4 && onShow(39); ++i) wheel(1);
  key(Qt::Key_Up);
  EXPECT_EQ(g->ItemIndex(), 38);
  EXPECT_EQ(QApplication::focusWidget(), g->Buttons(38)->Widget());
  ExpectOnShow(g, 38);
  EXPECT_FALSE(g->Buttons(39)->Visible());
  form->Free();
}

TEST(RadioGroupLayout, ALargerFontLaysTheItemsOutForIt) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 500, 400);
  auto* g = new TRadioGroup(form);
  g->SetParent(form);
  g->SetBounds(10, 10, 440, 300);
  g->Items()->Assign({"None", "Triangle", "Lanczos3"});
  form->Show();
  g->Font()->SetSize(26);
  for (int i = 0; i < 3; ++i) {
    TRadioButton* b = g->Buttons(i);
    SCOPED_TRACE(g->Items()->Strings(i));
    EXPECT_GE(b->Height(), QFontMetrics(b->Font()->QtFont()).height());
    EXPECT_GE(b->Width(), b->Widget()->sizeHint().width());
    ExpectOnShow(g, i);
  }
  form->Free();
}

}  // namespace
