/*
 * Adapts one TableSource to the Reader interface. open() opens the source and caches its table
 * list; every table request goes through onTable, which resolves the caller's name and turns
 * ReaderError and bad_alloc into the reader's error. The first request for a table runs analyse, a
 * survey of all its rows (in two parts when the source splits the scan) giving the used range,
 * header, column names, types and sizes, cached as a Layout until close(). readRows converts each
 * row by that layout, replaying the rows the survey kept where it kept them and scanning the
 * source again otherwise.
 */
#include "SourceReader.h"

#include "TypeInference.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <new>

namespace tp::db::readers {

// An exact match wins wherever it stands; otherwise the first case-insensitive match in tables()
// order is used, so "[CITIES.DBF]" finds cities.dbf. Empty when nothing matches.
QString TableSource::resolveTable(const QString& name) const {
    QString wanted = name.trimmed();
    if (wanted.startsWith(u'[') && wanted.endsWith(u']'))
        wanted = wanted.mid(1, wanted.size() - 2);
    QString match;
    for (const TableInfo& t : tables()) {
        if (t.name == wanted)
            return t.name;
        if (match.isEmpty() && t.name.compare(wanted, Qt::CaseInsensitive) == 0)
            match = t.name;
    }
    return match;
}

// Throws ReaderError when the path is not a regular file or is larger than limits.fileBytes.
void TableSource::CheckDataFile(const QString& path, const ReaderOptions& options) {
    const QFileInfo info(path);
    if (!info.isFile())
        throw ReaderError(QStringLiteral("no such file"));
    if (info.size() > options.limits.fileBytes)
        throw ReaderError(QStringLiteral("the file is larger than %1 bytes").arg(options.limits.fileBytes));
}

QList<TableInfo> FolderSource::tables() const {
    QList<TableInfo> result;
    for (const QString& f : m_files)
        result.append({f, false});
    return result;
}

// The list is cleared first so that reopening keeps no earlier files; a file path makes its folder
// m_dir and that one file the only table, without asking isTable.
void FolderSource::openFolder(const QString& path, const std::function<bool(const QString&)>& isTable,
                              QDir::Filters filters) {
    m_files.clear();
    const QFileInfo info(path);
    if (info.isDir()) {
        m_dir = info.absoluteFilePath();
        for (const QString& name : QDir(m_dir).entryList(filters, QDir::Name | QDir::IgnoreCase))
            if (isTable(name))
                m_files.append(name);
    } else if (info.isFile()) {
        m_dir = info.absolutePath();
        m_files.append(info.fileName());
    } else {
        throw ReaderError(QStringLiteral("no such file or directory"));
    }
}

QString FolderSource::findFile(const QString& name, bool byBaseName) const {
    QString wanted = name.trimmed();
    if (wanted.startsWith(u'[') && wanted.endsWith(u']'))
        wanted = wanted.mid(1, wanted.size() - 2);
    // The name as written first (a file may hold "#" in its name), then with "#" for the dot (data#csv).
    for (const QString& form : {wanted, QString(wanted).replace(u'#', u'.')})
        for (const QString& f : m_files)
            if (f.compare(form, Qt::CaseInsensitive) == 0 ||
                (byBaseName && QFileInfo(f).completeBaseName().compare(form, Qt::CaseInsensitive) == 0))
                return f;
    // Empty when no form matches; with byBaseName the name is also compared to the part before the
    // last dot, so "data" finds data.csv.
    return {};
}

QString WorkbookSource::resolveTable(const QString& name) const {
    QString n = name.trimmed();
    if (n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    // Brackets come off before quotes, so "['My Sheet$']" becomes My Sheet$; the size check keeps
    // a lone quote from counting as both ends.
    if (n.size() >= 2 && n.startsWith(u'\'') && n.endsWith(u'\''))
        n = n.mid(1, n.size() - 2);
    return TableSource::resolveTable(n);
}

// Every given non-empty name is reserved in taken first, so a generated suffix never takes a name
// that comes later: ["a", "a", "a1"] gives a, a2, a1. Generated F names are not reserved: ["",
// "F1"] gives F1, then F11 for the repeat.
QStringList UniqueColumnNames(const QStringList& names) {
    QStringList result;
    QSet<QString> taken;
    for (const QString& n : names)
        if (!n.trimmed().isEmpty())
            taken.insert(n.trimmed().toLower());
    QSet<QString> used;
    for (int i = 0; i < names.size(); ++i) {
        QString name = names[i].trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(i + 1);
        if (used.contains(name.toLower())) {
            const QString base = name;
            for (int k = 1;; ++k) {
                name = base + QString::number(k);
                if (!used.contains(name.toLower()) && !taken.contains(name.toLower()))
                    break;
            }
        }
        used.insert(name.toLower());
        result.append(name);
    }
    return result;
}

SourceReader::SourceReader(std::unique_ptr<TableSource> source) : m_source(std::move(source)) {}

// close() first drops the layouts of any earlier file. Only ReaderError, bad_alloc and
// std::exception are caught, each prefixed with the native path; m_open stays false after any of
// them, and the source's warnings are collected either way.
bool SourceReader::open(const QString& path, const ReaderOptions& options) {
    close();
    clearError();
    clearWarnings();
    m_path = path;
    m_options = options;
    try {
        m_source->open(path, options);
        m_tables = m_source->tables();
        m_open = true;
    } catch (const ReaderError& e) {
        setError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.message()));
    } catch (const std::bad_alloc&) {
        setError(QStringLiteral("%1: out of memory").arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        setError(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(e.what())));
    }
    for (const QString& w : m_source->warnings())
        addWarning(w);
    return m_open;
}

