#pragma once
// TxEditNum: an edit box for a whole or decimal number: only number characters can be typed, Up and Down
// step the value, and leaving the box limits, rounds and formats the number.

#include <QLineEdit>

namespace tp::controls {

enum class enStyle { enInteger, enFloat };

class TxEditNum : public QLineEdit {
    Q_OBJECT
public:
    explicit TxEditNum(QWidget* parent = nullptr);

    enStyle Style() const { return m_style; }
    void SetStyle(enStyle style) { m_style = style; }
    // The range; with both 0 there is no limit.
    double MinValue() const { return m_minValue; }
    void SetMinValue(double value) { m_minValue = value; }
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double value) { m_maxValue = value; }
    double StepValue() const { return m_stepValue; }
    void SetStepValue(double value) { m_stepValue = value; }
    // Rounds every value to a multiple of StepValue (when that is not 0).
    bool StepOnly() const { return m_stepOnly; }
    void SetStepOnly(bool on) { m_stepOnly = on; }
    // A number format: "0", "0.00", "#,##0.00", "0.###" (digits after the point: 0 always, # when needed).
    QString Format() const { return m_format; }
    void SetFormat(const QString& format) { m_format = format; }

    // The text read as a number (0 when it is not one).
    double Value() const;
    // Writes the formatted number, normalises and selects the text.
    void SetValue(double value);
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value) { SetValue(double(value)); }

    // Reads, limits, rounds and formats the text; false (text unchanged) when it is not a number.
    bool Normalise();
    // The number as this box formats it.
    QString FormatValue(double value) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enStyle m_style = enStyle::enInteger;
    double m_minValue = 0;
    double m_maxValue = 0;
    double m_stepValue = 0;
    bool m_stepOnly = false;
    QString m_format;
};

} // namespace tp::controls
