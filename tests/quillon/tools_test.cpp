// The editor's tools panel driven as a user drives it: tools chosen on the panel, objects
// drawn with synthetic mouse events, committed by commands, wiped and taken back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>

#include "quillon/mainform.h"
#include "quillon/program.h"
#include "support/editor.h"
#include "support/memcap.h"
#include "support/pump.h"
#include "vistrel/io/vistrelio.h"

using namespace quillon;

namespace {

TColor Pixel(TBitmap* b, int x, int y) {
  const uint8_t* p = b->ScanLine(y) + 3 * x;
  return RGB(p[2], p[1], p[0]);
}

TColor Inverse(TColor c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

class ToolsTest : public vltest::EditorTest {
 protected:
  TMDIChild* Open(const char* name) { return vltest::EditorTest::Open(std::string(VL_TESTDATA) + "/quillon/" + name); }
  void AnswerColor(int result, TColor color = clBlack) {
    answers.push_back([=](TModalRequest& r) {
      EXPECT_EQ(r.Kind, mkColor);
      r.Color = color;
      return result;
    });
  }

  static void Send(TVistrelVect* v, QEvent::Type t, int x, int y, Qt::MouseButtons held,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = v->ClientWidget();
    const QPointF p(x, y);
    QMouseEvent e(t, p, w->mapToGlobal(p), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
    QCoreApplication::sendEvent(w, &e);
  }
  static void Drag(TVistrelVect* v, int x1, int y1, int x2, int y2) {
    Send(v, QEvent::MouseButtonPress, x1, y1, Qt::LeftButton);
    Send(v, QEvent::MouseMove, (x1 + x2) / 2, (y1 + y2) / 2, Qt::LeftButton);
    Send(v, QEvent::MouseMove, x2, y2, Qt::LeftButton);
    Send(v, QEvent::MouseButtonRelease, x2, y2, Qt::NoButton);
  }
};

TEST_F(ToolsTest, PanelToolsSetTheViewsModes) {
  // Without a document the panel is off, its three object buttons too.
  main->UpdateMenuItems(nullptr);
  for (TControl* c : std::initializer_list<TControl*>{main->SpeedButton5, main->SpeedButton8, main->SpeedButtonRect,
                                                      main->SpeedButton13, main->PenEdit2, main->PanelColor,
                                                      main->ButtonFont, main->WipeBtn, main->LabelDraw})
    EXPECT_FALSE(c->Enabled());
  EXPECT_FALSE(main->Paste->Enabled());
  EXPECT_FALSE(main->ObjectUndo->Enabled());
  EXPECT_FALSE(main->SpeedButtonScribble->Visible());
  EXPECT_EQ(main->SpeedButtonWrite->Caption(), "Write");
  EXPECT_EQ(main->SpeedButtonEllipse->Hint(), "Draw a ellipse or circle");
  EXPECT_EQ(main->PanelColor->Color(), clBlue);

  TMDIChild* c = Open("quad.bmp");
  ASSERT_NE(c, nullptr);
  TVistrelVect* v = c->VistrelVect1;
  EXPECT_TRUE(main->SpeedButtonRect->Enabled());
  EXPECT_TRUE(main->SpeedButton5->Down());
  EXPECT_EQ(v->MouseInteract(), miSelect);

  main->SpeedButtonRect->Click();
  EXPECT_EQ(v->MouseInteractVt(), mivPutBox);
  EXPECT_EQ(v->MouseInteract(), 0);
  EXPECT_FALSE(main->SpeedButton5->Down());
  EXPECT_EQ(v->Cursor(), crVLCross2);
  // A drawing tool clicked again stays down and keeps its mode.
  main->SpeedButtonRect->Click();
  EXPECT_TRUE(main->SpeedButtonRect->Down());
  EXPECT_EQ(v->MouseInteractVt(), mivPutBox);
  // The zoom button of the top panel is of the same group.
  main->SpeedButton7->Click();
  EXPECT_FALSE(main->SpeedButtonRect->Down());
  EXPECT_EQ(v->MouseInteract(), miZoom | miScroll);
  EXPECT_EQ(v->MouseInteractVt(), 0);
  EXPECT_FALSE(main->PopupMenu1->AutoPopup());
  main->SpeedButton13->Click();
  EXPECT_FALSE(main->SpeedButton7->Down());
  EXPECT_EQ(v->MouseInteractVt(), mivSelectObjects);
  EXPECT_EQ(v->Cursor(), crVLCross);
  main->SpeedButton6->Click();
  EXPECT_FALSE(main->SpeedButton13->Down());
  EXPECT_EQ(v->MouseInteract(), miScroll);
  EXPECT_EQ(v->MouseInteractVt(), 0);
  EXPECT_EQ(v->Cursor(), crVLHand);
  // Every tool but the polygon drops the selection.
  v->SetSelectionBase(vlsbBitmap);
  v->Select(2, 2, 10, 10);
  main->SpeedButton8->Click();
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(v->MouseInteract(), miSelectPolygon);
  main->SpeedButton9->Click();
  EXPECT_FALSE(v->Selected());
  EXPECT_EQ(v->MouseInteract(), miSelectCircle);
}

TEST_F(ToolsTest, ToolShownDownActsOnTheDocumentClickedInto) {
  TMDIChild* jpeg = Open("quad.jpg");
  TMDIChild* other = Open("quad.png");
  ASSERT_NE(jpeg, nullptr);
  ASSERT_NE(other, nullptr);
  main->WindowTileItemClick(nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(main->ActiveChild(), other);
  TVistrelVect* v = jpeg->VistrelVect1;
  v->SetSelectionBase(vlsbBitmap);

  // Rect chosen with the PNG active; the press on the JPEG makes it active and the drag draws.
  main->SpeedButtonRect->Click();
  Drag(v, 2, 2, 12, 8);
  EXPECT_EQ(main->ActiveChild(), jpeg);
  ASSERT_EQ(v->ObjectsCount(), 1);
  EXPECT_EQ(v->Object(0)->Kind, vokBox);
  EXPECT_FALSE(v->Selected());
  EXPECT_TRUE(main->SpeedButtonRect->Down());
  // Clicked again there it comes back down and still draws.
  main->SpeedButtonRect->Click();
  EXPECT_TRUE(main->SpeedButtonRect->Down());
  Drag(v, 4, 4, 14, 10);
  EXPECT_EQ(v->ObjectsCount(), 2);

  // A text being typed stays open while the Window menu picks the other document and this one.
  main->SpeedButtonWrite->Click();
  Drag(v, 2, 14, 30, 26);
  ASSERT_NE(v->TextEditor(), nullptr);
  ASSERT_TRUE(v->TextEditor()->Visible());
  auto pick = [this](TMDIChild* doc) {
    for (QAction* a : main->WindowMenu->SubMenu()->actions())
      if (a->text().endsWith(QString::fromStdString(doc->Caption()))) a->trigger();
    QCoreApplication::processEvents();
  };
  pick(other);
  ASSERT_EQ(main->ActiveChild(), other);
  pick(jpeg);
  ASSERT_EQ(main->ActiveChild(), jpeg);
  EXPECT_TRUE(v->TextEditor()->Visible());
  EXPECT_TRUE(main->SpeedButtonWrite->Down());
  // Write clicked again while down leaves the text open.
  main->SpeedButtonWrite->Click();
  EXPECT_TRUE(v->TextEditor()->Visible());
  EXPECT_TRUE(main->SpeedButtonWrite->Down());
  // Select raises the drawing tool; the drag then selects.
  main->SpeedButton5->Click();
  EXPECT_FALSE(main->SpeedButtonWrite->Down());
  Drag(v, 2, 2, 12, 8);
  EXPECT_TRUE(v->Selected());
  EXPECT_EQ(v->ObjectsCount(), 3);

  // With the Ellipse down, the PNG left behind by the close of the JPEG draws ellipses.
  main->SpeedButtonEllipse->Click();
  v->RemoveAllObjects();
  jpeg->Modified = false;
  main->FileCloseItemClick(nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(main->ActiveChild(), other);
  EXPECT_TRUE(main->SpeedButtonEllipse->Down());
  Drag(other->VistrelVect1, 2, 2, 12, 8);
  ASSERT_EQ(other->VistrelVect1->ObjectsCount(), 1);
  EXPECT_EQ(other->VistrelVect1->Object(0)->Kind, vokEllipse);

  // A new document comes with the rectangle selection down, and acting.
  main->FileNewItemClick(nullptr);
  TVistrelVect* n = main->ActiveChild()->VistrelVect1;
  EXPECT_TRUE(main->SpeedButton5->Down());
  EXPECT_FALSE(main->SpeedButtonEllipse->Down());
  EXPECT_EQ(n->MouseInteract(), miSelect);
  EXPECT_EQ(n->MouseInteractVt(), 0);
}

TEST_F(ToolsTest, DrawnRectangleIsBurntInByACommandAndTakenBack) {
  TMDIChild* c = Open("quad.bmp");
  ASSERT_NE(c, nullptr);
  TVistrelVect* v = c->VistrelVect1;
  TBitmap opened;
  opened.Assign(v->Bitmap());
  const TColor red = Pixel(&opened, 5, 5);

  main->SpeedButtonRect->Click();
  Drag(v, 2, 2, 12, 8);
  ASSERT_EQ(v->ObjectsCount(), 1);
  EXPECT_EQ(v->Object(0)->X2, 12);
  EXPECT_EQ(v->Object(0)->PenColor, clBlue);
  EXPECT_TRUE(main->Paste->Enabled());
  EXPECT_TRUE(main->WipeBtn->Enabled());
  EXPECT_FALSE(c->Modified);

  // "&Negative" paints the rectangle into the picture first, then inverts both.
  main->Negative1Click(nullptr);
  EXPECT_EQ(v->ObjectsCount(), 0);
  EXPECT_EQ(Pixel(v->Bitmap(), 2, 5), Inverse(clBlue));
  EXPECT_EQ(Pixel(v->Bitmap(), 5, 5), Inverse(red));
  EXPECT_EQ(Pixel(c->Image1->Picture()->Bitmap(), 2, 5), red);
  EXPECT_TRUE(main->ObjectUndo->Enabled());
  EXPECT_TRUE(c->Modified);

  // "Undo" of the panel goes back to the picture before the commit: the opened one.
  main->ObjectUndoClick(nullptr);
  EXPECT_EQ(Pixel(v->Bitmap(), 2, 5), red);
  EXPECT_EQ(Pixel(v->Bitmap(), 5, 5), red);
  EXPECT_FALSE(main->ObjectUndo->Enabled());

  // After "&Open" and one command without objects, "Undo" restores the opened picture.
  TMDIChild* d = Open("quad.png");
  main->Verticalflip1Click(nullptr);
  EXPECT_NE(Pixel(d->VistrelVect1->Bitmap(), 5, 5), red);
  EXPECT_TRUE(main->ObjectUndo->Enabled());
  main->ObjectUndoClick(nullptr);
  EXPECT_EQ(Pixel(d->VistrelVect1->Bitmap(), 5, 5), red);

  // Taken back after the borders grew it, the opened picture gets a window of its size again.
  auto borders = [&](int w, int h) {
    AnswerForm([w, h](TForm* f) {
      auto* r = static_cast<TfResize*>(f);
      r->CheckBox1->SetChecked(false);
      r->Edit1->SetText(std::to_string(w));
      r->Edit2->SetText(std::to_string(h));
    });
    main->Resize1Click(nullptr);
  };
  borders(600, 500);
  ASSERT_GT(d->ClientHeight(), 400);
  main->ObjectUndoClick(nullptr);
  EXPECT_EQ(d->VistrelVect1->Bitmap()->Height(), 30);
  EXPECT_EQ(d->ClientHeight(), d->VistrelVect1->IdealHeight());

  // A large picture's memory goes back once the last document is closed.
  const int64_t before = vltest::HeldKB();
  borders(3000, 2000);
  const int64_t large = vltest::HeldKB();
  EXPECT_GT(large - before, 3000 * 2000 * 3 / 1024);

  // With the last document closed, the panel's Paste and Undo are off, as at start.
  main->SpeedButtonRect->Click();
  Drag(d->VistrelVect1, 2, 2, 12, 8);
  main->Negative1Click(nullptr);
  ASSERT_TRUE(main->ObjectUndo->Enabled());
  Drag(d->VistrelVect1, 2, 2, 12, 8);
  ASSERT_TRUE(main->Paste->Enabled());
  d->Modified = c->Modified = false;
  c->Close();
  // Its rectangle not yet pasted is asked for.
  AnswerMessage(mrNo);
  d->Close();
  QCoreApplication::processEvents();
  ASSERT_EQ(main->MDIChildCount(), 0);
  EXPECT_FALSE(main->Paste->Enabled());
  EXPECT_FALSE(main->ObjectUndo->Enabled());
  EXPECT_TRUE(vltest::WaitFor([&] { return vltest::HeldKB() - before < 4 * 1024; }, 10000))
      << vltest::HeldKB() - before << " KB held of " << large - before << " KB";
}

TEST_F(ToolsTest, ObjectsLeftUnselectedStayAndWipeRemovesThem) {
  main->FileNewItemClick(nullptr);
  TMDIChild* c = main->ActiveChild();
  ASSERT_NE(c, nullptr);
  TVistrelVect* v = c->VistrelVect1;
  EXPECT_FALSE(c->Modified);
  main->SpeedButtonEllipse->Click();
  Drag(v, 10, 10, 30, 30);
  main->SpeedButtonLine->Click();
  Drag(v, 40, 10, 60, 30);
  ASSERT_EQ(v->ObjectsCount(), 2);
  // The move tool's band over an empty area leaves nothing selected: "Paste" paints nothing.
  main->SpeedButton13->Click();
  Drag(v, 100, 100, 120, 120);
  EXPECT_EQ(v->SelObjectCount(), 0);
  main->PasteClick(nullptr);
  EXPECT_EQ(v->ObjectsCount(), 2);
  EXPECT_EQ(Pixel(v->Bitmap(), 10, 20), clWhite);
  EXPECT_FALSE(c->Modified);
  // A new document kept no picture: its "Undo" changes nothing.
  const int w = v->Bitmap()->Width();
  main->ObjectUndoClick(nullptr);
  EXPECT_EQ(v->Bitmap()->Width(), w);
  EXPECT_EQ(v->ObjectsCount(), 2);
  main->WipeBtnClick(nullptr);
  EXPECT_EQ(v->ObjectsCount(), 0);
  EXPECT_FALSE(main->Paste->Enabled());
  EXPECT_FALSE(main->WipeBtn->Enabled());
  EXPECT_EQ(Pixel(v->Bitmap(), 10, 20), clWhite);

  // Without a document "Paste" and "Undo" do nothing.
  c->Free();
  QCoreApplication::processEvents();
  ASSERT_EQ(main->ActiveChild(), nullptr);
  const bool undo = main->ObjectUndo->Enabled();
  main->PasteClick(nullptr);
  main->ObjectUndoClick(nullptr);
  EXPECT_EQ(main->ObjectUndo->Enabled(), undo);
  EXPECT_FALSE(main->Paste->Enabled());
}

TEST_F(ToolsTest, PenColourWidthAndFontOfNewObjects) {
  TMDIChild* c = Open("quad.bmp");
  ASSERT_NE(c, nullptr);
  TVLVObject* t = c->VistrelVect1->Object(VL_OBJ_TEMPLATE);
  // A cancelled colour dialog still hands the panel's colour on.
  c->VistrelVect1->SetObjPenColor(VL_OBJ_TEMPLATE, clBlack);
  AnswerColor(mrCancel);
  main->PanelColorClick(nullptr);
  EXPECT_EQ(main->PanelColor->Color(), clBlue);
  EXPECT_EQ(t->PenColor, clBlue);
  EXPECT_EQ(main->FontDialog1->Font()->Color(), clBlue);
  AnswerColor(mrOk, clYellow);
  main->PanelColorClick(nullptr);
  EXPECT_EQ(main->PanelColor->Color(), clYellow);
  EXPECT_EQ(t->PenColor, clYellow);
  // The caption stays readable on the new colour.
  EXPECT_EQ(main->PanelColor->Font()->Color(), clBlack);

  // Pen width: a number, else 1; the up-down steps it; drawn objects keep theirs.
  main->SpeedButtonLine->Click();
  main->PenEdit2->SetText("3");
  EXPECT_EQ(t->PenWidth, 3);
  Drag(c->VistrelVect1, 2, 2, 20, 20);
  main->PenEdit2->SetText("abc");
  EXPECT_EQ(t->PenWidth, 1);
  main->UpDownPen->ButtonClick(btNext);
  EXPECT_EQ(main->PenEdit2->Text(), "2");
  EXPECT_EQ(t->PenWidth, 2);
  EXPECT_EQ(c->VistrelVect1->Object(0)->PenWidth, 3);

  // A chosen font: the template takes it, the colour panel its colour, the button its face.
  answers.push_back([this](TModalRequest& r) {
    EXPECT_EQ(r.Kind, mkFont);
    TFont* f = main->FontDialog1->Font();
    f->SetName("DejaVu Serif");
    f->SetSize(24);
    f->SetStyle(fsBold);
    f->SetColor(clNavy);
    return int(mrOk);
  });
  main->ButtonFontClick(nullptr);
  EXPECT_EQ(main->ButtonFont->Font()->Name(), "DejaVu Serif");
  EXPECT_EQ(main->ButtonFont->Font()->Size(), 10);
  EXPECT_EQ(main->PanelColor->Color(), clNavy);
  EXPECT_EQ(main->PanelColor->Font()->Color(), clWhite);
  ASSERT_TRUE(t->Font.has_value());
  EXPECT_STREQ(t->Font->lfFaceName, "DejaVu Serif");
  EXPECT_EQ(t->Font->lfWeight, 700);
  EXPECT_EQ(t->PenColor, clNavy);

  // A document made by Crop draws with what the panel shows; so does the one clicked back
  // into after the panel changed in the other.
  c->VistrelVect1->SetSelectionBase(vlsbBitmap);
  c->VistrelVect1->Select(2, 2, 20, 20);
  main->Crop1Click(nullptr);
  QCoreApplication::processEvents();
  TMDIChild* crop = main->ActiveChild();
  ASSERT_NE(crop, c);
  main->SpeedButtonRect->Click();
  Drag(crop->VistrelVect1, 1, 1, 8, 8);
  ASSERT_EQ(crop->VistrelVect1->ObjectsCount(), 1);
  EXPECT_EQ(crop->VistrelVect1->Object(0)->PenColor, clNavy);
  EXPECT_EQ(crop->VistrelVect1->Object(0)->PenWidth, 2);
  ASSERT_TRUE(crop->VistrelVect1->Object(VL_OBJ_TEMPLATE)->Font.has_value());
  EXPECT_STREQ(crop->VistrelVect1->Object(VL_OBJ_TEMPLATE)->Font->lfFaceName, "DejaVu Serif");
  AnswerColor(mrOk, clRed);
  main->PanelColorClick(nullptr);
  Drag(c->VistrelVect1, 22, 2, 30, 10);
  ASSERT_EQ(main->ActiveChild(), c);
  ASSERT_EQ(c->VistrelVect1->ObjectsCount(), 2);
  EXPECT_EQ(c->VistrelVect1->Object(1)->PenColor, clRed);
}

TEST_F(ToolsTest, DrawnWorkIsAskedForAndDismissedDialogsChangeNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(VL_BUILD_DIR) / "tools-test";
  fs::create_directories(dir);
  const std::string target = (dir / "drawn.png").string();
  fs::copy_file(std::string(VL_TESTDATA) + "/quillon/quad.png", target, fs::copy_options::overwrite_existing);
  vltest::EditorTest::Open(target);
  TMDIChild* c = main->ActiveChild();
  ASSERT_NE(c, nullptr);
  TVistrelVect* v = c->VistrelVect1;
  const TColor red = Pixel(v->Bitmap(), 5, 5);
  auto closeBox = [](TMDIChild* d) {
    d->Widget()->parentWidget()->close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };

  // A rectangle and a line left unselected, and a text being typed.
  main->SpeedButtonRect->Click();
  Drag(v, 2, 2, 12, 8);
  main->SpeedButtonLine->Click();
  Drag(v, 20, 2, 20, 20);
  main->SpeedButton13->Click();
  Drag(v, 36, 26, 38, 28);
  ASSERT_EQ(v->SelObjectCount(), 0);
  main->SpeedButtonWrite->Click();
  Drag(v, 2, 12, 30, 28);
  ASSERT_NE(v->TextEditor(), nullptr);
  QTest::keyClicks(v->TextEditor()->LineEdit(), "W");
  ASSERT_EQ(v->ObjectsCount(), 3);
  ASSERT_FALSE(c->Modified);

  // The close box and Exit ask; Cancel keeps all of it, the text still being typed. An untouched
  // document beside it asks nothing.
  std::string said;
  AnswerMessage(mrCancel, &said);
  closeBox(c);
  EXPECT_EQ(said, "Save Changes to " + target + "?");
  TMDIChild* untouched = vltest::EditorTest::Open(std::string(VL_TESTDATA) + "/quillon/quad.bmp");
  AnswerMessage(mrCancel);
  main->FileExitItemClick(nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(main->MDIChildCount(), 2);
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(v->ObjectsCount(), 3);
  EXPECT_TRUE(v->TextEditor()->Visible());
  EXPECT_EQ(v->TextEditor()->Text(), "W");
  EXPECT_EQ(Pixel(v->Bitmap(), 2, 5), red);
  closeBox(untouched);
  ASSERT_EQ(main->MDIChildCount(), 1);

  // Yes saves every object shown, the typed text too, and closes.
  AnswerMessage(mrYes);
  closeBox(c);
  EXPECT_EQ(main->MDIChildCount(), 0);
  {
    TBitmap back;
    TVistrelIO io(nullptr);
    io.SetAttachedBitmap(&back);
    io.LoadFromFile(target);
    ASSERT_EQ(back.Width(), 40);
    EXPECT_EQ(Pixel(&back, 2, 5), clBlue);
    EXPECT_EQ(Pixel(&back, 20, 2), clBlue);
    bool text = false;
    for (int y = 13; y < 28; ++y)
      for (int x = 3; x < 12; ++x) text = text || Pixel(&back, x, y) == clBlue;
    EXPECT_TRUE(text);
  }

  // A new document asks where; Cancel there keeps it open with its objects, and No lets it go.
  // One whose objects were wiped asks nothing.
  main->FileNewItemClick(nullptr);
  TMDIChild* n = main->ActiveChild();
  main->SpeedButtonRect->Click();
  Drag(n->VistrelVect1, 2, 2, 12, 8);
  AnswerMessage(mrYes);
  answers.push_back([](TModalRequest& r) {
    EXPECT_EQ(r.Kind, mkSaveFile);
    return int(mrCancel);
  });
  closeBox(n);
  ASSERT_EQ(main->MDIChildCount(), 1);
  EXPECT_EQ(n->VistrelVect1->ObjectsCount(), 1);
  EXPECT_EQ(Pixel(n->VistrelVect1->Bitmap(), 2, 5), clWhite);
  AnswerMessage(mrNo);
  closeBox(n);
  EXPECT_EQ(main->MDIChildCount(), 0);
  main->FileNewItemClick(nullptr);
  Drag(main->ActiveChild()->VistrelVect1, 2, 2, 12, 8);
  main->WipeBtnClick(nullptr);
  closeBox(main->ActiveChild());
  EXPECT_EQ(main->MDIChildCount(), 0);

  // A document larger than its window, with a drawing pasted: Open dismissed leaves the tool
  // shown and what the panel's Undo takes back; so do the size, black-and-white, merge, zoom,
  // rotate and effects dialogs and the print dialogs, each cancelled with a box drawn.
  c = vltest::EditorTest::Open(target);
  v = c->VistrelVect1;
  c->SetClientWidth(30);
  TBitmap opened;
  opened.Assign(v->Bitmap());
  main->SpeedButtonRect->Click();
  Drag(v, 22, 2, 28, 8);
  main->PasteClick(nullptr);
  TBitmap pasted;
  pasted.Assign(v->Bitmap());
  answers.push_back([](TModalRequest& r) {
    EXPECT_EQ(r.Kind, mkOpenFile);
    return int(mrCancel);
  });
  main->FileOpenItemClick(nullptr);
  EXPECT_TRUE(main->SpeedButtonRect->Down());
  EXPECT_FALSE(main->SpeedButton6->Down());
  Drag(v, 22, 12, 30, 20);
  ASSERT_EQ(v->ObjectsCount(), 1);
  for (auto command : {&TMainForm::Resample1Click, &TMainForm::Resize1Click, &TMainForm::ConverttoBW1Click,
                       &TMainForm::Merge1Click, &TMainForm::Zoomproperties1Click, &TMainForm::Rotate1Click,
                       &TMainForm::Effects1Click, &TMainForm::PrintBtnClick, &TMainForm::FileSaveAsItemClick}) {
    answers.push_back([](TModalRequest&) { return int(mrCancel); });
    (main->*command)(nullptr);
    EXPECT_EQ(v->ObjectsCount(), 1);
    EXPECT_EQ(Pixel(v->Bitmap(), 22, 15), Pixel(&pasted, 22, 15));
  }
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(main->SpeedButtonRect->Down());
  ASSERT_TRUE(main->ObjectUndo->Enabled());
  EXPECT_EQ(Pixel(v->Bitmap(), 22, 5), clBlue);
  main->ObjectUndoClick(nullptr);
  EXPECT_EQ(Pixel(v->Bitmap(), 22, 5), Pixel(&opened, 22, 5));
}

}  // namespace