void SourceReader::close() {
    m_open = false;
    m_tables.clear();
    m_layouts.clear();
}

QList<TableInfo> SourceReader::tables() const {
    return m_tables;
}

QString SourceReader::describe(const QString& table) const {
    return QStringLiteral("%1 (table %2)").arg(QDir::toNativeSeparators(m_path), table);
}

// Clears the previous error first. Exceptions other than ReaderError and bad_alloc leave work and
// reach the caller.
bool SourceReader::onTable(const QString& name, const std::function<void(const QString& table)>& work) {
    clearError();
    if (!m_open)
        return fail(name, QStringLiteral("the file is not open"));
    const QString table = m_source->resolveTable(name);
    if (table.isEmpty())
        return fail(name, QStringLiteral("no such table"));
    try {
        work(table);
    } catch (const ReaderError& e) {
        return fail(table, e.message());
    } catch (const std::bad_alloc&) {
        return fail(table, QStringLiteral("out of memory"));
    }
    for (const QString& w : m_source->warnings())
        addWarning(w);
    return true;
}

// Always returns false so callers can return it directly; warnings are gathered on failure as on
// success.
bool SourceReader::fail(const QString& table, const QString& reason) {
    setError(QStringLiteral("%1: %2").arg(describe(table), reason));
    for (const QString& w : m_source->warnings())
        addWarning(w);
    return false;
}

// The survey runs once per resolved table name and is reused until close() clears m_layouts.
const SourceReader::Layout& SourceReader::layout(const QString& table) {
    auto it = m_layouts.find(table);
    if (it == m_layouts.end())
        it = m_layouts.insert(table, analyse(table));
    return *it;
}

namespace {

// What the first pass over a table's rows finds out: where its values start and end, its header row, and
// which types and sizes the values of each column allow.
struct TableSurvey {
    explicit TableSurvey(const ReaderLimits& readerLimits) : limits(readerLimits) {}

    const ReaderLimits& limits;
    bool trim = false;   // rows and columns without values around the used range are no part of the table
    bool header = false; // the first used row names the columns
    TokenFormat format;
    QList<int> maskOverrides;
    QList<int> masks; // the types each column's values allow so far
    QList<int> sizes; // the longest text of each column
    QList<Cell> headerCells;
    // Row indexes are -1 until a row is taken; minColumn stays INT_MAX until a row holds a value.
    qint64 headerIndex = -1;
    qint64 firstUsed = -1;
    qint64 lastUsed = -1;
    int minColumn = INT_MAX;
    int width = 0;

    // Takes one row; throws ReaderError when it breaks a limit.
    void take(qint64 index, const QList<Cell>& cells) {
        // The column limit applies to the raw cell count, before any trimming.
        if (cells.size() > limits.columns)
            throw ReaderError(
                QStringLiteral("row %1: more than %2 columns").arg(index + 1).arg(limits.columns));
        const auto [firstValue, lastValue] = valueRange(index, cells);
        // When trimming, a row without any value is skipped entirely and never becomes the first
        // or last used row; otherwise every row counts, empty ones too.
        if (trim && firstValue < 0)
            return;
        // When trimming, the row ends at its last value, so trailing empty cells do not widen the
        // table.
        const int rowWidth = trim ? lastValue + 1 : int(cells.size());
        if (firstValue >= 0)
            minColumn = std::min(minColumn, firstValue);
        width = std::max(width, rowWidth);
        if (firstUsed < 0) {
            firstUsed = index;
            // The first used row becomes the header: its cells are kept through owned(), and it is
            // neither typed nor counted as a data row.
            if (header) {
                headerIndex = index;
                headerCells.clear();
                for (const Cell& c : cells)
                    headerCells.append(c.owned());
                return;
            }
        }
        lastUsed = index;
        // With a header the header row is left out of the count: header at 0 and data rows 1 to 10
        // give 10 - 0 + 0 = 10; without one, rows 0 to 9 give 9 - 0 + 1 = 10. Gaps between used
        // rows count.
        if (lastUsed - firstUsed + (header ? 0 : 1) > limits.rows)
            throw ReaderError(QStringLiteral("more than %1 rows").arg(limits.rows));
        narrowTypes(cells, rowWidth);
    }

