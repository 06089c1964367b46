#include "ui/lock_keys.h"

#include <QEvent>
#include <QGuiApplication>

LockKeyWatcher::LockKeyWatcher(QObject* parent) : QObject(parent) {
    if (qGuiApp) qGuiApp->installEventFilter(this);
    state_ = ReadLockKeys();
}

bool LockKeyWatcher::eventFilter(QObject* watched, QEvent* event) {
    // A key's release has changed the lock state already; an activation may
    // follow a change made in another program.
    if (watched->isWindowType() &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusIn))
        Refresh();
    return false;
}

void LockKeyWatcher::Refresh() {
    std::optional<LockKeys> now = ReadLockKeys();
    if (now == state_) return;
    state_ = now;
    emit changed();
}

// Last in the file: Xlib's macros (KeyRelease, FocusIn, ...) would clash
// with Qt's names above.
#if SELTR_HAVE_X11
#include <X11/XKBlib.h>
#endif

std::optional<LockKeys> ReadLockKeys() {
#if SELTR_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    unsigned int indicators = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators) != Success) return std::nullopt;
    // The core keyboard's first two indicators are Caps Lock and Num Lock.
    return LockKeys{(indicators & 1u) != 0, (indicators & 2u) != 0};
#else
    return std::nullopt;
#endif
}
