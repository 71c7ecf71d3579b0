// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QXmlStreamReader>

// Where each control of the main window lies in its client area, read from the designed layout
// the program is built from, so that the test presses what a player would see there.
class WindowLayout {
public:
    // Empty on success, else why the layout could not be read.
    QString load(const QString& path = DefaultPath()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + path;
        QXmlStreamReader xml(&file);
        // One entry per open <widget>: its name and its top-left in the client area.
        struct Open {
            QString name;
            QPoint origin;
        };
        QList<Open> open;
        bool inGeometry = false;
        QString field;
        QRect rect;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QStringView tag = xml.name();
                if (tag == QLatin1String("widget")) {
                    open.append({xml.attributes().value(QLatin1String("name")).toString(), {}});
                } else if (tag == QLatin1String("property") && !open.isEmpty() &&
                           xml.attributes().value(QLatin1String("name")) ==
                               QLatin1String("geometry")) {
                    inGeometry = true;
                    rect = QRect();
                } else if (inGeometry) {
                    field = tag.toString();
                }
            } else if (xml.isCharacters() && inGeometry && !field.isEmpty()) {
                const int value = xml.text().toInt();
                if (field == QLatin1String("x"))
                    rect.moveLeft(value);
                else if (field == QLatin1String("y"))
                    rect.moveTop(value);
                else if (field == QLatin1String("width"))
                    rect.setWidth(value);
                else if (field == QLatin1String("height"))
                    rect.setHeight(value);
            } else if (xml.isEndElement()) {
                const QStringView tag = xml.name();
                if (tag == QLatin1String("property") && inGeometry) {
                    inGeometry = false;
                    // The form's own geometry is the window, not a place inside it.
                    if (open.size() > 1) {
                        const QPoint parent = open[open.size() - 2].origin;
                        const QRect placed = rect.translated(parent);
                        open.last().origin = placed.topLeft();
                        controls_.insert(open.last().name, placed);
                    }
                } else if (tag == QLatin1String("widget") && !open.isEmpty()) {
                    open.removeLast();
                }
                field.clear();
            }
        }
        if (xml.hasError())
            return path + QStringLiteral(": ") + xml.errorString();
        return controls_.isEmpty() ? QStringLiteral("no controls in ") + path : QString();
    }

    // The control's rectangle in the client area; empty when the layout has no such control.
    QRect control(const QString& name) const { return controls_.value(name); }

    static QString DefaultPath() {
        return QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
               QStringLiteral("/../../resources/unit1.ui");
    }

private:
    QHash<QString, QRect> controls_;
};
