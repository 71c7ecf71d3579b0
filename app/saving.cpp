// SPDX-License-Identifier: MIT
#include "app/saving.h"

#include <QCoreApplication>

#include <optional>

#include "platform/base/error.h"

// Hands the caller's writer to SaveFile and turns a returned SaveFailure into a thrown Error, so a
// normal return means no failure was reported.
void Save(Saved what, const QString& path, const std::function<bool(QIODevice&)>& write) {
    if (const std::optional<SaveFailure> failed = SaveFile(path, write))
        throw Error(SaveFailureText(what, *failed, path));
}

QString SaveFailureText(Saved what, SaveFailure failure, const QString& path) {
    if (failure == SaveFailure::CannotCreate)
        return QCoreApplication::translate("Saving", "Cannot create file %1").arg(path);
    // Any failure but CannotCreate ends here, worded by what was saved and without the path.
    return what == Saved::Chat ? QCoreApplication::translate("Saving", "Failed to Save Stream")
                               : QCoreApplication::translate("Saving", "Stream write error");
}
