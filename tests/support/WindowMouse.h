#ifndef ORVANE_TEST_WINDOWMOUSE_H
#define ORVANE_TEST_WINDOWMOUSE_H

// Button and wheel events for a Qt widget as the window system
// delivers them: SoQt's viewers take no button event a program sends
// itself.

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest/QTest>

namespace orvane_test {

// A press, release (of `pressed`, the left button by default) or move
// of the mouse at `at`, with the buttons `held` down.
inline void
sendWindowMouse(QWidget * widget, QEvent::Type type, const QPoint & at, Qt::MouseButtons held,
                Qt::MouseButton pressed = Qt::LeftButton)
{
  const Qt::MouseButton button = (type == QEvent::MouseMove) ? Qt::NoButton : pressed;
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(widget, &event);
}

// One step of the wheel at `at`, away from the user when `steps` > 0,
// with the keys `modifiers` held.
inline void
sendWindowWheel(QWidget * widget, const QPoint & at, int steps,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
  const int STEP_ANGLE = 120;   // eighths of a degree, a common mouse's notch
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, steps * STEP_ANGLE), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(widget, &event);
}

} // namespace orvane_test

#endif // !ORVANE_TEST_WINDOWMOUSE_H