    // Forgets the rows taken: back to what a survey that has taken none holds.
    void startOver(const TableSurvey& fresh) {
        // Only row-derived fields are reset; trim, header, format, maskOverrides and limits stay
        // as set.
        masks = fresh.masks;
        sizes = fresh.sizes;
        headerCells = fresh.headerCells;
        headerIndex = fresh.headerIndex;
        firstUsed = fresh.firstUsed;
        lastUsed = fresh.lastUsed;
        minColumn = fresh.minColumn;
        width = fresh.width;
    }

    // Takes what a survey of the rows after this one's found, their indexes counted from `offset`; throws
    // ReaderError when the rows together break the row limit.
    void merge(const TableSurvey& tail, qint64 offset) {
        // A tail that took no used row changes nothing. The tail's first row is used only when the
        // head took none.
        if (tail.firstUsed < 0)
            return;
        minColumn = std::min(minColumn, tail.minColumn);
        width = std::max(width, tail.width);
        if (firstUsed < 0)
            firstUsed = tail.firstUsed + offset;
        lastUsed = tail.lastUsed + offset;
        for (qsizetype i = 0; i < tail.masks.size(); ++i) {
            if (i < masks.size()) {
                // A type survives only if both parts allow it, and sizes keep the larger value;
                // columns only the tail saw are appended.
                masks[i] &= tail.masks[i];
                sizes[i] = std::max(sizes[i], tail.sizes[i]);
            } else {
                masks.append(tail.masks[i]);
                sizes.append(tail.sizes[i]);
            }
        }
        if (lastUsed - firstUsed + (header ? 0 : 1) > limits.rows)
            throw ReaderError(QStringLiteral("more than %1 rows").arg(limits.rows));
    }

private:
    // The first and last column holding a value (-1 without one); a value beyond the length limit throws.
    std::pair<int, int> valueRange(qint64 index, const QList<Cell>& cells) const {
        int firstValue = -1;
        int lastValue = -1;
        for (int i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            // The cheap size checks come first, so textLength is computed only for a cell whose
            // raw text or UTF-8 bytes exceed the limit.
            if ((c.text.size() > limits.cellChars || c.utf8.size() > limits.cellChars) &&
                c.textLength() > limits.cellChars)
                throw ReaderError(QStringLiteral("row %1: a value is longer than %2 characters")
                                      .arg(index + 1)
                                      .arg(limits.cellChars));
            if (!c.isEmpty()) {
                if (firstValue < 0)
                    firstValue = i;
                lastValue = i;
            }
        }
        return {firstValue, lastValue};
    }

    void narrowTypes(const QList<Cell>& cells, int rowWidth) {
        // Columns a row reaches for the first time start at their override mask, where it is 0 or
        // more, else at TypeMask::All.
        while (masks.size() < rowWidth) {
            const qsizetype i = masks.size();
            masks.append(i < maskOverrides.size() && maskOverrides[i] >= 0 ? maskOverrides[i]
                                                                           : TypeMask::All);
            sizes.append(0);
        }
        for (int i = 0; i < rowWidth && i < cells.size(); ++i) {
            const Cell& c = cells[i];
            // Empty cells narrow neither the type nor the size.
            if (c.isEmpty())
                continue;
            // A mask already at 0 is not narrowed further, which saves the CellTypeMask call.
            if (masks[i])
                masks[i] &= CellTypeMask(c, format);
            // A text never has more UTF-16 units than UTF-8 bytes: only a longer one is measured.
            if (c.kind == Cell::Kind::String || c.kind == Cell::Kind::Token ||
                (c.kind == Cell::Kind::Utf8 && c.utf8.size() > sizes[i]))
                sizes[i] = std::max(sizes[i], int(c.textLength()));
        }
    }
};

} // namespace

