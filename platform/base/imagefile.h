// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

// Reads an image file in the format named, a null image when it cannot. Only that format's
// reader is asked: left to guess, Qt loads every image plugin it has to try each on the file.
QImage ReadImage(const QString& path, const char* format);
