// SPDX-License-Identifier: MIT
#include "app/unit1.h"

#include <QStatusBar>

#include "app/fonts.h"
#include "app/titlecolour.h"
#include "app/unit2.h"
#include "board/boardpicture.h"
#include "link/link.h"
#include "platform/base/handlers.h"
#include "platform/widgets/messagebox.h"
#include "ui_unit1.h"

namespace {

constexpr QPoint OpeningPosition{200, 55};
constexpr QSize ClientSize{554, 504};

} // namespace

TForm1::TForm1(quint16 listenPort, quint16 connectPort, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::TForm1>()) {
    // Before the controls: the lists lay out their text as they are made, and would lay it out
    // again, face and all, once the window's font came.
    setFont(WindowFont(11));
    ui->setupUi(this);
    setFixedSize(ClientSize);
    const QColor face = UseButtonFace(*this);
    QPalette moveList = ui->RichEdit1->palette();
    moveList.setColor(QPalette::Base, moveList.color(QPalette::Button));
    ui->RichEdit1->setPalette(moveList);

    ui->Label3->setFont(WindowFont(19, true));
    QPalette navy = ui->Label3->palette();
    navy.setColor(QPalette::WindowText, TitleColour(face));
    ui->Label3->setPalette(navy);
    // The hover label lies on the board, which is light under any desktop theme.
    QPalette onBoard = ui->Label8->palette();
    onBoard.setColor(QPalette::WindowText, Qt::black);
    ui->Label8->setPalette(onBoard);
    // It shows the cell under the pointer and must not hide the cells it lies on from it.
    ui->Label8->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* quick : {ui->Button7, ui->Button9, ui->Button10, ui->Button11, ui->Button12,
                           ui->Button13, ui->Button14, ui->Button15})
        quick->setFont(WindowFont(11, true));
    for (QLabel* label : std::initializer_list<QLabel*>{
             ui->Label1, ui->Label3, ui->Label4, ui->Label5, ui->Label6, ui->Label7, ui->Label8})
        label->adjustSize();

    // The move counter changes with every move: drawn opaque (CountLabel), its new text repaints
    // the label alone rather than the panel behind it.
    ui->Image1->setGrid(BoardSize, BoardPixels / BoardSize);
    NameControls();
    statusPanel = new QLabel(ui->StatusBar1);
    ui->StatusBar1->addWidget(statusPanel, 1);

    PeerLink = new Link(listenPort, connectPort, this);
    FollowLan();
    ConnectHandlers();

    Guarded([this] { FormCreate(); });

    move(OpeningPosition);
    ui->Button1->setFocus();
}

TForm1::~TForm1() {
    // The link goes with the window's children, after the controls its handlers use.
    QObject::disconnect(PeerLink, nullptr, this, nullptr);
}

void TForm1::FormCreate() {
    Button1Click();
    ToggleListening();
}

void TForm1::ConnectHandlers() {
    OnSignal(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    OnSignal(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    OnSignal(ui->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    OnSignal(ui->Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    OnSignal(ui->Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    OnSignal(ui->Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    OnSignal(ui->Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    OnSignal(ui->Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
    OnSignal(ui->Image1, &BoardImage::mouseDown, this,
             [this](Qt::MouseButton, int x, int y) { Image1MouseDown(x, y); });
    OnSignal(ui->Image1, &BoardImage::mouseMove, this,
             [this](int x, int y) { Image1MouseMove(x, y); });
    OnSignal(ui->Image1, &BoardImage::cursorMoved, this,
             [this](int x, int y) { ShowCellInLabel(x, y); });
    OnSignal(ui->Image1, &BoardImage::cellChosen, this,
             [this](int x, int y) { Image1CellChosen(x, y); });
    OnSignal(ui->Edit1, &ChatEntry::keyDown, this, [this](int key) { Edit1KeyDown(key); });
    ConnectGame();
    ConnectQuickPhrases();
    RefuseNamesReadAsMoves();
    ConnectSocketHandlers();
}

void TForm1::NameControls() {
    // A screen reader names a control by the label tied to it; those without one get a name.
    ui->Label4->setBuddy(ui->RichEdit1);
    ui->Label1->setBuddy(ui->Edit2);
    ui->Label5->setBuddy(ui->Label6);
    ui->memo1->setAccessibleName(tr("Чат"));
    ui->Edit1->setAccessibleName(tr("Сообщение в чат"));
    ui->Image1->setAccessibleName(tr("Доска"));
    ui->Image1->setCellNames([this](QPoint cell) { return CellName(cell); });
    ui->Button6->setAccessibleDescription(tr("Сохранить чат в текстовый файл"));
    ui->Button8->setAccessibleDescription(tr("Сохранить доску картинкой BMP"));
}

QString TForm1::StatusText() const {
    return statusPanel->text();
}

void TForm1::SetStatusText(const QString& text) {
    statusPanel->setText(text);
}

TForm2* TForm1::aboutBox() {
    if (!Form2)
        Form2 = new TForm2(this);
    return Form2;
}

void TForm1::Button4Click() {
    // exec runs its own event loop until the box closes, so socket signals are still handled
    // meanwhile.
    aboutBox()->exec();
}
