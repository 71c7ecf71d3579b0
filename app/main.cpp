#include <QApplication>

#include "app/unit1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlinor"));
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
