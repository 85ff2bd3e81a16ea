#include "addressbook/addressbook.h"

#include "edges/operator.h"
#include "settings/codepage.h"
#include "settings/numbertext.h"
#include "settings/settingsstore.h"

namespace cdesk {

namespace {

const QString kBookFile = QStringLiteral("data.txt");
const QString kCheckedFile = QStringLiteral("Lv1Checked.TXT");
const QString kErrorTitle = QStringLiteral("错误");

constexpr int kMaxAddressChars = 3;
constexpr int kAddDescriptionLimit = 33; // longer descriptions are cut to kAddDescriptionCut
constexpr int kAddDescriptionCut = 30;
constexpr int kModifyDescriptionLimit = 60;

const QString kTicksDroppedMessage =
    QStringLiteral("勾选记录“Lv1Checked.TXT”比设备地址簿的记录多，与地址簿不一致。"
                   "为免发送到没有选择的设备，所有勾选已取消，请重新勾选！");

const QString kWarningTitle = QStringLiteral("警告！");

constexpr int kNamedChars = 16; // of a damaged address, in a message

// A row as messages name it. A damaged address is shortened, its control characters shown as "�".
QString rowName(int row, const QString& address) {
    QString shown = address.left(kNamedChars);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    if (address.size() > kNamedChars)
        shown += QStringLiteral("…");
    return QStringLiteral("第%1行“%2”").arg(QString::number(row + 1), shown);
}

QString countCaption(qsizetype rows) {
    return QStringLiteral("设备地址队列 -- 共有%1条记录").arg(rows);
}

// The lines of a file as bytes: CR LF, a lone CR or a lone LF end a line; a final line end adds
// no empty line. Code page 936 never uses CR or LF inside a character.
QList<QByteArray> splitByteLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

} // namespace

const QString AddressBook::kInitialCaption = QStringLiteral("设备地址队列");

AddressBook::AddressBook(SettingsStore& store, Operator& op, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_operator(op) {}

void AddressBook::selectRow(int row) {
    const int selected = (row >= 0 && row < m_rows.size()) ? row : -1;
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectionChanged(m_selected);
}

void AddressBook::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

bool AddressBook::checkAddress(QString& addressBox) {
    if (addressBox.size() > kMaxAddressChars)
        addressBox = addressBox.left(kMaxAddressChars);
    // Only plain digits: "1.5", "+3" or "007" would be a different address to the duplicate
    // check than to the queue.
    if (!isPlainWholeNumber(addressBox)) {
        m_operator.message(QStringLiteral("地址码必须是数字"), kErrorTitle, Operator::Icon::None);
        return false;
    }
    if (addressBox.toInt() > 254) {
        m_operator.message(QStringLiteral("地址码不能大于254"), kErrorTitle, Operator::Icon::None);
        return false;
    }
    return true;
}

QString AddressBook::oneLineDescription(const QString& description) {
    QString text = description;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

bool AddressBook::add(QString& addressBox, QString& descriptionBox) {
    if (!checkAddress(addressBox) || isDuplicate(addressBox, false))
        return false;
    descriptionBox = oneLineDescription(descriptionBox);
    if (descriptionBox.size() > kAddDescriptionLimit)
        descriptionBox = descriptionBox.left(kAddDescriptionCut);
    m_rows.append({addressBox, descriptionBox, false});
    m_readBytes.append(ReadBytes{});
    const bool saved = save();
    emit rowsChanged();
    setCaption(countCaption(m_rows.size()));
    return saved;
}

bool AddressBook::modify(QString& addressBox, QString& descriptionBox) {
    if (m_selected < 0)
        return false;
    if (!checkAddress(addressBox) || isDuplicate(addressBox, true))
        return false;
    descriptionBox = oneLineDescription(descriptionBox);
    if (descriptionBox.size() > kModifyDescriptionLimit)
        descriptionBox = descriptionBox.left(kModifyDescriptionLimit);
    AddressRow& row = m_rows[m_selected];
    ReadBytes& bytes = m_readBytes[m_selected];
    if (row.address != addressBox)
        bytes.address.reset();
    if (row.description != descriptionBox)
        bytes.description.reset();
    row.address = addressBox;
    row.description = descriptionBox;
    const bool saved = save();
    emit rowsChanged();
    setCaption(QStringLiteral("共有%1条记录").arg(m_rows.size()));
    return saved;
}

QString AddressBook::deleteQuestion(const QString& address) {
    return QStringLiteral("真的要删除地址为 ") + address + QStringLiteral(" 的记录吗？");
}

bool AddressBook::deleteSelected() {
    if (m_rows.isEmpty() || m_selected < 0)
        return false;
    if (!m_operator.ask(deleteQuestion(m_rows.at(m_selected).address), QString(), Operator::Icon::Question))
        return false;
    // The ticks are stored by position. Before "data.txt" loses the row, the tick file holds one
    // character for every row as it stands: if the program dies between the two writes, the
    // next load finds more ticks than rows and drops them instead of moving them to other devices.
    const QString flagsBefore = flagText();
    if (m_storedFlags != flagsBefore && !writeFlags(flagsBefore))
        return false;
    const int removed = m_selected;
    const AddressRow row = m_rows.takeAt(removed);
    const ReadBytes bytes = m_readBytes.takeAt(removed);
    if (!save()) {
        // The old "data.txt" stays, and so does its row.
        m_rows.insert(removed, row);
        m_readBytes.insert(removed, bytes);
        return false;
    }
    m_selected = -1;
    const bool ticksSaved = saveCheckedFlags();
    emit rowsChanged();
    emit selectionChanged(-1);
    setCaption(countCaption(m_rows.size()));
    return ticksSaved;
}

bool AddressBook::isDuplicate(const QString& address, bool modifying) {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).address != address || (modifying && i == m_selected))
            continue;
        m_operator.message(QStringLiteral("地址码已存在，不能重复！"), QString(), Operator::Icon::None);
        selectRow(i);
        return true;
    }
    return false;
}

