#pragma once
// TxDBGraphicForm: the picture viewer that a grid opens for a picture cell: the field's picture of the
// current record with tool buttons to load, save, copy, paste and clear it, and "Close".

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <functional>

class QLabel;
class QToolButton;

namespace tp::db {
class Field;
class QueryDataSet;
} // namespace tp::db

namespace tp::grid {

// Whether a field holds pictures for the grid: a binary large object (BLOB, bytea, varbinary).
bool IsGraphicField(const db::Field& field);

class TxDBGraphicForm : public QDialog {
    Q_OBJECT
public:
    // readOnly: the picture can be saved and copied but not changed (a read-only grid, dataset or field).
    TxDBGraphicForm(db::QueryDataSet& dataSet, db::Field& field, bool readOnly, QWidget* parent = nullptr);

    // The picture shown; null when the field holds none or bytes that are no readable picture.
    QImage Picture() const { return m_image; }

    // Each writes the field at once (edit, assign, post); a refused write shows the dataset's error and
    // leaves the field and the picture as they were.
    void LoadFromFile();
    void SaveToFile();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearPicture();

    // Ask for the file to load and the file to save to; an empty name cancels. Default to file dialogs.
    std::function<QString()> AskLoadFileName;
    std::function<QString(const QString& suffix)> AskSaveFileName;

private:
    void ShowBytes(const QByteArray& bytes);
    bool Write(const QVariant& value);
    void UpdateButtons();

    db::QueryDataSet& m_dataSet;
    db::Field& m_field;
    bool m_readOnly;
    QByteArray m_bytes;
    QByteArray m_format;
    QImage m_image;
    QLabel* m_picture = nullptr;
    QToolButton* m_load = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_paste = nullptr;
    QToolButton* m_clear = nullptr;
};

} // namespace tp::grid
