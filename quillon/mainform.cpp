/*
 * Builds and runs the main MDI frame window of an image acquire-and-edit tool. The constructor
 * lays out the menus, a speed bar with zoom controls, a progress and status strip and the tools
 * panel. Each handler then works on the active document window (TMDIChild) through its
 * VistrelVect1 view, VistrelProc1 processor and VistrelIO1 file and scanner object. Most picture
 * commands first call CommandTarget or PasteClick, run their change inside Refitting so the window
 * follows a picture whose size changed, and end with ResetProgress. UpdateMenuItems, hooked to the
 * screen's active-form change, enables commands only while a document exists, and it keeps the
 * zoom controls and Undo in step with the active document.
 */
#include "quillon/mainform.h"

#include <algorithm>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gui/clipboard.h"
#include "quillon/failures.h"
#include "vistrel/io/twain.h"
#include "vistrel/proc/kernels/geometry.h"
#include "vistrel/proc/kernels/pixels.h"

namespace quillon {

namespace {
// Dialog filter as "description|patterns" pairs, with patterns split by ';'; the first pair
// gathers every readable extension so one entry shows them all.
const char* const kOpenFilter =
    "All graphics|*.jpg;*.jpeg;*.pcx;*.png;*.bmp;*.wmf;*.emf;*.ico;*.cur|JPEG Bitmap (JPG;JPEG; "
    "JPE)|*.jpg;*.jpeg;*.jpe|"
    "PaintBrush (PCX)|*.pcx|Portable Network Graphics (PNG)|*.png|Windows Bitmap (BMP)|*.bmp|OS/2 Bitmap "
    "(BMP)|*.bmp|Enhanced Windows Metafile (EMF)|*.emf|Windows Metafile (WMF)|*.wmf|Icon resource (ICO)|*.ico|Cursor "
    "Resource (CUR)|*.cur";
// Only the formats that can be written; BMP is listed twice, once for each bitmap flavour, so the
// entry the user picks carries the choice.
const char* const kSaveFilter =
    "JPEG Bitmap (JPG)|*.jpg|PaintBrush (PCX)|*.pcx|Portable Network Graphics (PNG)|*.png|Windows Bitmap "
    "(BMP)|*.bmp|OS/2 Bitmap (BMP)|*.bmp";
}  // namespace

// The order matters: menus and controls exist before DoCreate runs FormCreate, whose active-form
// hook reads them, and SetLeastSize comes last because it reads the laid-out positions of
// controls.
TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Aquire and Edit utility for Velmora");
  SetFormStyle(fsMDIForm);
  SetPosition(poScreenCenter);
  SetClientWidth(791);
  SetClientHeight(543);
  SetColor(clAppWorkSpace);
  Font()->SetColor(clBlack);
  SetBorderIcons(biSystemMenu | biMinimize | biMaximize | biHelp);
  SetHelpContext(310);
  SetHelpFile("Velmora.hlp");
  OpenVistrelDialog1 = new vistrel::TOpenVistrelDialog(this);
  OpenVistrelDialog1->SetFilter(kOpenFilter);
  SaveVistrelDialog1 = new vistrel::TSaveVistrelDialog(this);
  SaveVistrelDialog1->SetFilter(kSaveFilter);
  PrintDialog1 = new TPrintDialog(this);
  PrintDialog1->SetHelpContext(210);
  BuildMenus();
  BuildControls();
  SetWindowState(wsMaximized);
  Scaler1 = TScaler::Attach(this, {.FormFontWidth = 7, .FormFontHeight = 16});
  // Assigned only now so that the DoCreate call below is what runs FormCreate.
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  DoCreate();
  SetLeastSize();
}

// Width is the right edge of the speed bar's last control plus a 4-pixel margin; height adds the
// speed bar, the lowest tools-panel button, the status bar and the progress strip.
void TMainForm::SetLeastSize() {
  // Never so small that the speed bar's last control, or the tools panel's last button, is cut.
  SetLeastClientSize(
      LabelPercent->Left() + LabelPercent->Width() + 4,
      SpeedPanel->Height() + ObjectUndo->Top() + ObjectUndo->Height() + 4 + StatusBar->Height() + Panel1->Height());
}

// The hooks installed in FormCreate capture this, so they are cleared here; otherwise a later hint
// or form change would call into a destroyed form.
TMainForm::~TMainForm() {
  if (Screen) Screen->OnActiveFormChange = nullptr;
  if (Application && FHintInstalled) Application->OnHint = nullptr;
}

// Places one flat button at X on Parent and moves X past it, so successive calls lay buttons out
// left to right with a 1-pixel gap.
TSpeedButton* TMainForm::AddSpeedButton(TWinControl* Parent, int& X, const std::string& Caption,
                                        const std::string& Icon, const std::string& Hint, TNotifyEvent OnClick) {
  auto* b = new TSpeedButton(this);
  b->SetParent(Parent);
  // The picture from the desktop's icon theme; the word when the theme has none.
  int w;
  if (LoadThemeGlyph(Icon, kSpeedIconSize, b->Glyph())) {
    b->SetNumGlyphs(4);
    w = kSpeedIconSize + 5;
  } else {
    b->SetCaption(Caption);
    // Text buttons are 7 pixels per character plus 10, never under 26: "Open" gives 4*7+10 = 38,
    // while "?" gives 17 and so 26.
    w = std::max(26, int(Caption.size()) * 7 + 10);
  }
  b->SetBounds(X, 2, w, kSpeedIconSize + 5);
  X += w + 1;
  b->SetHint(Hint);
  b->SetShowHint(true);
  b->SetFlat(true);
  b->OnClick = std::move(OnClick);
  return b;
}

