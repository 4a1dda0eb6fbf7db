// The editor's dialogs and the ruler on a real (virtual) X screen, saved as pictures beside
// the editor's screenshot (<out>-<name>.png) for a person to look at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "quillon/mainform.h"
#include "quillon/program.h"
#include "vistrel/view/rulerbox.h"
#include "support/apart.h"
#include "support/editor.h"
#include "support/pump.h"

using namespace quillon;

namespace {

using vltest::WaitOnScreen;

// Drops the last four characters of QUILLON_SHOT, its ".png", and adds the name: "/tmp/ed.png"
// with "rotate" gives "/tmp/ed-rotate.png". The variable must be set, as EditorDialogs checks
// before any grab.
std::string ShotName(const char* name) {
  std::string out = std::getenv("QUILLON_SHOT");
  return out.substr(0, out.size() - 4) + "-" + name + ".png";
}

// The window of a form as it shows on the screen.
void GrabForm(TForm* f, const char* name) {
  ASSERT_TRUE(WaitOnScreen(f->Widget())) << name;
  QWidget* w = f->Widget()->window();
  // The frame geometry takes in the window manager's frame, so the picture shows the title bar as
  // well as the client.
  const QRect r = w->frameGeometry();
  QPixmap shot = vltest::GrabWhole(r);
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromStdString(ShotName(name)), "PNG"));
  // Something is drawn: the picture has more than one colour.
  QImage img = shot.toImage();
  // Every third pixel in each direction is compared with the top-left one, stopping at the first
  // that differs; a blank or single-colour grab fails.
  bool varied = false;
  for (int y = 0; y < img.height() && !varied; y += 3)
    for (int x = 0; x < img.width() && !varied; x += 3) varied = img.pixel(x, y) != img.pixel(0, 0);
  EXPECT_TRUE(varied) << name;
}

