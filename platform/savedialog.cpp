#include "platform/savedialog.h"

#include <QFileDialog>
#include <QFileIconProvider>

namespace {

// Qt's own provider reads each listed file to tell its type, and a read of a pipe or of some
// files under /proc never returns: the dialog would hang.
class PlainIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }
};

} // namespace

bool SaveDialog::Execute() {
    PlainIconProvider icons;
    QFileDialog dialog(owner_);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