void TMainForm::BuildControls() {
  SpeedPanel = new TPanel(this);
  SpeedPanel->SetParent(this);
  SpeedPanel->SetAlign(alTop);
  SpeedPanel->SetHeight(31);
  SpeedPanel->SetShowHint(true);
  int x = 4;
  // Turns a member handler into the TNotifyEvent the controls take, so each button simply names
  // its method.
  auto on = [this](void (TMainForm::*m)(TObject*)) { return [this, m](TObject* s) { (this->*m)(s); }; };
  OpenBtn = AddSpeedButton(SpeedPanel, x, "Open", "document-open", "Open|", on(&TMainForm::FileOpenItemClick));
  // A lambda rather than on(): FileSaveItemClick returns bool, so it does not match the void
  // member pointer on() takes.
  SaveBtn =
      AddSpeedButton(SpeedPanel, x, "Save", "document-save", "Save|", [this](TObject* s) { FileSaveItemClick(s); });
  SaveBtn->SetEnabled(false);
  // A 6-pixel gap separates each group of buttons.
  x += 6;
  CutBtn = AddSpeedButton(SpeedPanel, x, "Cut", "edit-cut", "Cut|", on(&TMainForm::CutItemClick));
  CutBtn->SetEnabled(false);
  CopyBtn = AddSpeedButton(SpeedPanel, x, "Copy", "edit-copy", "Copy|", on(&TMainForm::CopyItemClick));
  CopyBtn->SetEnabled(false);
  PasteBtn = AddSpeedButton(SpeedPanel, x, "Paste", "edit-paste", "Paste|", on(&TMainForm::PasteItemClick));
  PasteBtn->SetEnabled(false);
  x += 6;
  SpeedButton1 = AddSpeedButton(SpeedPanel, x, "New", "document-new", "New|", on(&TMainForm::FileNewItemClick));
  SpeedButton2 =
      AddSpeedButton(SpeedPanel, x, "Fx", "applications-graphics", "Effects|", on(&TMainForm::Effects1Click));
  SpeedButton3 = AddSpeedButton(SpeedPanel, x, "Undo", "edit-undo", "Undo|", on(&TMainForm::Undo1Click));
  SpeedButton4 = AddSpeedButton(SpeedPanel, x, "Adj", "preferences-desktop-theme", "Color Adjust|",
                                on(&TMainForm::ColorAdjust1Click));
  // No click handler: the button only toggles in group 1, and AllowAllUp lets it be released again
  // so no zoom mode stays forced on.
  SpeedButton7 = AddSpeedButton(SpeedPanel, x, "Zoom", "edit-find", "Zoom - left click=Up, right click=Down|", nullptr);
  SpeedButton7->SetGroupIndex(1);
  SpeedButton7->SetAllowAllUp(true);
  x += 6;
  AquireBtn =
      AddSpeedButton(SpeedPanel, x, "Scan", "scanner", "Aquire from selected source (select under File/select source)",
                     on(&TMainForm::AquireBtnClick));
  PrintBtn =
      AddSpeedButton(SpeedPanel, x, "Print", "document-print", "Print this photo", on(&TMainForm::PrintBtnClick));
  // These two have no status line text; their words stay as tool tips.
  SpeedButtonHelp = AddSpeedButton(SpeedPanel, x, "?", "help-browser", "Help|", on(&TMainForm::SpeedButtonHelpClick));
  SpeedButton1Close =
      AddSpeedButton(SpeedPanel, x, "Exit", "application-exit", "Exit|", on(&TMainForm::SpeedButton1CloseClick));
  x += 6;
  TrackBar1 = new TTrackBar(this);
  TrackBar1->SetParent(SpeedPanel);
  // The bar is 150 pixels wide; x then moves on by 154, which leaves a 4-pixel gap before the
  // combo box.
  TrackBar1->SetBounds(x, 2, 150, 27);
  TrackBar1->SetMin(1);
  // Zoom in percent, from 1 to 2000; the combo box and the view's zoom are kept in step with this
  // position.
  TrackBar1->SetMax(2000);
  TrackBar1->SetFrequency(100);
  TrackBar1->SetPosition(1);
  TrackBar1->SetHint("Zoom|");
  TrackBar1->SetShowHint(true);
  TrackBar1->OnChange = on(&TMainForm::TrackBar1Change);
  x += 154;
  ComboBox1 = new TComboBox(this);
  ComboBox1->SetParent(SpeedPanel);
  ComboBox1->SetBounds(x, 4, 64, 22);
  // "Fit" asks the view to fit the window; every other entry is a percent passed on through the
  // track bar.
  for (const char* s :
       {"Fit", "25", "33", "50", "60", "70", "80", "90", "100", "150", "200", "300", "400", "600", "1600"})
    ComboBox1->Items()->Add(s);
  ComboBox1->SetHint("Zoom|");
  ComboBox1->SetShowHint(true);
  // A typed zoom applies on Enter, a chosen one at once; nothing is completed while typing.
  ComboBox1->SetAutoComplete(false);
  ComboBox1->OnClick = on(&TMainForm::ComboBox1Change);
  ComboBox1->OnKeyDown = [this](TObject* s, Word& key, TShiftState) {
    if (key != VK_RETURN) return;
    // Clearing the key keeps Enter from being handled again after the zoom is applied.
    key = 0;
    ComboBox1Change(s);
  };
  // 64 pixels of combo box plus a 2-pixel gap before the percent sign.
  x += 66;
  LabelPercent = new TLabel(this);
  LabelPercent->SetParent(SpeedPanel);
  LabelPercent->SetBounds(x, 8, 12, 16);
  LabelPercent->SetCaption("%");

  // Bottom strip: the label keeps 100 pixels at the right and the progress bar fills the rest;
  // long operations report into the bar and ResetProgress sets it back to 0.
  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(16);
  Panel1->SetBevelOuter(bvNone);
  LabelRight = new TLabel(this);
  LabelRight->SetParent(Panel1);
  LabelRight->SetAlign(alRight);
  LabelRight->SetWidth(100);
  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->SetParent(Panel1);
  ProgressBar1->SetAlign(alClient);
  ProgressBar1->SetMin(0);
  ProgressBar1->SetMax(100);

  StatusBar = new TStatusBar(this);
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  StatusBar->SetHeight(19);
  StatusBar->SetSimplePanel(true);
  StatusBar->Font()->SetColor(clNavy);

  BuildToolsPanel();

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetAutoPopup(false);
  PopupMenu1->Items()->AddItem("&Unselect", on(&TMainForm::Unselect1Click));
  PopupMenu1->Items()->AddItem("-");
  PopupMenu1->Items()->AddItem("Cu&t", on(&TMainForm::CutItemClick));
  PopupMenu1->Items()->AddItem("&Copy", on(&TMainForm::CopyItemClick));
  PopupMenu1->Items()->AddItem("&Paste", on(&TMainForm::PasteItemClick));
  PopupMenu1->Items()->AddItem("P&aste Rect", on(&TMainForm::PastetoRect1Click));
}

