// Input as a user gives it on a real X screen: pointer moves, clicks and keys made by the X
// server itself (XTEST), and requests to the window manager (close, minimise), on a connection
// of the test's own. The libraries are loaded at run time, so the tests build without their
// headers; Available() is false where they or the display are missing.
#pragma once
#include <dlfcn.h>

#include <QApplication>
#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/pump.h"

namespace vltest {

class TXInput {
 public:
  TXInput() {
    FX11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    FXtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!FX11 || !FXtst) return;
    Load(FX11, "XOpenDisplay", OpenDisplay);
    Load(FX11, "XCloseDisplay", CloseDisplay);
    Load(FX11, "XSync", Sync);
    Load(FX11, "XInternAtom", InternAtom);
    Load(FX11, "XSendEvent", SendEvent);
    Load(FX11, "XDefaultRootWindow", RootWindow);
    Load(FX11, "XKeysymToKeycode", KeysymToKeycode);
    Load(FX11, "XTranslateCoordinates", TranslateCoordinates);
    Load(FX11, "XGetGeometry", GetGeometry);
    Load(FX11, "XGetInputFocus", GetInputFocus);
    Load(FXtst, "XTestFakeMotionEvent", FakeMotion);
    Load(FXtst, "XTestFakeButtonEvent", FakeButton);
    Load(FXtst, "XTestFakeKeyEvent", FakeKey);
    if (OpenDisplay && CloseDisplay && Sync && InternAtom && SendEvent && RootWindow && KeysymToKeycode &&
        TranslateCoordinates && GetGeometry && GetInputFocus && FakeMotion && FakeButton && FakeKey)
      FDisplay = OpenDisplay(nullptr);
  }
  ~TXInput() {
    if (FDisplay) CloseDisplay(FDisplay);
    if (FXtst) dlclose(FXtst);
    if (FX11) dlclose(FX11);
  }
  TXInput(const TXInput&) = delete;
  TXInput& operator=(const TXInput&) = delete;

  bool Available() const { return FDisplay != nullptr; }

  // Button 1 left, 3 right; x, y on the screen.
  void Click(int x, int y, unsigned button = 1) {
    FakeMotion(FDisplay, -1, x, y, 0);
    FakeButton(FDisplay, button, 1, 0);
    FakeButton(FDisplay, button, 0, 0);
    Sync(FDisplay, 0);
  }
  // Two clicks at once, as a hand gives them (a window's title bar maximises and restores it).
  void DoubleClick(int x, int y) {
    Click(x, y);
    Click(x, y);
  }
  // Where a window is on the screen as the X server has it now (its client area, without the
  // frame): a window manager that moves a window tells the program only when the move ends.
  QRect Placed(unsigned long window) {
    int x = 0, y = 0;
    unsigned long child = 0, root = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    int gx = 0, gy = 0;
    if (!TranslateCoordinates(FDisplay, window, RootWindow(FDisplay), 0, 0, &x, &y, &child) ||
        !GetGeometry(FDisplay, window, &root, &gx, &gy, &width, &height, &border, &depth))
      return {};
    return QRect(x, y, int(width), int(height));
  }
  // Presses button 1 at `from` and moves the pointer by `by` in steps as a hand does, then lets
  // go (a window's title bar moves it, its frame's corner resizes it). Each step waits until the
  // window manager has answered it: `follows` gives the point of the window that follows the
  // pointer (top-left for a move, bottom-right for a resize), which is to be within `slack`
  // pixels of its place (a window manager holds a window at an edge for a while). While it
  // waits, the pointer trembles by a pixel, as a hand's does: a window manager that took the
  // moves so far in one go still gets one to start the drag from. False when a step is never
  // answered.
  bool DragWindow(unsigned long window, QPoint from, QPoint by, const std::function<QPoint(const QRect&)>& follows,
                  int slack = 20, int TimeoutMs = 30000) {
    const QPoint start = follows(Placed(window));
    FakeMotion(FDisplay, -1, from.x(), from.y(), 0);
    FakeButton(FDisplay, 1, 1, 0);
    Sync(FDisplay, 0);
    constexpr int kSteps = 10;
    bool followed = true;
    for (int i = 1; i <= kSteps && followed; ++i) {
      const QPoint at = from + QPoint(by.x() * i / kSteps, by.y() * i / kSteps);
      const QPoint place = start + at - from;
      int look = 0;
      followed = WaitFor(
          [&] {
            const QPoint off = follows(Placed(window)) - place;
            if (std::abs(off.x()) <= slack && std::abs(off.y()) <= slack && look > 0) return true;
            FakeMotion(FDisplay, -1, at.x(), at.y() + (look++ % 2), 0);
            Sync(FDisplay, 0);
            return false;
          },
          TimeoutMs);
    }
    FakeMotion(FDisplay, -1, from.x() + by.x(), from.y() + by.y(), 0);
    FakeButton(FDisplay, 1, 0, 0);
    Sync(FDisplay, 0);
    return followed;
  }
  // A key by its X key symbol: 0xff1b Escape, 0xff09 Tab, 0xff0d Return, 0x20 space.
  // With a modifier held: kControl, kAlt.
  void Key(unsigned long keysym, unsigned long modifier = 0) {
    const unsigned char code = KeysymToKeycode(FDisplay, keysym);
    const unsigned char held = modifier ? KeysymToKeycode(FDisplay, modifier) : 0;
    if (held) FakeKey(FDisplay, held, 1, 0);
    FakeKey(FDisplay, code, 1, 0);
    FakeKey(FDisplay, code, 0, 0);
    if (held) FakeKey(FDisplay, held, 0, 0);
    Sync(FDisplay, 0);
  }
  static constexpr unsigned long kEscape = 0xff1b, kTab = 0xff09, kReturn = 0xff0d, kF4 = 0xffc1, kControl = 0xffe3,
                                 kAlt = 0xffe9;
  // Button 1 pressed at `from`, moved to `to` in a few steps, let go there.
  void Drag(QPoint from, QPoint to) {
    FakeMotion(FDisplay, -1, from.x(), from.y(), 0);
    FakeButton(FDisplay, 1, 1, 0);
    for (int i = 1; i <= 4; ++i)
      FakeMotion(FDisplay, -1, from.x() + (to.x() - from.x()) * i / 4, from.y() + (to.y() - from.y()) * i / 4, 0);
    FakeButton(FDisplay, 1, 0, 0);
    Sync(FDisplay, 0);
  }

