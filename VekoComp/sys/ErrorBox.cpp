/*
 * Supplies Qt widget boxes for the hooks of Messages.h, parented to the active window;
 * InstallMessageBoxes puts them in place, with the application's beep as the warning sound.
 */
#include "ErrorBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

namespace tp::sys {

namespace {

void showErrorBox(const QString& heading, const QString& message) {
    // Heading and message are HTML-escaped before any markup is added, so their text shows
    // literally; newlines become <br>.
    QString html;
    if (!heading.isEmpty())
        html = QStringLiteral("<b>%1</b><br><br>").arg(heading.toHtmlEscaped());
    html += QCoreApplication::translate("ErrorBox", "Error description:").toHtmlEscaped() +
            QStringLiteral("<br>") + message.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), html, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void showMessage(const QString& text) {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Plain text format, so a message is never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void InstallMessageBoxes() {
    SetErrorBoxHook(showErrorBox);
    SetMessageHook(showMessage);
    SetBeepHook([] { QApplication::beep(); });
}

} // namespace tp::sys
