#include "ErrorBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>

namespace tp::sys {

namespace {
ErrorBoxHook& hook() {
    static ErrorBoxHook h;
    return h;
}

QString descriptionLabel() { return QCoreApplication::translate("ErrorBox", "Error description:"); }
} // namespace

QString ErrorBoxText(const QString& heading, const QString& message) {
    QString text;
    if (!heading.isEmpty())
        text = heading + u'\n';
    return text + descriptionLabel() + u'\n' + message;
}

void ShowErrorBox(const QString& heading, const QString& message) {
    if (hook()) {
        hook()(heading, message);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorBoxText(heading, message)));
        return;
    }
    QApplication::beep();
    QString html;
    if (!heading.isEmpty())
        html = QStringLiteral("<b>%1</b><br><br>").arg(heading.toHtmlEscaped());
    html += descriptionLabel().toHtmlEscaped() + QStringLiteral("<br>") +
            message.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), html, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::RichText);
    box.exec();
}

ErrorBoxHook SetErrorBoxHook(ErrorBoxHook h) {
    ErrorBoxHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

} // namespace tp::sys
