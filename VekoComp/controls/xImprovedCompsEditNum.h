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

    enStyle Style() const { return style_; }
    void SetStyle(enStyle style) { style_ = style; }
    // The range; with both 0 there is no limit.
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }
    double StepValue() const { return stepValue_; }
    void SetStepValue(double value) { stepValue_ = value; }
    // Rounds every value to a multiple of StepValue (when that is not 0).
    bool StepOnly() const { return stepOnly_; }
    void SetStepOnly(bool on) { stepOnly_ = on; }
    // A number format: "0", "0.00", "#,##0.00", "0.###" (digits after the point: 0 always, # when needed).
    QString Format() const { return format_; }
    void SetFormat(const QString& format) { format_ = format; }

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
    enStyle style_ = enStyle::enInteger;
    double minValue_ = 0;
    double maxValue_ = 0;
    double stepValue_ = 0;
    bool stepOnly_ = false;
    QString format_;
};

} // namespace tp::controls
