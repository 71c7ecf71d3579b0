// SPDX-License-Identifier: MIT
#include "platform/widgets/savedialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

namespace {

// Qt's own provider reads each listed file to tell its type, and a read of a pipe or of some
// files under /proc never returns: the dialog would hang.
class PlainIconProvider : public QFileIconProvider {
    Q_DECLARE_TR_FUNCTIONS(PlainIconProvider)

public:
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? tr("Folder") : tr("File");
    }
};

// A name longer than its folder allows.
bool NameTooLong(const QString& path) {
    const QFileInfo file(path);
    const long longest =
        ::pathconf(QFile::encodeName(file.absolutePath()).constData(), _PC_NAME_MAX);
    return longest > 0 && QFile::encodeName(file.fileName()).size() > longest;
}

// Qt's dialog greys its button and stays open, without a word, for a new name longer than the
// folder allows. Such a name is let through to the save instead, whose box says why it failed.
class FileDialog : public QFileDialog {
public:
    explicit FileDialog(QWidget* owner)
        : QFileDialog(owner) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontConfirmOverwrite);
        // QFileDialog's interface reaches neither its accept button nor its name field, and none
        // of its signals comes as a name is typed (currentChanged, currentUrlChanged,
        // directoryEntered and filterSelected were watched while one was): both are found by
        // the names Qt's own layout gives them. Without them a new name of 256 bytes leaves the
        // button grey and the save says nothing. A native dialog has neither, and is left as it is.
        const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        saveButton_ = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (!saveButton_ || !name)
            return;
        // After Qt's own check of the name, which is connected first.
        connect(name, &QLineEdit::textChanged, this, [this] { EnableForLongName(); });
    }

    void accept() override {
        if (ChoosesLongName())
            QDialog::accept();
        else
            QFileDialog::accept();
    }

private:
    void EnableForLongName() {
        if (!saveButton_->isEnabled() && ChoosesLongName())
            saveButton_->setEnabled(true);
    }

    bool ChoosesLongName() const {
        const QStringList files = selectedFiles();
        return files.size() == 1 && !QFileInfo::exists(files.constFirst()) &&
               NameTooLong(files.constFirst());
    }

    QPushButton* saveButton_ = nullptr;
};

} // namespace

bool SaveDialog::Execute() {
    PlainIconProvider icons;
    FileDialog dialog(owner_);
    dialog.setIconProvider(&icons);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
