// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TForm2;
}

// The About box: hidden, not destroyed, between showings, so it reopens where it was left.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void Button1Click();

private:
    std::unique_ptr<Ui::TForm2> ui;
};