  // The window the X server sends keys to now.
  unsigned long InputFocus() {
    unsigned long window = 0;
    int revert = 0;
    GetInputFocus(FDisplay, &window, &revert);
    return window;
  }

  // Asks the window manager to close the top-level window, as its close box does.
  void CloseWindow(unsigned long window) { ToWindowManager(window, "_NET_CLOSE_WINDOW", 0, 2); }
  // Asks the window manager to minimise it, as its minimise box does.
  void MinimiseWindow(unsigned long window) { ToWindowManager(window, "WM_CHANGE_STATE", 3, 0); }

 private:
  // The client message layout of the X protocol library, padded as its event union is.
  struct TClientMessage {
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    unsigned long window;
    unsigned long message_type;
    int format;
    long l[5];
  };
  union TEvent {
    TClientMessage client;
    long pad[24];
  };

  void ToWindowManager(unsigned long window, const char* message, long l0, long l1) {
    TEvent e{};
    e.client.type = 33;  // ClientMessage
    e.client.send_event = 1;
    e.client.display = FDisplay;
    e.client.window = window;
    e.client.message_type = InternAtom(FDisplay, message, 0);
    e.client.format = 32;
    e.client.l[0] = l0;
    e.client.l[1] = l1;
    const long mask = (1L << 19) | (1L << 20);  // substructure notify and redirect
    SendEvent(FDisplay, RootWindow(FDisplay), 0, mask, &e);
    Sync(FDisplay, 0);
  }

  template <class F>
  static void Load(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
  }

  void* FX11 = nullptr;
  void* FXtst = nullptr;
  void* FDisplay = nullptr;
  void* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(void*) = nullptr;
  int (*Sync)(void*, int) = nullptr;
  unsigned long (*InternAtom)(void*, const char*, int) = nullptr;
  int (*SendEvent)(void*, unsigned long, int, long, void*) = nullptr;
  unsigned long (*RootWindow)(void*) = nullptr;
  unsigned char (*KeysymToKeycode)(void*, unsigned long) = nullptr;
  int (*TranslateCoordinates)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*) = nullptr;
  int (*GetGeometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                     unsigned*) = nullptr;
  int (*GetInputFocus)(void*, unsigned long*, int*) = nullptr;
  int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
  int (*FakeButton)(void*, unsigned, int, unsigned long) = nullptr;
  int (*FakeKey)(void*, unsigned, int, unsigned long) = nullptr;
};

// What came of minimising a window through the window manager.
enum class TMinimised { Never, CameBack, Stayed };

// Asks the window manager to minimise w (again now and then, should a request be passed over)
// until w is seen minimised, then waits for it to be on the screen again: it stayed minimised
// only when it never is.
inline TMinimised Minimise(TXInput& x, QWidget* w, int TimeoutMs = 60000) {
  struct TSeen : QObject {
    bool Seen = false;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::WindowStateChange && static_cast<QWidget*>(o)->isMinimized()) Seen = true;
      return false;
    }
  } seen;
  w->installEventFilter(&seen);
  QElapsedTimer t;
  t.start();
  while (!seen.Seen && t.elapsed() < TimeoutMs) {
    x.MinimiseWindow(w->winId());
    WaitFor([&] { return seen.Seen; }, 2000);
  }
  w->removeEventFilter(&seen);
  if (!seen.Seen) return TMinimised::Never;
  const bool back = WaitFor([w] { return !w->isMinimized(); }, TimeoutMs) && WaitOnScreen(w, TimeoutMs);
  return back ? TMinimised::CameBack : TMinimised::Stayed;
}

// Presses a key (Tab) and waits until the keyboard focus has moved; false when it never does.
inline bool KeyMovingFocus(TXInput& x, unsigned long keysym, int TimeoutMs = 60000) {
  QWidget* const before = QApplication::focusWidget();
  // The program may take a window as active before the window manager has given it the keys: a
  // key sent then would go to the window that had them.
  if (before) WaitFor([&] { return x.InputFocus() == before->window()->winId(); }, TimeoutMs);
  x.Key(keysym);
  return WaitFor([&] { return QApplication::focusWidget() != before; }, TimeoutMs);
}

}  // namespace vltest
