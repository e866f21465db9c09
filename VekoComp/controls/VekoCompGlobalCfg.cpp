#include "VekoCompGlobalCfg.h"

#include "AppDir.h"

#include <memory>

namespace tp::controls {

namespace {

std::unique_ptr<TVekoCompConfig>& instance() {
    static std::unique_ptr<TVekoCompConfig> config;
    return config;
}

std::unique_ptr<TVekoCompConfig> makeDefaults() {
    auto config = std::make_unique<TVekoCompConfig>();
    config->Global_HelpDirectory = sys::GetAppDir() + QStringLiteral("help/");
    return config;
}

// A character that may stand in a bare name: letters, digits and the few marks that names of tables,
// sheets and files carry without quoting ("dbo.Orders", "data.csv", "Sheet1$", "#temp", "@v").
bool isBareNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'.' || c == u'$' || c == u'#' || c == u'@';
}

QString quoteName(const QString& name, const QString& start, const QString& stop) {
    bool quote = false;
    for (QChar c : name) {
        if (!isBareNameChar(c)) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        const QString keywords = VekoCompConfig().xDBToolCfg.SQLScript_ReservedKeywords + u',';
        quote = keywords.contains(name + u',', Qt::CaseInsensitive);
    }
    if (!quote)
        return name;
    QString inner = name;
    if (!stop.isEmpty())
        inner.replace(stop, stop + stop);
    return start + inner + stop;
}

} // namespace

QStringList GridLookStyleNames() {
    return {QStringLiteral("(default)"),
            QStringLiteral("Blue Office"),
            QStringLiteral("Blue Nave"),
            QStringLiteral("Blue Vista"),
            QStringLiteral("Silver Light"),
            QStringLiteral("Silver Dark"),
            QStringLiteral("Silver Monochrome"),
            QStringLiteral("Black Office"),
            QStringLiteral("Olive"),
            QStringLiteral("Yellow"),
            QStringLiteral("Orange"),
            QStringLiteral("Green"),
            QStringLiteral("Brown"),
            QStringLiteral("Khaki")};
}

QString DefaultReservedKeywords() {
    return QStringLiteral(
        "ADD,ALL,ALTER,AND,ANY,AS,ASC,AUTHORIZATION,BACKUP,BEGIN,BETWEEN,BREAK,BROWSE,BULK,BY,CASCADE,CASE,"
        "CHECK,CHECKPOINT,CLOSE,CLUSTERED,COALESCE,COLLATE,COLUMN,COMMIT,COMPUTE,CONSTRAINT,CONTAINS,"
        "CONTAINSTABLE,CONTINUE,CONVERT,CREATE,CROSS,CURRENT,CURRENT_DATE,CURRENT_TIME,CURRENT_TIMESTAMP,"
        "CURRENT_USER,CURSOR,DATABASE,DBCC,DEALLOCATE,DECLARE,DEFAULT,DELETE,DENY,DESC,DISK,DISTINCT,"
        "DISTRIBUTED,DOUBLE,DROP,DUMP,ELSE,END,ERRLVL,ESCAPE,EXCEPT,EXEC,EXECUTE,EXISTS,EXIT,EXTERNAL,FETCH,"
        "FILE,FILLFACTOR,FOR,FOREIGN,FREETEXT,FREETEXTTABLE,FROM,FULL,FUNCTION,GOTO,GRANT,GROUP,HAVING,"
        "HOLDLOCK,IDENTITY,IDENTITY_INSERT,IDENTITYCOL,IF,IN,INDEX,INNER,INSERT,INTERSECT,INTO,IS,JOIN,KEY,"
        "KILL,LEFT,LIKE,LINENO,LOAD,MERGE,NATIONAL,NOCHECK,NONCLUSTERED,NOT,NULL,NULLIF,OF,OFF,OFFSETS,ON,"
        "OPEN,OPENDATASOURCE,OPENQUERY,OPENROWSET,OPENXML,OPTION,OR,ORDER,OUTER,OVER,PERCENT,PIVOT,PLAN,"
        "PRECISION,PRIMARY,PRINT,PROC,PROCEDURE,PUBLIC,RAISERROR,READ,READTEXT,RECONFIGURE,REFERENCES,"
        "REPLICATION,RESTORE,RESTRICT,RETURN,REVERT,REVOKE,RIGHT,ROLLBACK,ROWCOUNT,ROWGUIDCOL,RULE,SAVE,"
        "SCHEMA,SECURITYAUDIT,SELECT,SESSION_USER,SET,SETUSER,SHUTDOWN,SOME,STATISTICS,SYSTEM_USER,TABLE,"
        "TABLESAMPLE,TEXTSIZE,THEN,TO,TOP,TRAN,TRANSACTION,TRIGGER,TRUNCATE,TSEQUAL,UNION,UNIQUE,UNPIVOT,"
        "UPDATE,UPDATETEXT,USE,USER,VALUES,VARYING,VIEW,WAITFOR,WHEN,WHERE,WHILE,WITH,WRITETEXT");
}