SourceReader::Layout SourceReader::analyse(const QString& table) {
    const QList<DeclaredColumn> declared = m_source->declaredColumns(table);
    TableSurvey survey(m_options.limits);
    survey.trim = m_source->trimsToUsedRange(table);
    // Declared columns rule out a header row; they also seed the width, masks and sizes below.
    survey.header = declared.isEmpty() && m_source->hasHeader(table, m_options.header);
    survey.maskOverrides = m_source->columnMaskOverrides(table);
    survey.format = m_source->tokenFormat(table);
    survey.width = int(declared.size());
    for (const DeclaredColumn& c : declared) {
        survey.masks.append(c.mask);
        survey.sizes.append(c.size);
    }
    // A source costly to read again keeps the rows of this pass for the next, each part of a split in a
    // spool of its own; together they keep no more than one would.
    const qint64 spoolBytes = std::min<qint64>(m_options.limits.memoryBytes / 4, qint64(512) << 20);
    std::shared_ptr<CellSpool> spool, tailSpool;
    if (m_source->rereadIsCostly()) {
        spool = std::make_shared<CellSpool>(spoolBytes);
        tailSpool = std::make_shared<CellSpool>(spoolBytes);
    }
    // A row goes to a survey and, where rows are kept, to its spool.
    const auto takingInto = [](TableSurvey& into, const std::shared_ptr<CellSpool>& keep) {
        // The sink captures the shared_ptr variable itself, so replacing spool further on
        // redirects takeRow. It always returns true: the survey never stops early, and a broken
        // limit throws from take().
        return [&into, &keep](qint64 index, const QList<Cell>& cells) {
            if (keep)
                keep->append(index, cells);
            into.take(index, cells);
            return true;
        };
    };
    const auto takeRow = takingInto(survey, spool);
    // The rows after a split are surveyed alike at the same time (no header among them).
    const TableSurvey fresh = survey;
    TableSurvey tail = survey;
    tail.header = false;
    const auto takeTailRow = takingInto(tail, tailSpool);
    const qint64 tailOffset = m_source->scanSplit(table, takeRow, takeTailRow);
    // When the head part took no used row while a header is wanted, the header row lies in the
    // tail part. The spool is replaced by an empty one so that the rescan does not add its rows
    // twice.
    if (tailOffset >= 0 && survey.header && survey.firstUsed < 0) {
        // The header row is in the second part: the table is surveyed again in one pass.
        survey.startOver(fresh);
        if (spool)
            spool = std::make_shared<CellSpool>(spoolBytes);
        tailSpool.reset();
        m_source->scan(table, takeRow);
    } else if (tailOffset >= 0) {
        survey.merge(tail, tailOffset);
    } else {
        // Not split: whatever the tail took is discarded, as scanSplit requires.
        tailSpool.reset();
    }

    Layout l;
    l.format = survey.format;
    // Rows are kept only when no spool filled up and both together fit one budget; otherwise the
    // layout has no spool and readRows scans the source again. The max() turns the -1 of an
    // unsplit scan into 0.
    const bool kept =
        spool && !spool->full() &&
        (!tailSpool || (!tailSpool->full() && spool->bytes() + tailSpool->bytes() <= spoolBytes));
    if (kept) {
        l.spool = spool;
        l.tailSpool = tailSpool;
        l.tailOffset = std::max<qint64>(tailOffset, 0);
    }
    // Only a trimmed table without declared columns starts past column 0, and INT_MAX (no value
    // anywhere) also means 0.
    l.firstColumn = declared.isEmpty() && survey.trim && survey.minColumn != INT_MAX ? survey.minColumn : 0;
    l.headerIndex = survey.headerIndex;
    // Data starts after the header, or with a trimmed table at its first used row, else at row 0;
    // lastIndex stays -1 when no row was used, which rowCount reports as 0.
    l.firstIndex = survey.header ? survey.headerIndex + 1
                                 : (survey.trim && survey.firstUsed >= 0 ? survey.firstUsed : 0);
    l.lastIndex = survey.lastUsed;
    if (survey.header && survey.firstUsed < 0)
        l.firstIndex = 0;
    const QStringList names = columnNames(table, declared, survey.header ? survey.headerCells : QList<Cell>(),
                                          l.firstColumn, std::max(0, survey.width - l.firstColumn));
    for (int i = 0; i < names.size(); ++i) {
        const int abs = l.firstColumn + i;
        ColumnInfo c;
        c.name = names[i];
        // A column seen only in the header has no surveyed mask, so it allows every type unless an
        // override sets one.
        int mask = abs < survey.masks.size() ? survey.masks[abs] : TypeMask::All;
        if (abs >= survey.masks.size() && abs < survey.maskOverrides.size() && survey.maskOverrides[abs] >= 0)
            mask = survey.maskOverrides[abs];
        c.type = TypeFromMask(mask);
        const int observed = abs < survey.sizes.size() ? survey.sizes[abs] : 0;
        // Text is at least 1 wide and as wide as its longest value, booleans 1, all other types 8.
        // A declared text column also keeps at least its declared size; index i is valid because
        // firstColumn is 0 whenever columns are declared.
        c.size = c.type == ColumnType::Text ? std::max(1, observed) : (c.type == ColumnType::Boolean ? 1 : 8);
        if (c.type == ColumnType::Text && i < declared.size())
            c.size = std::max({1, declared[i].size, observed});
        l.columns.append(c);
    }
    return l;
}