void TMainForm::BuildMenus() {
  MainMenu1 = new TMainMenu(this);
  TMenuItem* root = MainMenu1->Items();
  // Same adapter as in BuildControls, with the return type spelled out so it converts to
  // TNotifyEvent.
  auto on = [this](void (TMainForm::*m)(TObject*)) -> TNotifyEvent { return [this, m](TObject* s) { (this->*m)(s); }; };
  // Adds a top-level menu with its status-bar hint and returns it so that items can be hung under
  // it.
  auto sub = [&](const std::string& caption, const std::string& hint) {
    TMenuItem* m = root->AddItem(caption);
    m->SetHint(hint);
    return m;
  };
  FileMenu = sub("&File", "File related commands");
  FileNewItem = FileMenu->AddItem("&New", on(&TMainForm::FileNewItemClick), scCtrl | 'N', "Create a new file");
  FileMenu->AddItem("-");
  Selectscanner1 = FileMenu->AddItem("&Select source", on(&TMainForm::Selectscanner1Click));
  Acquire1 = FileMenu->AddItem("&Acquire", on(&TMainForm::Acquire1Click));
  FileMenu->AddItem("-");
  FileOpenItem = FileMenu->AddItem("&Open", on(&TMainForm::FileOpenItemClick), scCtrl | 'O', "Open an existing file");
  FileCloseItem = FileMenu->AddItem("&Close", on(&TMainForm::FileCloseItemClick), 0, "Close current file");
  // A lambda for the same reason as the Save button: this handler returns bool.
  FileSaveItem = FileMenu->AddItem(
      "&Save", [this](TObject* s) { FileSaveItemClick(s); }, scCtrl | 'S', "Save current file");
  FileSaveItem->SetEnabled(false);
  FileSaveAsItem = FileMenu->AddItem("Save &As...", on(&TMainForm::FileSaveAsItemClick), 0, "Save current file as...");
  FileSaveAsItem->SetEnabled(false);
  Print1 = FileMenu->AddItem("&Print", on(&TMainForm::PrintBtnClick));
  FileMenu->AddItem("-");
  // The shortcut is Alt with the key three after F1, that is F4.
  FileExitItem =
      FileMenu->AddItem("E&xit", on(&TMainForm::FileExitItemClick), scAlt | (VK_F1 + 3), "Exit the application");

  EditMenu = sub("&Edit", "");
  Undo1 = EditMenu->AddItem("&Undo", on(&TMainForm::Undo1Click));
  EditMenu->AddItem("-");
  CutItem = EditMenu->AddItem("Cu&t", on(&TMainForm::CutItemClick), scCtrl | 'X', "Cut to clipboard");
  CopyItem = EditMenu->AddItem("&Copy", on(&TMainForm::CopyItemClick), scCtrl | 'C', "Copy to clipboard");
  PasteItem = EditMenu->AddItem("&Paste to new", on(&TMainForm::PasteItemClick), scCtrl | 'V', "Paste from clipboard");
  PastetoRect1 = EditMenu->AddItem("P&aste to Rectangle (stretched)", on(&TMainForm::PastetoRect1Click));
  // Off until a document exists; UpdateMenuItems turns them on.
  for (TMenuItem* m : {CutItem, CopyItem, PasteItem, PastetoRect1}) m->SetEnabled(false);
  EditMenu->AddItem("-");
  Crop1 = EditMenu->AddItem("Crop (paste to new)", on(&TMainForm::Crop1Click));

  ImageMenu = sub("&Image", "");
  ColorAdjust1 = ImageMenu->AddItem("Color &Adjust...", on(&TMainForm::ColorAdjust1Click));
  Histogram1 = ImageMenu->AddItem("&Histogram", on(&TMainForm::Histogram1Click));
  Calccolornumber1 = ImageMenu->AddItem("Calc Image colors", on(&TMainForm::Calccolornumber1Click));
  ImageMenu->AddItem("-");
  Negative1 = ImageMenu->AddItem("&Negative", on(&TMainForm::Negative1Click));
  Grayscale1 = ImageMenu->AddItem("&Gray scale (B+W)", on(&TMainForm::Grayscale1Click));
  Reducecolors1 = ImageMenu->AddItem("Reduce colors", on(&TMainForm::Reducecolors1Click));
  ConverttoBW1 = ImageMenu->AddItem("Convert to BW (No grays)", on(&TMainForm::ConverttoBW1Click));
  ConverttoTruecolor1 = ImageMenu->AddItem("Convert to True color", on(&TMainForm::ConverttoTruecolor1Click));
  GetHSVchannels1 = ImageMenu->AddItem("Get HSV channels", on(&TMainForm::GetHSVchannels1Click));
  ImageMenu->AddItem("-");
  Resample1 = ImageMenu->AddItem("&Resize Image", on(&TMainForm::Resample1Click));
  Resize1 = ImageMenu->AddItem("Resize borders", on(&TMainForm::Resize1Click));
  Clear1 = ImageMenu->AddItem("&Clear", on(&TMainForm::Clear1Click));

  ToolsMenu = sub("&Tools", "");
  Effects1 = ToolsMenu->AddItem("&Effects...", on(&TMainForm::Effects1Click));
  ToolsMenu->AddItem("-");
  Rotate1 = ToolsMenu->AddItem("&Rotate", on(&TMainForm::Rotate1Click));
  Verticalflip1 = ToolsMenu->AddItem("&Vertical flip", on(&TMainForm::Verticalflip1Click));
  Horizontalflip1 = ToolsMenu->AddItem("&Horizontal flip", on(&TMainForm::Horizontalflip1Click));
  Merge1 = ToolsMenu->AddItem("&Merge...", on(&TMainForm::Merge1Click));
  ToolsMenu->AddItem("-");
  Zoomproperties1 = ToolsMenu->AddItem("Zoom properties...", on(&TMainForm::Zoomproperties1Click));

  WindowMenu = sub("&Window", "Window related commands such as Tile and Cascade");
  WindowCascadeItem =
      WindowMenu->AddItem("&Cascade", on(&TMainForm::WindowCascadeItemClick), 0, "Arrange windows to overlap");
  WindowTileItem =
      WindowMenu->AddItem("&Tile", on(&TMainForm::WindowTileItemClick), 0, "Arrange windows without overlap");
  WindowArrangeItem = WindowMenu->AddItem("&Arrange Icons", on(&TMainForm::WindowArrangeItemClick), 0,
                                          "Arrange window icons at bottom of main window");
  WindowMinimizeItem =
      WindowMenu->AddItem("&Minimize All", on(&TMainForm::WindowMinimizeItemClick), 0, "Minimize all windows");

  HelpMenu = sub("&About", "Help topics");
  HelpAboutItem = HelpMenu->AddItem("&About", on(&TMainForm::HelpAboutItemClick));
  HelpItem = HelpMenu->AddItem("&Help", on(&TMainForm::SpeedButtonHelpClick));
  SetMenu(MainMenu1);
  SetWindowMenu(WindowMenu);
}

// ---------------------------------------------------------------------------------------------
// Frame handlers

void TMainForm::FormCreate(TObject*) {
  // Every hint the application shows is echoed into the status bar; the flag tells the destructor
  // that the hook is ours to remove.
  Application->OnHint = [this](TObject* s) { ShowHint(s); };
  FHintInstalled = true;
  // From here on every change of active form re-runs UpdateMenuItems, so command states follow the
  // document count.
  Screen->OnActiveFormChange = [this](TObject* s) { UpdateMenuItems(s); };
  DocumentCreated = false;
}

// Unhooked here as well as in the destructor, because the hook captures this.
void TMainForm::FormDestroy(TObject*) { Screen->OnActiveFormChange = nullptr; }

void TMainForm::ShowHint(TObject*) { StatusBar->SetSimpleText(Application->Hint()); }

TMDIChild* TMainForm::ActiveChild() const { return dynamic_cast<TMDIChild*>(ActiveMDIChild()); }

