// SPDX-License-Identifier: MIT
#include "app/unit2.h"

#include "app/fonts.h"
#include "app/titlecolour.h"
#include "ui_unit2.h"

namespace {

constexpr QPoint OpeningPosition{192, 103};

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    setFont(WindowFont(11));
    setFixedSize(217, 131);
    ui->Label3->setFont(WindowFont(24, true));
    ui->Label1->setFont(WindowFont(13));
    for (QLabel* label : {ui->Label3, ui->Label4, ui->Label1, ui->Label2})
        label->adjustSize();
    UseButtonFace(*this);
    move(OpeningPosition);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

// Defined here because unique_ptr needs the complete Ui::TForm2 to delete it, and the header only
// declares that class.
TForm2::~TForm2() = default;

void TForm2::Button1Click() {
    // accept hides the box and ends the exec that TForm1::Button4Click is waiting in; the object
    // stays alive for the next showing.
    accept();
}