TEST(XvfbScreen, EditorDialogs) {
  const char* out = std::getenv("QUILLON_SHOT");
  // Needs both the output name and the X platform; anywhere else the whole test is skipped.
  if (!out || QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "runs on the virtual screen only";
  vltest::TScriptedAnswers answers;
  // Queues the answer to the next file dialog: the named file under the test data, accepted with
  // OK.
  auto open = [&](const char* name) {
    answers.push_back([name](TModalRequest& r) {
      r.Value = std::string(VL_TESTDATA) + "/quillon/" + name;
      return int(mrOk);
    });
  };
  // Queues the answer to the next modal dialog: fill it, grab it, check its layout, then close it
  // with result, Cancel by default. Answers are used in the order queued, so each is pushed before
  // the command that shows its dialog.
  auto shoot = [&](const char* name, std::function<void(TForm*)> fill = nullptr, int result = mrCancel) {
    answers.push_back([=](TModalRequest& r) {
      if (fill) fill(r.Form);
      GrabForm(r.Form, name);
      // What the user sees: every control inside the dialog, none over another.
      vltest::ExpectControlsApart(r.Form, name);
      return result;
    });
  };
  TMainForm* main = StartQuillon();
  main->Show();
  ASSERT_TRUE(WaitOnScreen(main->Widget()));
  main->FileNewItemClick(nullptr);
  open("quad.png");
  main->FileOpenItemClick(nullptr);
  ASSERT_NE(main->ActiveChild(), nullptr);

  shoot("rotate", [](TForm* f) { static_cast<TfRotate*>(f)->Button5->Click(); });
  main->Rotate1Click(nullptr);
  // The same dialog grabbed again at 640 x 420, with a 30 degree angle previewed through
  // Button3Click.
  shoot("rotate-wide", [](TForm* f) {
    f->SetClientWidth(640);
    f->SetClientHeight(420);
    static_cast<TfRotate*>(f)->Edit1->SetText("30");
    static_cast<TfRotate*>(f)->CheckBox1->SetChecked(true);
    static_cast<TfRotate*>(f)->Button3Click(f);
  });
  main->Rotate1Click(nullptr);
  shoot("resize");
  main->Resample1Click(nullptr);
  shoot("resize-border");
  main->Resize1Click(nullptr);
  shoot("merge", [](TForm* f) {
    auto* m = static_cast<TfMergeDialog*>(f);
    m->TrackBar1->Slider()->setValue(25);
    m->ListBox1->SetItemIndex(0);
  });
  main->Merge1Click(nullptr);
  shoot("histogram");
  main->Histogram1Click(nullptr);
  shoot("histogram-red-lines", [](TForm* f) {
    auto* h = static_cast<TfHistogram*>(f);
    h->ComboBox1->SetItemIndex(1);
    h->ComboBox1Change(h);
    h->ComboBox2->SetItemIndex(1);
    h->ComboBox2Change(h);
  });
  main->Histogram1Click(nullptr);
  shoot("convbw");
  main->ConverttoBW1Click(nullptr);
  shoot("convbw-typed", [](TForm* f) {
    auto* d = static_cast<TfConvBW*>(f);
    d->SpeedButton1->Click();
    d->Edit1->SetText("128");
  });
  main->ConverttoBW1Click(nullptr);
  shoot("convbw-ordered", [](TForm* f) { static_cast<TfConvBW*>(f)->RadioGroup1->SetItemIndex(1); });
  main->ConverttoBW1Click(nullptr);
  shoot("zoomprop");
  main->Zoomproperties1Click(nullptr);
  // A colour is set before the dialog shows, so the grab shows that colour rather than the
  // dialog's starting one.
  main->fColorSel->HSVBox1->SetRGB(40, 160, 220);
  main->fColorSel->HSVBox1Change(nullptr);
  shoot("colorsel");
  // Shown directly, not through a menu command; the queued "colorsel" answer grabs and closes it.
  main->fColorSel->ShowModal();

  // Two rulers: 0..255 fitted with two grips over a band at the top, and a vertical one
  // with hex labels and its band at the right.
  auto* form = new TForm(nullptr);
  form->SetCaption("Rulers");
  form->SetClientWidth(420);
  form->SetClientHeight(220);
  auto* r1 = new TRulerBox(form);
  r1->SetParent(form);
  // 289 dots hold the fitted 0..255 view, with ticks every 16 units and labels every 64.
  r1->SetBounds(10, 10, 289, 44);
  r1->SetViewMin(0);
  r1->SetViewMax(255);
  r1->SetFitInView(true);
  r1->SetLabelFreq(64);
  r1->SetFrequency(16);
  r1->SetGripsCount(2);
  r1->SetGripColor(0, clBlack);
  r1->SetGripColor(1, clWhite);
  // Only the second grip gets kind 3; the first keeps its default.
  r1->SetGripKind(1, 3);
  r1->SetGripPos(0, 40);
  r1->SetGripPos(1, 200);
  auto* r2 = new TRulerBox(form);
  r2->SetParent(form);
  r2->SetBounds(10, 70, 300, 44);
  r2->SetGripsDir(gdDown);
  r2->SetViewPos(-37.5);
  r2->SetDotPerUnit(2);
  r2->SetHexLabels(true);
  r2->SetGripsCount(3);
  for (int i = 0; i < 3; ++i) {
    // For i = 2, i + 1 is 3, so the kinds run 1, 2, 4. The colours shift 0x0000FF by 0, 8 and 16
    // bits, giving red, green and blue; the grips sit at -20, 20 and 60.
    r2->SetGripKind(i, Byte(i + 1 == 3 ? 4 : i + 1));
    r2->SetGripColor(i, TColor(0x0000FF << (8 * i)));
    r2->SetGripPos(i, -20 + 40 * i);
  }
  auto* r3 = new TRulerBox(form);
  r3->SetParent(form);
  r3->SetBounds(330, 10, 60, 200);
  r3->SetRulerDir(rdVertical);
  r3->SetGripsDir(gdDown);
  r3->SetLabelFreq(50);
  r3->SetGripPos(0, 120);
  auto* r4 = new TRulerBox(form);
  r4->SetParent(form);
  r4->SetBounds(10, 130, 300, 80);
  r4->SetViewPos(1e15);
  // At 1e-13 dots per unit, a tick every 1e14 units falls 10 dots apart and a label every 1e15
  // falls 100 dots apart.
  r4->SetDotPerUnit(1e-13);
  r4->SetFrequency(1e14);
  r4->SetLabelFreq(1e15);
  form->SetPosition(poScreenCenter);
  form->Show();
  GrabForm(form, "rulers");
  // The ruler form is freed as soon as it is grabbed.
  form->Free();

  // The modal answer is cleared before the editor stops, and pending events are then run before
  // the test ends.
  SetModalAnswer(nullptr);
  StopQuillon(main);
  QCoreApplication::processEvents();
}

}  // namespace