// Called on every active-form change: each document command is enabled exactly when at least one
// MDI child is open.
void TMainForm::UpdateMenuItems(TObject*) {
  const bool has = MDIChildCount() > 0;
  for (TMenuItem* m : {FileCloseItem, FileSaveItem, FileSaveAsItem, CutItem, CopyItem, PasteItem, PastetoRect1})
    m->SetEnabled(has);
  for (TControl* c : std::initializer_list<TControl*>{SaveBtn, CutBtn, CopyBtn, PasteBtn}) c->SetEnabled(has);
  for (TMenuItem* m : {WindowCascadeItem, WindowTileItem, WindowArrangeItem, WindowMinimizeItem}) m->SetEnabled(has);
  ComboBox1->SetEnabled(has);
  TrackBar1->SetEnabled(has);
  Effects1->SetEnabled(has);
  SpeedButton2->SetEnabled(has);
  for (TMenuItem* m : {Negative1, Grayscale1, Rotate1, Verticalflip1, Horizontalflip1, Undo1}) m->SetEnabled(has);
  PrintBtn->SetEnabled(has);
  Resample1->SetEnabled(has);
  Clear1->SetEnabled(has);
  for (TControl* c : std::initializer_list<TControl*>{SpeedButton3, SpeedButton4}) c->SetEnabled(has);
  EnableToolsPanel(has);
  // Their handlers enable them while a document has objects; with none they are off.
  if (!has) for (TControl* c : std::initializer_list<TControl*>{Paste, ObjectUndo}) c->SetEnabled(false);
  Merge1->SetEnabled(has);
  for (TMenuItem* m : {Selectscanner1, Acquire1, ColorAdjust1, Print1, Histogram1, Calccolornumber1, ConverttoBW1,
                       Reducecolors1, GetHSVchannels1})
    m->SetEnabled(has);
  // They too work on a document.
  for (TMenuItem* m : {Crop1, ConverttoTruecolor1, Resize1, Zoomproperties1}) m->SetEnabled(has);
  // Runs the SpeedButton5 handler after each form change, as CreateMDIChild and the open command
  // do.
  SpeedButton5Click(this);
  if (has) {
    if (TMDIChild* c = ActiveChild()) {
      // The pen shown is the pen that draws, whichever document the panel last set it for.
      ApplyPanelPen(c);
      // The combo box and the track bar take the zoom of the document now active, so switching
      // windows shows that window's zoom.
      ComboBox1->SetText(std::to_string(c->VistrelVect1->Zoom()));
      TrackBar1->SetPosition(c->VistrelVect1->Zoom());
    }
  }
  // Last on purpose: Undo1 and SpeedButton3 were just set from the document count, and here they
  // narrow to whether the active document can undo.
  UpdateUndo();
}

void TMainForm::TrackBar1Change(TObject* Sender) {
  TMDIChild* c = CommandTarget(Sender);
  if (!c) return;
  // The view may adjust the zoom, so the combo box shows what the view took rather than the bar's
  // position.
  c->VistrelVect1->SetZoom(TrackBar1->Position());
  ComboBox1->SetText(std::to_string(c->VistrelVect1->Zoom()));
}

void TMainForm::ComboBox1Change(TObject* Sender) {
  TMDIChild* c = CommandTarget(Sender);
  if (!c) return;
  if (ComboBox1->Text() != "Fit") {
    // Text that is not a number counts as 100: "abc" zooms to 100 percent. The view then gets the
    // position the bar took.
    TrackBar1->SetPosition(StrToIntDef(ComboBox1->Text(), 100));
    c->VistrelVect1->SetZoom(TrackBar1->Position());
    // The zoom the view took, not the words typed.
    ComboBox1->SetText(std::to_string(c->VistrelVect1->Zoom()));
  } else {
    // Fit picks its own zoom; the bar follows it, while the combo box keeps showing "Fit".
    c->VistrelVect1->Fit();
    TrackBar1->SetPosition(c->VistrelVect1->Zoom());
  }
}

void TMainForm::WindowCascadeItemClick(TObject*) { Cascade(); }
void TMainForm::WindowTileItemClick(TObject*) { Tile(); }
void TMainForm::WindowArrangeItemClick(TObject*) { ArrangeIcons(); }

void TMainForm::WindowMinimizeItemClick(TObject*) {
  // Each minimised window changes the order of the rest: take the list first.
  std::vector<TForm*> children;
  // Null entries are skipped, so only real windows are minimised.
  for (int i = MDIChildCount() - 1; i >= 0; --i)
    if (TForm* f = MDIChildren(i)) children.push_back(f);
  for (TForm* f : children) f->SetWindowState(wsMinimized);
}

void TMainForm::HelpAboutItemClick(TObject*) {
  // Made once on first use and owned by this form, then shown again on each later call.
  if (!AboutBox) AboutBox = new TAboutBox(this);
  AboutBox->ShowModal();
}

void TMainForm::SpeedButtonHelpClick(TObject*) {
  Application->SetHelpFile("Velmora.hlp");
  Application->HelpContext(310);
}

void TMainForm::SpeedButton1CloseClick(TObject*) { Close(); }
void TMainForm::FileExitItemClick(TObject*) { Close(); }

void TMainForm::ResetProgress() { ProgressBar1->SetPosition(0); }

// Returns the active document, or null when none is open; PasteClick runs only when there is a
// document, before the caller changes it.
TMDIChild* TMainForm::CommandTarget(TObject* Sender) {
  TMDIChild* c = ActiveChild();
  if (c) PasteClick(Sender);
  return c;
}

// Runs Op on the active document's processor, refits the window if the picture's size changed,
// then clears the progress bar; with no document nothing runs.
void TMainForm::RunProcess(TObject* Sender, const std::function<void(TVistrelProc*)>& Op) {
  TMDIChild* c = CommandTarget(Sender);
  if (!c) return;
  Refitting(c, [&] { Op(c->VistrelProc1); });
  ResetProgress();
}

// The size is taken before Op and compared after: for example an 800 x 600 picture rotated a
// quarter turn becomes 600 x 800 and the window is refitted. If Op throws, no refit happens and
// the exception goes on to the caller.
void TMainForm::Refitting(TMDIChild* Child, const std::function<void()>& Op) {
  const int w = Child->VistrelVect1->Bitmap()->Width(), h = Child->VistrelVect1->Bitmap()->Height();
  Op();
  if (Child->VistrelVect1->Bitmap()->Width() != w || Child->VistrelVect1->Bitmap()->Height() != h)
    Child->FitToPicture();
}

