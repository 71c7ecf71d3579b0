// SPDX-License-Identifier: MIT
#include "platform/base/imagefile.h"

#include <QImageReader>

// Holds the reader to the caller's format by switching detection off before reading.
QImage ReadImage(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
