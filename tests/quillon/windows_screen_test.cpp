// Windows and views of the editor on a real (virtual) X screen with a window manager, at
// 1280 x 1024 and 800 x 600: document windows stay inside the workspace however they are made
// or grow, the rotate preview can't be shrunk over its buttons, the histogram shows every
// level, and a clicked text shows all of itself. Grabs go beside <out>.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "quillon/mainform.h"
#include "quillon/program.h"
#include "vistrel/io/vistrelio.h"
#include "support/apart.h"
#include "support/pump.h"
#include "support/xinput.h"
#include "support/xvfb.h"

using namespace quillon;

namespace {

constexpr const char* kEnv = "QUILLON_WIN_SHOT";

std::string ShotName(const std::string& step) {
  const std::string out = std::getenv(kEnv);
  return out.substr(0, out.size() - 4) + "-" + std::getenv("VL_SCREEN") + "-" + step + ".png";
}

// The screen, or the part of it `where` gives then, once w is on the screen as it draws itself.
QImage GrabScreen(const std::string& step, QWidget* w, const std::function<QRect()>& where = {}) {
  EXPECT_TRUE(vltest::WaitOnScreen(w)) << step;
  const QRect r = where ? where() : QGuiApplication::primaryScreen()->geometry();
  const QPixmap shot = vltest::GrabWhole(r);
  EXPECT_TRUE(shot.save(QString::fromStdString(ShotName(step)), "PNG")) << step;
  return shot.toImage();
}

QRect OnScreen(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

QMdiSubWindow* Sub(TForm* f) { return qobject_cast<QMdiSubWindow*>(f->Widget()->parentWidget()); }

// A picture of the given size filled with one colour, saved under the build folder.
std::string Picture(const std::string& name, int w, int h, TColor fill) {
  const std::string file = std::string(VL_BUILD_DIR) + "/quillon-win-" + name + ".bmp";
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  b.Canvas()->Brush()->SetColor(fill);
  b.Canvas()->FillRect(Rect(0, 0, w, h));
  TVistrelIO io(nullptr);
  io.SetAttachedBitmap(&b);
  io.SaveToFile(file);
  EXPECT_FALSE(io.Aborting()) << file;
  return file;
}

struct ScreenEditor {
  TMainForm* main;
  explicit ScreenEditor(TModalAnswer answer) {
    SetModalAnswer(std::move(answer));
    main = StartQuillon();
    main->Show();
    main->Widget()->window()->activateWindow();
    EXPECT_TRUE(vltest::WaitOnScreen(main->Widget()));
  }
  ~ScreenEditor() {
    StopQuillon(main);
    SetModalAnswer(nullptr);
    QCoreApplication::processEvents();
  }
};

#define ON_SCREEN_ONLY() \
  if (!std::getenv(kEnv) || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs on the virtual screen only"

// Every document window, title bar and borders included, inside the workspace.
void ExpectInsideWorkspace(TMainForm* main, const std::string& step) {
  EXPECT_TRUE(vltest::WaitOnScreen(main->Widget())) << step;
  const QRect room(QPoint(0, 0), main->MdiArea()->viewport()->size());
  for (int i = 0; i < main->MDIChildCount(); ++i) {
    QMdiSubWindow* s = Sub(main->MDIChildren(i));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(room.contains(s->geometry()))
        << step << ": " << main->MDIChildren(i)->Caption() << " at " << s->x() << "," << s->y() << " " << s->width()
        << "x" << s->height() << " in " << room.width() << "x" << room.height();
  }
}

TEST(XvfbScreen, WindowsStayInsideTheWorkspace) {
  ON_SCREEN_ONLY();
  const std::string tall = Picture("400x512", 400, 512, TColor(0xC08040));
  const std::string wide = Picture("1600x200", 1600, 200, TColor(0x40A0C0));
  std::string next, width = "2000", height = "1600", angle;
  // A number typed into the field that has the keyboard as the dialog comes up: its text
  // selected, the typing replaces it.
  auto type = [](TForm* f, const std::string& text) {
    EXPECT_TRUE(vltest::WaitOnScreen(f->Widget()));
    auto* edit = qobject_cast<QLineEdit*>(f->Widget()->focusWidget());
    ASSERT_NE(edit, nullptr) << f->Caption();
    EXPECT_EQ(edit->selectedText(), edit->text()) << f->Caption();
    QTest::keyClicks(edit, QString::fromStdString(text));
    EXPECT_EQ(edit->text().toStdString(), text) << f->Caption();
  };
  ScreenEditor ed([&](TModalRequest& r) {
    if (r.Kind == mkOpenFile) {
      r.Value = next;
      return int(mrOk);
    }
    if (auto* f = dynamic_cast<TfResize*>(r.Form)) {
      f->CheckBox1->SetChecked(false);
      type(f, width);
      f->Edit2->SetText(height);
      return int(mrOk);
    }
    if (auto* f = dynamic_cast<TfRotate*>(r.Form)) {
      type(f, angle);
      return int(mrOk);
    }
    return int(mrCancel);
  });
  TMainForm* main = ed.main;
  auto open = [&](const std::string& file) {
    next = file;
    main->FileOpenItemClick(nullptr);
    return main->ActiveChild();
  };
  TMDIChild* first = open(tall);
  ASSERT_NE(first, nullptr);
  GrabScreen("open-tall", main->Widget());
  ExpectInsideWorkspace(main, "open 400 x 512");
  ASSERT_NE(open(wide), nullptr);
  GrabScreen("open-wide", main->Widget());
  ExpectInsideWorkspace(main, "open 1600 x 200");
  main->FileNewItemClick(nullptr);
  ExpectInsideWorkspace(main, "new");

  // Borders past the workspace, then Undo: the window ends as large as its picture again.
  first->BringToFront();
  main->Resize1Click(nullptr);
  ASSERT_EQ(first->VistrelVect1->Bitmap()->Width(), 2000);
  GrabScreen("borders", main->Widget());
  ExpectInsideWorkspace(main, "resize borders");
  main->Undo1Click(nullptr);
  ASSERT_EQ(first->VistrelVect1->Bitmap()->Width(), 400);
  GrabScreen("borders-undone", main->Widget());
  ExpectInsideWorkspace(main, "undo");
  // (The ideal size keeps one spare pixel.)
  EXPECT_LE(first->VistrelVect1->ClientWidth(), 400 + 1);
  EXPECT_LE(first->VistrelVect1->ClientHeight(), 512 + 1);

  // Resize Image and Rotate by every path: the window ends as large as its picture again.
  auto fits = [&](const std::string& step) {
    ExpectInsideWorkspace(main, step);
    EXPECT_EQ(first->ClientWidth(), first->VistrelVect1->IdealWidth()) << step;
    EXPECT_EQ(first->ClientHeight(), first->VistrelVect1->IdealHeight()) << step;
  };
  width = "300";
  height = "200";
  main->Resample1Click(nullptr);
  ASSERT_EQ(first->VistrelVect1->Bitmap()->Width(), 300);
  GrabScreen("resized-smaller", main->Widget());
  fits("resize image");
  for (const char* turn : {"90", "180", "270", "30"}) {
    angle = turn;
    main->Rotate1Click(nullptr);
    fits(std::string("rotate ") + turn);
  }
  EXPECT_GT(first->VistrelVect1->Bitmap()->Width(), 300);
  GrabScreen("rotated", main->Widget());
}

TEST(XvfbScreen, WindowsRotateDialogAtItsLeastSize) {
  ON_SCREEN_ONLY();
  bool shown = false;
  vltest::TXInput x;
  ASSERT_TRUE(x.Available());
  const char* typed = nullptr;  // then the angle typed with real keys, and OK clicked or Enter
  bool click = false;
  ScreenEditor ed([&](TModalRequest& r) {
    if (r.Kind == mkOpenFile) {
      r.Value = std::string(VL_TESTDATA) + "/quillon/quad.png";
      return int(mrOk);
    }
    auto* f = dynamic_cast<TfRotate*>(r.Form);
    if (f && typed) {
      EXPECT_TRUE(vltest::WaitOnScreen(f->Widget()));
      QWidget* window = f->Widget()->window();
      EXPECT_TRUE(vltest::WaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
      const QWidget* focus = window->focusWidget();
      for (const char* c = typed; *c; ++c) x.Key(static_cast<unsigned char>(*c));
      const QPoint ok = f->Button1->Widget()->mapToGlobal(f->Button1->Widget()->rect().center());
      if (click) x.Click(ok.x(), ok.y());
      else x.Key(vltest::TXInput::kReturn);
      EXPECT_TRUE(vltest::WaitFor([f] { return f->ModalResult() != mrNone; }));
      EXPECT_EQ(f->Edit1->Text(), typed) << "focus was on " << (focus ? focus->metaObject()->className() : "nothing");
      return int(mrNone);
    }
    if (f) {
      shown = true;
      // Dragged as small as the window lets it be.
      f->Widget()->window()->resize(1, 1);
      EXPECT_TRUE(vltest::WaitOnScreen(f->Widget()));
      vltest::ExpectControlsApart(f, "rotate at its least size");
      GrabScreen("rotate-least", f->Widget(), [f] { return f->Widget()->window()->frameGeometry(); });
    }
    return int(mrCancel);
  });
  ed.main->FileOpenItemClick(nullptr);
  ASSERT_NE(ed.main->ActiveChild(), nullptr);
  ed.main->Rotate1Click(nullptr);
  EXPECT_TRUE(shown);

  // Used once with a click on OK, then again with the keyboard alone: opened again, it takes
  // the typed angle and Enter turns the picture by it.
  TBitmap* b = ed.main->ActiveChild()->VistrelVect1->Bitmap();
  typed = "30", click = true;
  ed.main->Rotate1Click(nullptr);
  ASSERT_NE(b->Width(), 40) << "the first turn, with a click on OK, did not happen";
  TBitmap turned;
  turned.Assign(b);
  TVistrelProc proc(nullptr);
  proc.SetAttachedBitmap(&turned);
  proc.Rotate(360 - 45, false);
  typed = "45", click = false;
  ed.main->Rotate1Click(nullptr);
  EXPECT_EQ(b->Width(), turned.Width());
  EXPECT_EQ(b->Height(), turned.Height());
}

TEST(XvfbScreen, WindowsHistogramShowsTheTopLevel) {
  ON_SCREEN_ONLY();
  int tallest = 0;
  ScreenEditor ed([&](TModalRequest& r) {
    if (r.Kind == mkOpenFile) {
      r.Value = Picture("red", 64, 48, clRed);
      return int(mrOk);
    }
    if (auto* h = dynamic_cast<TfHistogram*>(r.Form)) {
      h->ComboBox1->SetItemIndex(1);
      h->ComboBox1Change(h);
      QWidget* box = h->HistogramBox1->ClientWidget();
      const QImage img = GrabScreen("histogram-red", box, [box] { return OnScreen(box); });
      // The tallest run of red in any column: the bar of level 255.
      for (int x = 0; x < img.width(); ++x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y) n += img.pixel(x, y) == qRgb(255, 0, 0);
        tallest = std::max(tallest, n);
      }
    }
    return int(mrCancel);
  });
  ed.main->FileOpenItemClick(nullptr);
  ASSERT_NE(ed.main->ActiveChild(), nullptr);
  ed.main->Histogram1Click(nullptr);
  EXPECT_GT(tallest, 20);
}

// The columns that hold dark pixels, as [first, last].
std::pair<int, int> InkColumns(const QImage& img) {
  int first = -1, last = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST(XvfbScreen, WindowsClickedTextShowsAllOfIt) {
  ON_SCREEN_ONLY();
  ScreenEditor ed([](TModalRequest&) { return int(mrCancel); });
  TMainForm* main = ed.main;
  main->FileNewItemClick(nullptr);
  TMDIChild* c = main->ActiveChild();
  ASSERT_NE(c, nullptr);
  TVistrelVect* v = c->VistrelVect1;
  QWidget* w = v->ClientWidget();
  main->SpeedButtonWrite->Click();
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const QPointF p(40, 40);
    QMouseEvent e(t, p, w->mapToGlobal(p), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  TEdit* edit = v->TextEditor();
  ASSERT_NE(edit, nullptr);
  const QString text = "Hello Quillon";
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(edit->LineEdit(), &press);
  }
  const int advance = QFontMetrics(edit->LineEdit()->font()).horizontalAdvance(text);
  // While typing, the whole text shows in the editor from its start.
  QRect at;
  auto [first, last] =
      InkColumns(GrabScreen("text-typing", edit->LineEdit(), [&] { return at = OnScreen(edit->LineEdit()); }));
  EXPECT_LE(first, 4) << "the start scrolled away";
  EXPECT_GE(last - first + 1, advance - 4) << "typed text cut";
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(edit->LineEdit(), &enter);
  v->UnSelAllObjects();
  v->Update();
  // Drawn, all of it shows: the ink is as wide as the text.
  std::tie(first, last) =
      InkColumns(GrabScreen("text-drawn", w, [&] { return at.adjusted(-10, -10, advance + 40, 10); }));
  EXPECT_GE(last - first + 1, advance - 4) << "drawn text cut";
}

// Drawing not yet pasted is asked for on every way out, Cancel keeping it; an Open dismissed
// leaves the tool and the panel's Undo as they were.
TEST(XvfbScreen, WindowsAskForDrawnWorkOnEveryWayOut) {
  ON_SCREEN_ONLY();
  vltest::TXInput x;
  ASSERT_TRUE(x.Available());
  const std::string file = Picture("drawn", 1600, 1200, clRed);
  std::vector<std::string> questions;
  int opens = 0, reply = mrCancel;
  ScreenEditor ed([&](TModalRequest& r) {
    if (r.Kind == mkOpenFile && opens++ == 0) {
      r.Value = file;
      return int(mrOk);
    }
    if (r.Kind == mkMessage) questions.push_back(r.Text);
    return r.Kind == mkMessage ? reply : int(mrCancel);
  });
  TMainForm* main = ed.main;
  auto centre = [](QWidget* w) { return w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)); };
  auto click = [&](TControl* c) {
    const QPoint at = centre(c->Widget());
    x.Click(at.x(), at.y());
  };
  x.Key('o', vltest::TXInput::kControl);
  ASSERT_TRUE(vltest::WaitFor([&] { return main->ActiveChild() != nullptr; }));
  TMDIChild* c = main->ActiveChild();
  TVistrelVect* v = c->VistrelVect1;
  ASSERT_TRUE(vltest::WaitOnScreen(v->ClientWidget()));
  const QPoint at = v->ClientWidget()->mapToGlobal(QPoint(10, 10));
  auto draw = [&](int dx, size_t count) {
    x.Drag(at + QPoint(dx, 0), at + QPoint(dx + 60, 40));
    return vltest::WaitFor([&] { return size_t(v->ObjectsCount()) == count; });
  };
  // A box drawn and pasted, another drawn: larger than its window, the picture would take the
  // scroll tool from a completed Open.
  click(main->SpeedButtonRect);
  ASSERT_TRUE(vltest::WaitFor([&] { return main->SpeedButtonRect->Down(); }));
  ASSERT_TRUE(draw(0, 1));
  click(main->Paste);
  ASSERT_TRUE(vltest::WaitFor([&] { return v->ObjectsCount() == 0 && main->ObjectUndo->Enabled(); }));
  ASSERT_TRUE(draw(100, 1));
  x.Key('o', vltest::TXInput::kControl);
  ASSERT_TRUE(vltest::WaitFor([&] { return opens == 2; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(main->SpeedButtonRect->Down());
  EXPECT_FALSE(main->SpeedButton6->Down());
  EXPECT_TRUE(main->ObjectUndo->Enabled());

  // The document's close box, File > Exit, Alt+F4 and the frame's close box each ask once;
  // Cancel keeps the document and its box.
  const QPoint box = Sub(c)->mapToGlobal(vltest::CloseBoxOf(Sub(c)));
  auto fileMenu = [&](char item) {
    x.Key('f', vltest::TXInput::kAlt);
    if (vltest::WaitFor([] { return QApplication::activePopupWidget() != nullptr; })) x.Key(item);
  };
  const std::vector<std::function<void()>> waysOut = {[&] { x.Click(box.x(), box.y()); }, [&] { fileMenu('x'); },
                                                      [&] { x.Key(vltest::TXInput::kF4, vltest::TXInput::kAlt); },
                                                      [&] { x.CloseWindow(main->Widget()->winId()); }};
  const std::string question = "Save Changes to " + file + "?";
  for (size_t i = 0; i < waysOut.size(); ++i) {
    waysOut[i]();
    ASSERT_TRUE(vltest::WaitFor([&] { return questions.size() == i + 1; })) << "way out " << i;
    QCoreApplication::processEvents();
    EXPECT_EQ(questions.back(), question);
    EXPECT_EQ(main->MDIChildCount(), 1);
    EXPECT_EQ(v->ObjectsCount(), 1);
    EXPECT_TRUE(main->Widget()->isVisible());
  }
  // No to File > Close lets it go.
  reply = mrNo;
  fileMenu('c');
  EXPECT_TRUE(vltest::WaitFor([&] { return main->MDIChildCount() == 0; }));
  EXPECT_EQ(questions.size(), waysOut.size() + 1);
}

TEST(WindowScreens, OnBothScreenSizes) {
  for (const char* size : {"1280x1024", "800x600"}) {
    const std::string out = std::string(VL_BUILD_DIR) + "/quillon-win.png";
    VLTEST_RUN_ON_SCREEN(kEnv, out, size, "XvfbScreen.Windows*");
    // The window commands and the dialogs, at this size too.
    const std::string shots = std::string(VL_BUILD_DIR) + "/quillon-win-" + size + ".png";
    VLTEST_RUN_ON_SCREEN("QUILLON_SHOT", shots, size, "XvfbScreen.WindowCommands:XvfbScreen.EditorDialogs");
  }
}

}  // namespace