bool TxDBToolCfg::IsReservedKeyword(const QString& word) const {
    const QString w = word.trimmed();
    if (w.isEmpty())
        return false;
    const auto words = QStringView(SQLScript_ReservedKeywords).split(u',');
    for (const auto& k : words) {
        if (k.trimmed().compare(w, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TVekoCompConfig::GetConfig_OnOffAuto(int cfgValue, bool autoValue) {
    if (cfgValue == 1)
        return true;
    if (cfgValue == -1)
        return false;
    return autoValue;
}

void TVekoCompConfig::DoProcOnHelp(QObject* form, int helpContext) const {
    if (Global_ProcOnHelp)
        Global_ProcOnHelp(form, helpContext);
}

void TVekoCompConfig::DoVekoCompGeneralEvent(QObject* sender, int eventId, QObject* param1, QObject* param2,
                                             QVariant& value) const {
    if (Global_OnVekoCompGeneralEvent)
        Global_OnVekoCompGeneralEvent(sender, eventId, param1, param2, value);
}

void TVekoCompConfig::DoVekoCompGeneralEventSimple(QObject* sender, int eventId) const {
    QVariant value;
    DoVekoCompGeneralEvent(sender, eventId, nullptr, nullptr, value);
}

TVekoCompConfig& VekoCompConfig() {
    auto& config = instance();
    if (!config)
        config = makeDefaults();
    return *config;
}

void ResetVekoCompConfig() {
    instance() = makeDefaults();
}

QString QuoteTableName(const QString& name) {
    const auto& f = VekoCompConfig().xDBFilterCfg;
    return quoteName(name, f.TableQuoteStart, f.TableQuoteStop);
}

QString QuoteFilterFieldName(const QString& name) {
    const auto& f = VekoCompConfig().xDBFilterCfg;
    return quoteName(name, f.FieldQuoteStart, f.FieldQuoteStop);
}

QString QuoteSelectTableName(const QString& name) {
    if (name.isEmpty() || name.indexOf(u'$') == name.size() - 1)
        return u'[' + name + u']';
    return QuoteTableName(name);
}

namespace GlyphIndex {
int SortIndex(bool desc) {
    return desc ? 1 : 0;
}
int CheckIndex(bool checked) {
    return checked ? 3 : 2;
}
int MemoIndex(bool empty, int typeIndex) {
    return typeIndex + (empty ? 4 : 7);
}
int PictureIndex(bool empty, int typeIndex) {
    return typeIndex + (empty ? 10 : 13);
}
int FilterIndex(bool active) {
    return active ? 25 : 24;
}
int FilterBarIndex(bool active) {
    return active ? 27 : 26;
}
int TitleExIndex(bool filterActive) {
    return filterActive ? 17 : 16;
}
int EllipsisIndex() {
    return 101;
}

int RecordIndicatorIndex(bool activeRecord, bool multiselected, RecordState state, bool readOnly) {
    if (!activeRecord)
        return multiselected ? 22 : -1;
    if (state == RecordState::Edit)
        return 19;
    if (state == RecordState::Insert)
        return 20;
    if (multiselected)
        return 23;
    if (readOnly)
        return 21;
    return 18;
}
} // namespace GlyphIndex

} // namespace tp::controls
