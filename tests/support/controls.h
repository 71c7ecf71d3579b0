// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

// A control of a window by its name; a test that names one the window lacks stops there.
template <typename T = QWidget> T* Control(const QWidget& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}
