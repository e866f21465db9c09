#pragma once
// TxDBMemoForm: the memo viewer that a grid opens for a memo cell: the field's text of the current record in
// an editable text box, written back through the dataset's edit and post when the window closes changed.

#include <QDialog>
#include <functional>

class QAction;

namespace tp::controls {
class TxMemoEx;
} // namespace tp::controls

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

class TxDBMemoForm : public QDialog {
    Q_OBJECT
public:
    // readOnly: the text is shown but cannot be changed (a read-only grid, dataset or field).
    TxDBMemoForm(db::QueryDataSet& dataSet, db::Field& field, bool readOnly, QWidget* parent = nullptr);

    controls::TxMemoEx* Memo() const { return m_memo; }
    // Whether the text differs from the field's value as it was shown.
    bool Changed() const;
    // Writes a changed text to the field (edit, assign, post); false, with the dataset's edit cancelled, when
    // the dataset refuses it.
    bool Save(QString* error = nullptr);

    // Asks for the text box's font; false when cancelled. Defaults to the font dialog.
    std::function<bool(QFont& font)> AskFont;
    // Asks whether to close without saving after a failed save. Defaults to a question box.
    std::function<bool(const QString& question)> AskQuestion;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseFont();

    db::QueryDataSet& m_dataSet;
    db::Field& m_field;
    controls::TxMemoEx* m_memo = nullptr;
    QAction* m_wantsEnter = nullptr;
    QAction* m_wantsTabs = nullptr;
    QAction* m_wrapLines = nullptr;
    QString m_shown;
    bool m_wasNull = true;
};

} // namespace tp::grid