// Seeds the resize dialog with the current size and returns true with Width and Height only when
// the user pressed OK with two positive numbers that make a bitmap of acceptable size. Callers
// check fResize first, since it is used here without a test.
bool TMainForm::AskNewSize(TMDIChild* Child, const std::string& Caption, int& Width, int& Height) {
  TBitmap* b = Child->VistrelVect1->Bitmap();
  fResize->StartWidth = b->Width();
  fResize->StartHeight = b->Height();
  fResize->SetCaption(Caption);
  if (fResize->ShowModal() != mrOk) return false;
  // Text that is not a number becomes 0 and is refused just below.
  Width = StrToIntDef(fResize->Edit1->Text(), 0);
  Height = StrToIntDef(fResize->Edit2->Text(), 0);
  // This check also guarantees that Height is above zero before the division in the size test.
  if (Width <= 0 || Height <= 0) {
    ShowMessage("The width and height must be whole numbers above 0.");
    return false;
  }
  // Said in the picture's own terms, before any work, rather than as a failed allocation.
  if (BitmapRowBytes(Width, b->BitsPerPixel()) > TBitmap::MaxBytes() / Height) {
    ShowMessage("A picture of " + std::to_string(Width) + " x " + std::to_string(Height) +
                " pixels is too large to make.");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Documents

TMDIChild* TMainForm::CreateMDIChild(const std::string& Name, bool IsNew) {
  // Owned by the application, as the other document windows made here are.
  auto* child = new TMDIChild(Application);
  child->SetCaption(Name);
  // A name that is not new but has no file behind it takes the blank branch: an empty canvas with
  // that caption.
  if (!IsNew && FileExists(Name)) {
    bool loaded = false;
    int error = 0;
    try {
      child->VistrelIO1->LoadFromFile(Name);
      // A load the IO object aborted counts as failed even though nothing was thrown.
      loaded = !child->VistrelIO1->Aborting();
    } catch (const EStreamError& e) {
      // Only a stream error carries a code for the failure message; other standard exceptions
      // leave it 0, and exceptions of any other kind are not caught here.
      error = e.ErrorCode();
    } catch (const std::exception&) {
      loaded = false;
    }
    // Cleared on success and on failure alike.
    ProgressBar1->SetPosition(0);
    if (!loaded) {
      // A file that can't be read opens no window.
      const std::string why = OpenFailureReason(child->VistrelIO1, Name, error);
      child->Free();
      MessageDlg("Could not open " + Name + ".\n" + why, mtError, mbOK, 0);
      return nullptr;
    }
    child->HasFile = true;
    // As large as the picture, frame and title bar inside the workspace.
    child->FitToPicture();
  } else {
    // A new document's canvas fills the window's client area, and its undo starts empty.
    child->VistrelProc1->ResizeCanvas(child->ClientWidth(), child->ClientHeight());
    child->VistrelProc1->ClearUndo();
    UpdateUndo();
  }
  // Loaded or blank, a fresh document counts as unchanged until it is edited.
  child->Modified = false;
  ApplyPanelPen(child);
  DocumentCreated = true;
  // Each new document starts with SpeedButton5 down, and its handler is run to match.
  SetToolDown(SpeedButton5, true);
  SpeedButton5Click(this);
  // Set after any load, so it governs how this document is written when it is later saved as JPEG.
  child->VistrelIO1->Params()->JPEGQuality = 100;
  return child;
}

// Copies the tools panel's font, colour and pen width into the view's template object, so newly
// drawn objects use them; a pen width that is not a number counts as 1.
void TMainForm::ApplyPanelPen(TMDIChild* Child) {
  TVistrelVect* v = Child->VistrelVect1;
  v->SetObjFont(VL_OBJ_TEMPLATE, FontDialog1->Font());
  v->SetObjPenColor(VL_OBJ_TEMPLATE, PanelColor->Color());
  v->SetObjPenStyle(VL_OBJ_TEMPLATE, psSolid);
  v->SetObjPenWidth(VL_OBJ_TEMPLATE, StrToIntDef(PenEdit2->Text(), 1));
}

// ---------------------------------------------------------------------------------------------
// File commands

void TMainForm::FileNewItemClick(TObject* Sender) {
  // The name is numbered one past the current window count: with two windows open it ends in
  // 3.jpg.
  CreateMDIChild("Velmora-New" + std::to_string(MDIChildCount() + 1) + ".jpg", true);
  PasteClick(Sender);
  WipeBtnClick(Sender);
  // The new document has no objects yet, so object undo, paste and wipe start disabled.
  for (TControl* b : std::initializer_list<TControl*>{ObjectUndo, Paste, WipeBtn}) b->SetEnabled(false);
}

void TMainForm::FileOpenItemClick(TObject*) {
  // Keeps the filter set in the constructor rather than one the dialog would pick.
  OpenVistrelDialog1->SetAutoSetFilter(false);
  // A dismissed dialog, or a file that could not be read, leaves the tools and Undo as they were.
  if (!OpenVistrelDialog1->Execute() || !CreateMDIChild(OpenVistrelDialog1->FileName(), false)) return;
  // The window just created is taken as the active one.
  TMDIChild* c = ActiveChild();
  if (!c) return;
  c->Image1->Picture()->Bitmap()->Assign(c->VistrelVect1->Bitmap());
  TBitmap* pic = c->Image1->Picture()->Bitmap();
  // A picture larger than the window's client area puts SpeedButton6 down.
  if (c->ClientWidth() < pic->Width() || c->ClientHeight() < pic->Height()) SetToolDown(SpeedButton6, true);
  SpeedButton5Click(this);
}

void TMainForm::FileCloseItemClick(TObject* Sender) {
  // PasteClick runs before the window is asked to close.
  PasteClick(Sender);
  if (TMDIChild* c = ActiveChild()) c->Close();
}

// Save: a document already tied to a file is written back under its caption without asking again;
// one without a file goes through Save As.
bool TMainForm::SaveDocument(TMDIChild* Child) {
  if (!Child) return false;
  // A document with no file yet asks where it goes.
  if (!Child->HasFile) return SaveDocumentAs(Child);
  return SaveDocument(Child, Child->Caption(), true);
}

bool TMainForm::SaveDocumentAs(TMDIChild* Child) {
  SaveVistrelDialog1->SetAutoSetFilter(false);
  // The dialog opens on the current caption, and the IO object is attached to it.
  SaveVistrelDialog1->SetFileName(Child->Caption());
  SaveVistrelDialog1->SetAttachedVistrelIO(Child->VistrelIO1);
  // The dialog asked about replacing the file it returns; the caption takes the new name
  // once the picture is saved under it.
  return SaveVistrelDialog1->Execute() && SaveDocument(Child, SaveVistrelDialog1->FileName(), true);
}

// Asked says whether the user already agreed to replace Name; when it is false and the file
// exists, a No answer stops before anything is written.
bool TMainForm::SaveDocument(TMDIChild* Child, const std::string& Name, bool Asked) {
  // The window that is saved, active or not, keeps its drawn objects in the file; they are
  // pasted only once the name is settled.
  if (!Asked && FileExists(Name) &&
      MessageDlg(Name + " already exists.\nDo you want to replace it?", mtConfirmation, mbYes | mbNo, 0) != mrYes)
    return false;
  // The active window goes through PasteClick like the other commands; any other window commits
  // its objects directly.
  if (Child == ActiveChild()) PasteClick(this);
  else CommitObjects(Child);
  bool ok = false;
  int error = 0;
  try {
    Child->VistrelIO1->SaveToFile(Name);
    ok = !Child->VistrelIO1->Aborting();
  } catch (const EStreamError& e) {
    error = e.ErrorCode();
  } catch (const std::exception&) {
    ok = false;
  }
  ResetProgress();
  if (!ok) {
    MessageDlg("Could not save " + Name + ".\n" + SaveFailureReason(Child->VistrelIO1, Name, error), mtError, mbOK,
               0);
    return false;
  }
  // Only a save that succeeded renames the window and clears Modified, so a failed Save As keeps
  // the old name and state.
  Child->SetCaption(Name);
  Child->Modified = false;
  Child->HasFile = true;
  return true;
}

// Returns false when there is no document or the save did not complete.
bool TMainForm::FileSaveItemClick(TObject*) { return SaveDocument(ActiveChild()); }

void TMainForm::FileSaveAsItemClick(TObject*) {
  if (TMDIChild* c = ActiveChild()) SaveDocumentAs(c);
}

namespace {
const char* const kAcquireProblemText = "The device you Acquire from has a problem!  Check it and try again.";

// Tells the user when there is no source manager to talk to.
bool ScannerInterfaceInstalled() {
  // Returns true when the source manager is present; otherwise it tells the user which one was
  // missing and returns false.
  if (TwainSourceManagerInstalled()) return true;
  ShowMessage("No scanner interface is installed: the TWAIN source manager " + TwainSourceManagerName() +
              " was not found.");
  return false;
}
}  // namespace

void TMainForm::Selectscanner1Click(TObject*) {
  TMDIChild* c = ActiveChild();
  // Choosing a source goes through a document's IO object, so it needs an open document.
  if (!c || !ScannerInterfaceInstalled()) return;
  c->VistrelIO1->SelectAcquireSource();
}

void TMainForm::Acquire1Click(TObject*) { AcquireInto(ActiveChild()); }

bool TMainForm::AcquireInto(TMDIChild* Child) {
  // Returns true only when the device delivered a picture into Child.
  if (!Child || !ScannerInterfaceInstalled()) return false;
  try {
    bool got = false;
    // Inside Refitting so that the window takes the acquired picture's size.
    Refitting(Child, [&] { got = Child->VistrelIO1->Acquire(); });
    return got;
  } catch (...) {
    ShowMessage(kAcquireProblemText);
  }
  return false;
}

void TMainForm::AquireBtnClick(TObject* Sender) {
  // Acquires into a fresh document, which FileNewItemClick makes the active one.
  FileNewItemClick(Sender);
  TMDIChild* c = ActiveChild();
  // An acquisition that failed or was cancelled leaves no empty document behind.
  if (c && !AcquireInto(c)) c->Free();
}

void TMainForm::PrintBtnClick(TObject* Sender) {
  TMDIChild* c = ActiveChild();
  // Needs a document and the second print dialog; otherwise nothing happens.
  if (!c || !OKBottomDlg) return;
  // The drawn objects are pasted once the dialogs were answered, and the page is printed from a
  // copy: what the panel's Undo takes back stays as it was.
  TBitmap picture;
  // The callback runs only once the dialogs have been answered, so a cancelled print leaves the
  // drawn objects unpasted.
  PrintPicture(PrintDialog1, OKBottomDlg, &picture, kPostCardInches, [&] {
    PasteClick(Sender);
    picture.Assign(c->VistrelVect1->Bitmap());
  });
}

// ---------------------------------------------------------------------------------------------
// Edit commands

void TMainForm::Undo1Click(TObject*) {
  TMDIChild* c = ActiveChild();
  if (!c) return;
  // A window that grew with its picture shrinks back with it.
  Refitting(c, [c] {
    c->VistrelProc1->Undo();
    // Undo history is cleared after one step back, so Undo works one level deep and UpdateUndo
    // then turns it off.
    c->VistrelProc1->ClearUndo();
  });
  UpdateUndo();
}

// Undo is offered only for an active document whose processor holds an undo step.
void TMainForm::UpdateUndo() {
  const TMDIChild* c = ActiveChild();
  const bool can = c && c->VistrelProc1->CanUndo();
  Undo1->SetEnabled(can);
  SpeedButton3->SetEnabled(can);
}

// The clipboard commands leave the drawn objects where they are.
void TMainForm::CutItemClick(TObject*) {
  if (TMDIChild* c = ActiveChild()) c->VistrelProc1->CutSelectionToClipboard();
}

void TMainForm::CopyItemClick(TObject*) {
  if (TMDIChild* c = ActiveChild()) c->VistrelProc1->CopySelectionToClipboard();
}

namespace {
// True when the clipboard holds a picture; else the user is told.
bool ClipboardPictureOrSay() {
  if (Clipboard()->HasFormat(CF_DIB)) return true;
  ShowMessage("The clipboard holds no picture: copy one first.");
  return false;
}
}  // namespace

void TMainForm::PasteItemClick(TObject*) {
  // Checked first, so an empty clipboard creates no window at all.
  if (!ClipboardPictureOrSay()) return;
  TMDIChild* c = CreateMDIChild("Velmora-New" + std::to_string(MDIChildCount() + 1) + ".jpg", true);
  // CreateMDIChild cleared Modified, so Modified below tells whether this paste changed the
  // picture.
  c->VistrelProc1->PasteFromClipboard();
  // A picture that could not be read leaves no empty document; one that could takes a window
  // of its size.
  if (!c->Modified) c->Free();
  else c->FitToPicture();
}

void TMainForm::PastetoRect1Click(TObject*) {
  TMDIChild* c = ActiveChild();
  // Needs both a document and a picture on the clipboard; the pasted picture is stretched into the
  // selection.
  if (c && ClipboardPictureOrSay()) c->VistrelProc1->PasteToSelection();
}

void TMainForm::Unselect1Click(TObject*) {
  if (TMDIChild* c = ActiveChild()) c->VistrelVect1->DeSelect();
}

// Copies the selection into a new window sized to the copy; the source picture is not changed.
void TMainForm::Crop1Click(TObject*) {
  TMDIChild* src = ActiveChild();
  if (!src) return;
  int x1, y1, x2, y2;
  // Fails when there is no selection, and then no window is made.
  if (!src->VistrelVect1->SelectionBox(x1, y1, x2, y2)) {
    ShowMessage("Select an area of the picture first.");
    return;
  }
  auto* child = new TMDIChild(Application);
  child->SetCaption(std::to_string(MDIChildCount()) + ".jpg");
  src->VistrelVect1->CopySelectionTo(child->VistrelVect1);
  child->VistrelVect1->Update();
  child->FitToPicture();
}

// ---------------------------------------------------------------------------------------------
// Image commands

// The effects preview dialog with the colour pages (Contrast, HSV, HSL, RGB, Equalization,
// FFT), and with the filter and distortion pages (User filter, Bump map, Lens, Wave, Morph
// filters, Rotate).
void TMainForm::ColorAdjust1Click(TObject* Sender) { RunPreviews(Sender, 4190); }

void TMainForm::Effects1Click(TObject* Sender) { RunPreviews(Sender, 4000); }

namespace {
// True for a document with a true-colour picture; else the user is told that the command
// (Says: "Effects work", "Merge works") needs one.
bool TrueColorOrSay(TMDIChild* Child, const std::string& Says) {
  if (!Child) return false;
  if (Child->VistrelVect1->Bitmap()->PixelFormat() == pf24bit) return true;
  ShowMessage(Says + " on true-colour pictures: use Image > Convert to True color first.");
  return false;
}
}  // namespace

// Shows the effects dialog on the page set given by Pages; Sender is not used.
void TMainForm::RunPreviews(TObject*, uint16_t Pages) {
  TMDIChild* c = ActiveChild();
  // The dialog works on true-colour pictures of at least 2 x 2 pixels only.
  if (!TrueColorOrSay(c, "Effects work")) return;
  // Read only after TrueColorOrSay has confirmed that there is a document.
  TBitmap* b = c->VistrelVect1->Bitmap();
  if (b->Width() < 2 || b->Height() < 2) {
    ShowMessage("Effects need a picture of at least 2 x 2 pixels.");
    return;
  }
  // Applied on OK; Cancel leaves the picture and its drawn objects as they were.
  PastedIfConfirmed(c, [&] {
    // The bool returned tells PastedIfConfirmed whether the dialog was applied; Refitting follows
    // any size change the effects make.
    bool applied = false;
    Refitting(c, [&] { applied = c->VistrelProc1->DoPreviews(Pages); });
    return applied;
  });
  ResetProgress();
}
void TMainForm::Histogram1Click(TObject*) {
  // Needs the histogram form and a true-colour document.
  if (!fHistogram || !TrueColorOrSay(ActiveChild(), "Histogram works")) return;
  TMDIChild* c = ActiveChild();
  // It counts the picture as shown, its drawn objects too, and changes nothing.
  PastedIfConfirmed(c, [&] {
    fHistogram->VistrelProc1->SetAttachedVistrel(c->VistrelVect1);
    fHistogram->HistogramBox1->Update();
    fHistogram->ShowModal();
    // Always false, so PastedIfConfirmed treats the histogram as leaving the picture unchanged.
    return false;
  });
}

void TMainForm::Calccolornumber1Click(TObject* Sender) {
  // Counts on the document after CommandTarget has run PasteClick, so the count includes what that
  // step painted.
  TMDIChild* c = CommandTarget(Sender);
  if (!c) return;
  const int n = c->VistrelProc1->CalcColorCount();
  ShowMessage("The active images has " + std::to_string(n) + " colors.");
}

void TMainForm::Negative1Click(TObject* Sender) {
  // Negative works on any pixel format, so no true-colour check is made.
  RunProcess(Sender, [](TVistrelProc* p) { p->Negative(); });
}

void TMainForm::Grayscale1Click(TObject* Sender) {
  // The format check comes before RunProcess, so a refused command runs no PasteClick.
  if (!TrueColorOrSay(ActiveChild(), "Gray scale works")) return;
  RunProcess(Sender, [](TVistrelProc* p) { p->ConvertToGray(); });
}

void TMainForm::Reducecolors1Click(TObject* Sender) {
  if (!TrueColorOrSay(ActiveChild(), "Reduce colors works")) return;
  std::string answer;
  // Cancelled, or answered with something that is not a number: the picture and its drawn
  // objects stay as they are.
  if (!InputQuery("Reduce Colors", "Insert colors of image:", answer)) return;
  int colors = 0;
  try {
    // Surrounding blanks are trimmed first: " 16 " is read as 16, while "16a" throws and the
    // command ends.
    colors = StrToInt(Trim(answer));
  } catch (const EConvertError&) {
    return;
  }
  RunProcess(Sender, [colors](TVistrelProc* p) { p->ReduceColors(colors); });
}

void TMainForm::ConverttoBW1Click(TObject* Sender) {
  TMDIChild* c = ActiveChild();
  // Needs a document and the conversion form.
  if (!c || !fConvBW) return;
  if (c->VistrelVect1->Bitmap()->PixelFormat() == pf1bit) {
    ShowMessage("The picture is already black and white.");
    return;
  }
  // PasteClick runs only when the dialog is accepted; a cancel converts nothing, though the
  // progress bar is still reset.
  if (fConvBW->ShowModal() == mrOk) {
    // The drawn objects are painted in first, as for every picture command.
    PasteClick(Sender);
    // The first choice is a threshold: -1 while SpeedButton1 is down, otherwise the number typed,
    // or 0 when it is not a number. The second is ordered dithering; any other choice converts
    // nothing.
    if (fConvBW->RadioGroup1->ItemIndex() == 0)
      c->VistrelProc1->ConvertToBWThreshold(fConvBW->SpeedButton1->Down() ? -1
                                                                          : StrToIntDef(fConvBW->Edit1->Text(), 0));
    else if (fConvBW->RadioGroup1->ItemIndex() == 1) c->VistrelProc1->ConvertToBWOrdered();
  }
  ResetProgress();
}

void TMainForm::ConverttoTruecolor1Click(TObject* Sender) {
  // With no document the check is skipped and RunProcess returns at once.
  if (TMDIChild* c = ActiveChild(); c && c->VistrelVect1->Bitmap()->PixelFormat() == pf24bit) {
    ShowMessage("The picture is already true colour.");
    return;
  }
  RunProcess(Sender, [](TVistrelProc* p) { p->ConvertToTrueColor(); });
}

void TMainForm::GetHSVchannels1Click(TObject* Sender) {
  TMDIChild* c = CommandTarget(Sender);
  if (!c) return;
  // Window titles are built from the component name, not the caption.
  const std::string base = c->Name();
  TMDIChild* w[3];
  const char* suffix[3] = {" Hue", " Saturation", " Value"};
  // The three result windows are made before the split, with one bitmap each for hue, saturation
  // and value.
  for (int i = 0; i < 3; ++i) {
    w[i] = new TMDIChild(Application);
    w[i]->SetCaption(base + suffix[i]);
  }
  TBitmap* source = c->VistrelVect1->Bitmap();
  if (source && source->PixelFormat() != pf24bit && !source->Empty()) {
    // A black-and-white picture is split as the colours it shows.
    TBitmap colours;
    VLCopyBitmap(source, &colours);
    colours.SetPixelFormat(pf24bit);
    // A temporary processor with no owner, destroyed at the end of this block; it shares the
    // document's progress handler so the bar still moves.
    TVistrelProc proc(nullptr);
    proc.OnProgress = c->VistrelProc1->OnProgress;
    proc.SetAttachedBitmap(&colours);
    proc.GetHSVChannels(w[0]->VistrelVect1->Bitmap(), w[1]->VistrelVect1->Bitmap(), w[2]->VistrelVect1->Bitmap());
  } else {
    // Pictures already in true colour, and empty ones, are split by the document's own processor.
    c->VistrelProc1->GetHSVChannels(w[0]->VistrelVect1->Bitmap(), w[1]->VistrelVect1->Bitmap(),
                                    w[2]->VistrelVect1->Bitmap());
  }
  // Each window as large as its picture, within the workspace.
  for (TMDIChild* x : w) {
    x->VistrelVect1->Update();
    x->FitToPicture();
    x->Update();
  }
  ResetProgress();
}

void TMainForm::Resample1Click(TObject* Sender) {
  // The resize form is required, as AskNewSize uses it.
  if (!fResize) return;
  TMDIChild* c = ActiveChild();
  int w, h;
  if (!c || !AskNewSize(c, "Resize photo - scaling used", w, h)) return;
  PasteClick(Sender);
  // The filter list index is clamped to the valid filters: -1, meaning no selection, becomes 0.
  const int f = fResize->ComboBox1->ItemIndex();
  Refitting(c, [&] { c->VistrelProc1->Resample(w, h, TResampleFilter(std::clamp(f, 0, int(rfMitchell)))); });
  ResetProgress();
}

void TMainForm::Resize1Click(TObject* Sender) {
  if (!fResize) return;
  TMDIChild* c = ActiveChild();
  int w, h;
  if (!c || !AskNewSize(c, "Resize border - no scaling", w, h)) return;
  PasteClick(Sender);
  // Only the borders change; the picture is not scaled, and the window is refitted even when the
  // size came out the same.
  c->VistrelProc1->ResizeCanvas(w, h);
  c->FitToPicture();
}

void TMainForm::Clear1Click(TObject* Sender) {
  if (TMDIChild* c = CommandTarget(Sender)) c->VistrelProc1->ClearImage();
}

// ---------------------------------------------------------------------------------------------
// Tools commands

void TMainForm::Rotate1Click(TObject*) {
  // Needs the rotate form; the angle and options come from its controls after OK.
  if (!fRotate) return;
  TMDIChild* c = ActiveChild();
  if (!c) return;
  // The angle passed is 360 minus the dialog's value: 90 in the dialog turns by 270. Refitting is
  // needed because a turn can swap width and height.
  if (PastedIfConfirmed(c, [&] { return RotateDialog(c); }))
    Refitting(c, [&] { c->VistrelProc1->Rotate(360 - fRotate->UpDown1->Position(), fRotate->CheckBox1->Checked()); });
  ResetProgress();
}

bool TMainForm::RotateDialog(TMDIChild* c) {
  // The preview works on a copy reduced to the preview's width, its proportions kept. A
  // picture taller than wide goes to that height instead, and neither side goes below a
  // pixel, so a long thin picture can't make the copy (or its turns) huge.
  TVistrelView* preview = fRotate->VistrelView1;
  TBitmap* pic = c->VistrelVect1->Bitmap();
  // 64-bit so that w * side and h * side cannot overflow for large pictures.
  const int64_t w = pic->Width(), h = pic->Height(), side = preview->Width();
  int rw = 0, rh = 0;
  // A picture or preview with a zero side leaves rw at 0, so no reduced copy is made.
  if (w > 0 && h > 0 && side > 0) {
    // With a 200-pixel preview, 4000 x 1000 becomes 200 x 50 and 1000 x 4000 becomes 50 x 200; 1 x
    // 100000 gives 1 * 200 / 100000 = 0, raised to 1.
    rw = int(h > w ? std::max<int64_t>(1, w * side / h) : side);
    rh = int(h > w ? side : std::max<int64_t>(1, h * side / w));
  }
  if (rw > 0 && pic->PixelFormat() == pf24bit) {
    // A 24-bit picture is reduced straight from the document: the same pixels as a whole
    // copy reduced afterwards, without copying the picture (and the preview's undo copy of
    // it, which showing the dialog replaces) at full size first.
    TBitmap reduced;
    reduced.SetPixelFormat(pf24bit);
    reduced.SetSize(rw, rh);
    VLStretchHalftone(pic, &reduced);
    preview->TVLView::SetBackground(c->VistrelVect1->Background());
    preview->SetDpi(c->VistrelVect1->DpiX(), c->VistrelVect1->DpiY());
    preview->Assign(&reduced);
  } else {
    preview->Assign(c->VistrelVect1);
    // Other formats are copied whole into the preview and then reduced there with the plainest
    // filter.
    if (rw > 0) fRotate->VistrelProc1->Resample(rw, rh, rfNone);
  }
  // The preview is fitted to its control before the dialog opens.
  preview->Fit();
  return fRotate->ShowModal() == mrOk;
}

void TMainForm::Verticalflip1Click(TObject* Sender) {
  TMDIChild* c = CommandTarget(Sender);
  if (!c) return;
  c->VistrelProc1->Flip(1);
}

void TMainForm::Horizontalflip1Click(TObject* Sender) {
  TMDIChild* c = CommandTarget(Sender);
  if (!c) return;
  c->VistrelProc1->Flip(0);
}

void TMainForm::Merge1Click(TObject* Sender) {
  // Needs the merge form and a true-colour active document.
  if (!fMergeDialog || !TrueColorOrSay(ActiveChild(), "Merge works")) return;
  TMDIChild* c = ActiveChild();
  if (fMergeDialog->ShowModal() == mrOk) {
    const int i = fMergeDialog->ListBox1->ItemIndex();
    if (i < 0) ShowMessage("No source image was chosen, so nothing was merged.");
    // The list index is used as an MDIChildren index, so the list must hold the windows in that
    // order; an index past the count merges nothing and says nothing.
    if (i >= 0 && i < MDIChildCount())
      if (auto* source = dynamic_cast<TMDIChild*>(MDIChildren(i))) {
        PasteClick(Sender);
        // The amount passed is 100 minus the slider: a slider at 30 passes 70.
        c->VistrelProc1->Merge(source->VistrelVect1->Bitmap(), 100 - fMergeDialog->TrackBar1->Position());
      }
  }
  ResetProgress();
}

void TMainForm::Zoomproperties1Click(TObject* Sender) {
  TMDIChild* c = ActiveChild();
  if (!c || !fZProp) return;
  TVistrelVect* v = c->VistrelVect1;
  // The dialog opens on the view's current zoom filter.
  fZProp->ComboBox1->SetItemIndex(v->ZoomFilter());
  if (fZProp->ShowModal() != mrOk) return;
  PasteClick(Sender);
  // Clamped like the resample filter, so a missing selection becomes filter 0.
  v->SetZoomFilter(TResampleFilter(std::clamp(fZProp->ComboBox1->ItemIndex(), 0, int(rfMitchell))));
  v->SetDelayZoomFilter(fZProp->CheckBox1->Checked());
}

}  // namespace quillon
