#include "platform/savefile.h"

#include <QSaveFile>

#include "platform/error.h"

void SaveFile(const QString& path, const QString& writeError,
              const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create file %1").arg(path));
    // commit() alone can report success after a failed flush.
    if (!write(file) || !file.flush() || !file.commit())
        throw Error(writeError);
}