bool AddressBook::isUsable(int row) const {
    return row >= 0 && row < m_rows.size() && queueAddress(m_rows.at(row).address).has_value();
}

bool AddressBook::setChecked(int row, bool checked) {
    if (row < 0 || row >= m_rows.size())
        return true;
    if (checked && !isUsable(row)) {
        m_operator.message(rowName(row, m_rows.at(row).address) +
                               QStringLiteral("的地址码不是0-254的数字，不能勾选"),
                           kErrorTitle, Operator::Icon::Error);
        return false;
    }
    m_rows[row].checked = checked;
    return saveCheckedFlags();
}

bool AddressBook::tickOnly(const QList<int>& addresses, QList<int>* missing) {
    QList<int> found;
    for (AddressRow& row : m_rows) {
        const auto address = queueAddress(row.address);
        row.checked = address && addresses.contains(*address);
        if (row.checked)
            found.append(*address);
    }
    if (missing) {
        missing->clear();
        for (int address : addresses) {
            if (!found.contains(address) && !missing->contains(address))
                missing->append(address);
        }
    }
    const bool saved = saveCheckedFlags();
    emit rowsChanged();
    return saved;
}

void AddressBook::load() {
    const auto bytes = m_store.readBytes(kBookFile, SettingsStore::Folder::Program);
    if (!bytes)
        return;
    const QList<QByteArray> lines = splitByteLines(*bytes);
    m_rows.clear();
    m_readBytes.clear();
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        ReadBytes read{lines.at(i), std::nullopt};
        if (i + 1 < lines.size())
            read.description = lines.at(i + 1);
        m_rows.append(
            {fromCodePage936(lines.at(i)), fromCodePage936(read.description.value_or(QByteArray())), false});
        m_readBytes.append(read);
    }
    m_storedFlags = m_store.readFirstLine(kCheckedFile);
    // Only a delete cut short between its two writes leaves more ticks than rows; by position
    // they would now mark other devices than the ones chosen.
    const bool surplusTicks = m_storedFlags && m_storedFlags->size() > m_rows.size();
    bool rewrite = surplusTicks;
    if (m_storedFlags && !surplusTicks) {
        for (int i = 0; i < m_storedFlags->size(); ++i) {
            const bool ticked = m_storedFlags->at(i) == u'1';
            m_rows[i].checked = ticked && isUsable(i);
            rewrite = rewrite || ticked != m_rows[i].checked;
        }
    }
    // The tick line follows the rows as shown: the warning is not given again on the next run,
    // and a row mended later does not come back ticked.
    if (rewrite)
        writeFlags(flagText());
    m_selected = -1;
    emit rowsChanged();
    setCaption(QStringLiteral("设备地址队列 -- 共有%1条设备地址记录").arg(m_rows.size()));
    // The warnings come with the rows already in the list they speak of.
    warnOfUnusableRows();
    if (surplusTicks)
        m_operator.message(kTicksDroppedMessage, kWarningTitle, Operator::Icon::Warning);
}

void AddressBook::warnOfUnusableRows() {
    QStringList named;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!isUsable(i))
            named.append(rowName(i, m_rows.at(i).address));
    }
    if (named.isEmpty())
        return;
    m_operator.message(QStringLiteral("“data.txt”中这些记录的地址码不是0-254的数字，已原样保留，不能勾选：") +
                           named.join(QStringLiteral("、")),
                       kWarningTitle, Operator::Icon::Warning);
}

bool AddressBook::save() {
    static const QByteArray crLf("\r\n");
    QByteArray text;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const AddressRow& row = m_rows.at(i);
        const ReadBytes& read = m_readBytes.at(i);
        text += read.address.value_or(toCodePage936(row.address)) + crLf;
        text += read.description.value_or(toCodePage936(row.description)) + crLf;
    }
    return m_store.writeBytes(kBookFile, text, SettingsStore::Folder::Program);
}

QString AddressBook::flagText() const {
    QString flags;
    for (const AddressRow& row : m_rows)
        flags += row.checked ? u'1' : u'0';
    return flags;
}

bool AddressBook::writeFlags(const QString& flags) {
    if (!m_store.writeWhole(kCheckedFile, flags))
        return false;
    m_storedFlags = flags;
    return true;
}

bool AddressBook::saveCheckedFlags() {
    return writeFlags(flagText());
}

QString AddressBook::validateBox(const QString& address, Operator& op) {
    if (address.isEmpty())
        return address;
    const auto value = parseRounded(address);
    if (!value || *value < 0) {
        op.message(QStringLiteral("地址码必须为0-254的十进制数"), kErrorTitle, Operator::Icon::Error);
        return QStringLiteral("0");
    }
    if (*value >= 256) {
        op.message(QStringLiteral("地址码不能大于255"), kErrorTitle, Operator::Icon::Error);
        return QStringLiteral("0");
    }
    return address;
}

} // namespace cdesk
