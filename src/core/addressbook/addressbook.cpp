#include "addressbook/addressbook.h"

#include "edges/operator.h"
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

QString countCaption(qsizetype rows) {
    return QStringLiteral("设备地址队列 -- 共有%1条记录").arg(rows);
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

bool AddressBook::add(QString& addressBox, QString& descriptionBox) {
    if (!checkAddress(addressBox) || isDuplicate(addressBox, false))
        return false;
    if (descriptionBox.size() > kAddDescriptionLimit)
        descriptionBox = descriptionBox.left(kAddDescriptionCut);
    m_rows.append({addressBox, descriptionBox, false});
    save();
    emit rowsChanged();
    setCaption(countCaption(m_rows.size()));
    return true;
}

bool AddressBook::modify(QString& addressBox, QString& descriptionBox) {
    if (m_selected < 0)
        return false;
    if (!checkAddress(addressBox) || isDuplicate(addressBox, true))
        return false;
    if (descriptionBox.size() > kModifyDescriptionLimit)
        descriptionBox = descriptionBox.left(kModifyDescriptionLimit);
    m_rows[m_selected].address = addressBox;
    m_rows[m_selected].description = descriptionBox;
    save();
    emit rowsChanged();
    setCaption(QStringLiteral("共有%1条记录").arg(m_rows.size()));
    return true;
}

bool AddressBook::deleteSelected() {
    if (m_rows.isEmpty() || m_selected < 0)
        return false;
    const QString question =
        QStringLiteral("真的要删除地址为 ") + m_rows.at(m_selected).address + QStringLiteral(" 的记录吗？");
    if (!m_operator.ask(question, QString(), Operator::Icon::Question))
        return false;
    m_rows.removeAt(m_selected);
    m_selected = -1;
    save();
    // The ticks are stored by position: rewrite them, or they land on the wrong devices.
    saveCheckedFlags();
    emit rowsChanged();
    emit selectionChanged(-1);
    setCaption(countCaption(m_rows.size()));
    return true;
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

void AddressBook::setChecked(int row, bool checked) {
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].checked = checked;
    saveCheckedFlags();
}

void AddressBook::load() {
    const auto lines = m_store.readLines(kBookFile, SettingsStore::Folder::Program);
    if (!lines)
        return;
    m_rows.clear();
    for (qsizetype i = 0; i < lines->size(); i += 2)
        m_rows.append({lines->at(i), lines->value(i + 1), false});
    if (const auto flags = m_store.readFirstLine(kCheckedFile)) {
        for (int i = 0; i < m_rows.size() && i < flags->size(); ++i)
            m_rows[i].checked = flags->at(i) == u'1';
    }
    m_selected = -1;
    emit rowsChanged();
    setCaption(QStringLiteral("设备地址队列 -- 共有%1条设备地址记录").arg(m_rows.size()));
}

void AddressBook::save() {
    QStringList lines;
    for (const AddressRow& row : m_rows)
        lines << row.address << row.description;
    m_store.writeLines(kBookFile, lines, SettingsStore::Folder::Program);
}

void AddressBook::saveCheckedFlags() {
    QString flags;
    for (const AddressRow& row : m_rows)
        flags += row.checked ? u'1' : u'0';
    m_store.writeWhole(kCheckedFile, flags);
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
