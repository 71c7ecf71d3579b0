// SPDX-License-Identifier: MIT
// The chat entry, the quick phrases, clearing and saving the chat.
#include "app/unit1.h"

#include "app/saving.h"
#include "net/chatline.h"
#include "platform/base/codepage.h"
#include "platform/base/handlers.h"
#include "platform/widgets/refusingvalidator.h"
#include "ui_unit1.h"

void TForm1::Edit1KeyDown(int Key) {
    // Tests the text as it stood before this key. Enter on such text sends nothing, while a typed
    // character still reaches the emptied entry afterwards.
    if (EntryMustBeCleared(ui->Edit1->text())) {
        ui->Edit1->clear();
        return;
    }
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // As the code page carries it, so that what shows here is what the peer reads.
        const QString line =
            FromCodePage(ToCodePage(ChatPrefix(ui->Edit2->text()) + ui->Edit1->text()));
        // Sent first: if the send throws, the line is not listed and the typed text stays in the
        // entry.
        SendToPeer(line);
        ui->memo1->appendLine(line);
        ui->Edit1->clear();
    }
}

void TForm1::ConnectQuickPhrases() {
    const struct {
        QPushButton* button;
        QString phrase;
    } phrases[] = {
        {ui->Button7, QStringLiteral(":)")},          {ui->Button9, QStringLiteral(":(")},
        {ui->Button10, QStringLiteral("8D")},         {ui->Button11, QStringLiteral("Вилка!!!")},
        {ui->Button12, QStringLiteral("Красиво...")}, {ui->Button13, QStringLiteral("Ошибся")},
        {ui->Button14, QStringLiteral("Батва...")},   {ui->Button15, QStringLiteral("Rulezz")},
    };
    // Each handler keeps its own copy of the phrase, as the table is gone once this method
    // returns.
    for (const auto& [button, phrase] : phrases)
        OnSignal(button, &QPushButton::clicked, this,
                 [this, phrase = phrase] { AppendQuickPhrase(phrase); });
}

void TForm1::RefuseNamesReadAsMoves() {
    // The '{' is refused as it is typed or pasted, where the player sees it, rather than the
    // name silently left off the lines.
    ui->Edit2->setValidator(new RefusingValidator(&NameMustBeRefused, ui->Edit2));
}

// Only extends the draft: "gg" and the first button give "gg:)", and sending still takes Enter.
void TForm1::AppendQuickPhrase(const QString& phrase) {
    ui->Edit1->setText(ui->Edit1->text() + phrase);
    ui->Edit1->setFocus();
}

void TForm1::Button5Click() {
    ui->memo1->clearLines();
}

void TForm1::Button6Click() {
    if (!SaveDialog1.Execute())
        return;
    QByteArray log;
    for (const QString& line : ui->memo1->lines())
        log += ToCodePage(line) + "\r\n";
    Save(Saved::Chat, SaveDialog1.FileName,
         [&log](QIODevice& file) { return file.write(log) == log.size(); });
}
