/*
 * A line edit that holds a number written in the current locale. Key presses filter characters and
 * step the value; Normalise parses the text, clamps it to the range, snaps it to StepValue and
 * rewrites it through FormatValue. Leaving the box normalises again and takes the focus back when
 * the text is not a number, and SetValue writes, normalises and selects.
 */
#include "xImprovedCompsEditNum.h"

#include "Messages.h"
#include "xComponentEvents.h"

#include <QKeyEvent>
#include <QLocale>
#include <QTimer>
#include <cmath>

namespace tp::controls {

namespace {

// Group separators are written only when the format asks for them with a comma before the point.
QLocale NumberLocale(bool grouped) {
    QLocale locale;
    locale.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

TxEditNum::TxEditNum(QWidget* parent) : QLineEdit(parent) {
    setText(QStringLiteral("0"));
    resize(48, sizeHint().height());
    ReportComponentCreated(this);
}

QString TxEditNum::FormatValue(double value) const {
    // Only the first ';'-separated section of the format is used.
    const QString format = m_format.section(u';', 0, 0);
    if (format.isEmpty()) {
        if (m_style == enStyle::enInteger)
            return QString::number(qint64(std::llround(value)));
        // Without a format, integers are rounded to the nearest whole number and decimals get up
        // to 15 significant digits without group separators.
        return NumberLocale(false).toString(value, 'g', 15);
    }
    const qsizetype point = format.indexOf(u'.');
    const QString decimals = point >= 0 ? format.mid(point + 1) : QString();
    // Example "#,##0.0#": decimals "0#", so at least 1 and at most 2 digits, grouped; 1234.5 is
    // written "1,234.50" and trimmed to "1,234.5", 1234.567 becomes "1,234.57" (English locale).
    const int minDecimals = int(decimals.count(u'0'));
    const int maxDecimals = minDecimals + int(decimals.count(u'#'));
    const bool grouped = format.left(point >= 0 ? point : format.size()).contains(u',');
    const QLocale locale = NumberLocale(grouped);
    QString text = locale.toString(value, 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        const QString decimalPoint = locale.decimalPoint();
        const qsizetype at = text.lastIndexOf(decimalPoint);
        qsizetype keep = text.size();
        while (keep > at + decimalPoint.size() + minDecimals && text[keep - 1] == u'0')
            --keep;
        // When every decimal was trimmed, as "0.##" turning 3 into "3.00" then "3.", the lone
        // point goes too.
        if (keep == at + decimalPoint.size())
            keep = at;
        text.truncate(keep);
    }
    return text;
}

double TxEditNum::Value() const {
    bool ok = false;
    const double value = QLocale().toDouble(text().trimmed(), &ok);
    // Text that does not read as a number counts as 0.
    return ok ? value : 0;
}

void TxEditNum::SetValue(double value) {
    setText(FormatValue(value));
    Normalise();
    selectAll();
}

qint64 TxEditNum::AsInteger() const {
    return qint64(std::llround(Value()));
}

bool TxEditNum::Normalise() {
    const QString current = text().trimmed();
    double value = 0;
    // Empty text counts as 0 and is rewritten as the formatted 0.
    if (!current.isEmpty()) {
        bool ok = false;
        value = QLocale().toDouble(current, &ok);
        if (!ok)
            return false;
    }
    // A MaxValue below MinValue collapses the range to MinValue.
    if (m_minValue != 0 || m_maxValue != 0)
        value = qBound(m_minValue, value, qMax(m_minValue, m_maxValue));
    if (m_stepOnly && m_stepValue != 0)
        value = std::round(value / m_stepValue) * m_stepValue;
    setText(FormatValue(value));
    return true;
}

void TxEditNum::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        // Stepping goes through SetValue, so the result is clamped, snapped, formatted and
        // selected; with StepValue 0 the keys only reformat.
        SetValue(Value() + m_stepValue);
        return;
    case Qt::Key_Down:
        SetValue(Value() - m_stepValue);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Normalise())
            selectAll();
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    if (typed.size() == 1 && typed[0].isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        const QChar c = typed[0];
        const bool sign = c == u'+' || c == u'-';
        const bool isFloat = m_style == enStyle::enFloat;
        // In decimal mode both comma and point insert the locale's decimal point.
        if (isFloat && (c == u',' || c == u'.')) {
            insert(QLocale().decimalPoint());
            return;
        }
        // Other printable characters are dropped; control keys and Ctrl shortcuts still reach the
        // base class.
        if (!(c.isDigit() || sign || (isFloat && (c == u'E' || c == u'e'))))
            return;
    }
    QLineEdit::keyPressEvent(event);
}

void TxEditNum::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!Normalise()) {
        sys::Beep();
        // After the beep the focus is taken back once control returns to the event loop, so the
        // user stays in the box until the text reads as a number.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
}

} // namespace tp::controls