QStringList SourceReader::columnNames(const QString& table, const QList<DeclaredColumn>& declared,
                                      const QList<Cell>& headerCells, int firstColumn, int count) const {
    QStringList names;
    // Declared names are returned as they stand, without UniqueColumnNames.
    if (!declared.isEmpty()) {
        for (const DeclaredColumn& c : declared)
            names.append(c.name);
        return names;
    }
    const QStringList overrides = m_source->columnNameOverrides(table);
    for (int i = 0; i < count; ++i) {
        const int abs = firstColumn + i;
        QString name;
        // An override name takes precedence over the header text; an empty result later becomes F
        // plus its position counted from firstColumn, so a trimmed sheet starting at its third
        // column names an empty first header F1.
        if (abs < overrides.size() && !overrides[abs].isEmpty())
            name = overrides[abs];
        else if (abs < headerCells.size())
            name = CellText(headerCells[abs]);
        names.append(name);
    }
    // A table without any column still gets one, named F1.
    if (names.isEmpty())
        names.append(QString());
    return UniqueColumnNames(names);
}

bool SourceReader::columns(const QString& name, QList<ColumnInfo>* out) {
    return onTable(name, [&](const QString& table) { *out = layout(table).columns; });
}

// Answers only from a cached layout: -1 until columns() or readRows() has surveyed the table.
// firstIndex 1 and lastIndex 10 give 10 rows.
qint64 SourceReader::rowCount(const QString& name) {
    const auto it = m_layouts.constFind(m_source->resolveTable(name));
    if (it == m_layouts.constEnd())
        return -1;
    return std::max<qint64>(0, it->lastIndex - it->firstIndex + 1);
}

bool SourceReader::readRows(const QString& name, const RowSink& sink) {
    return onTable(name, [&](const QString& table) {
        // The layout is copied because m_layouts is touched on the next lines. Taking the spools
        // out of the cache means a second readRows scans the source.
        const Layout l = layout(table);
        // Kept rows are replayed once, then let go.
        const std::shared_ptr<CellSpool> spool = std::exchange(m_layouts[table].spool, nullptr);
        const std::shared_ptr<CellSpool> tailSpool = std::exchange(m_layouts[table].tailSpool, nullptr);
        const TokenFormat& format = l.format;
        const qsizetype n = l.columns.size();
        QVariantList row;
        row.resize(n);
        QVariantList emptyRow(n);
        qint64 next = l.firstIndex;
        bool go = true;
        const CellRowSink convert = [&](qint64 index, const QList<Cell>& cells) {
            // Rows before firstIndex (header, leading blank rows) are skipped, and returning false
            // after lastIndex stops the scan.
            if (index < l.firstIndex)
                return true;
            if (index > l.lastIndex)
                return false;
            // Each index skipped by the source gets an empty row, so the sink sees every row from
            // firstIndex to the current one.
            for (; next < index && go; ++next)
                go = sink(emptyRow);
            if (!go)
                return false;
            for (qsizetype i = 0; i < n; ++i) {
                const qsizetype abs = l.firstColumn + i;
                // A cell beyond the end of a short row becomes a null QVariant.
                row[i] = abs < cells.size() ? ConvertCell(cells[abs], l.columns[i].type, format) : QVariant();
            }
            next = index + 1;
            go = sink(row);
            return go;
        };
        if (spool) {
            spool->replay(convert);
            // The tail is replayed only when the sink has not stopped, with its indexes moved back
            // by tailOffset.
            if (tailSpool && go)
                tailSpool->replay([&](qint64 index, const QList<Cell>& cells) {
                    return convert(index + l.tailOffset, cells);
                });
        } else
            m_source->scan(table, convert);
    });
}

} // namespace tp::db::readers
