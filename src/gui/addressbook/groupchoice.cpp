/*
 * A combo box whose first entry is a prompt and whose other entries are the group names read from
 * the folder's group file. Choosing a group ticks exactly that group's addresses in the address
 * book and then shows the prompt again, so the same group can be chosen twice in a row. The names
 * are read again when the box is built and each time its popup opens.
 */
#include "gui/addressbook/groupchoice.h"

#include "addressbook/addressbook.h"
#include "addressbook/groupbook.h"
#include "edges/operator.h"

#include <QDir>
#include <QSignalBlocker>
#include <QStringList>

namespace cdesk {

namespace {
const QString kPrompt = QStringLiteral("勾选分组…");
const QString kTip = QStringLiteral("分组是一组设备地址，用 captionctl group add 建立；选一个分组，"
                                    "地址本里正好勾选它的地址");
} // namespace

GroupChoice::GroupChoice(QString folder, AddressBook& book, Operator& op, QWidget* parent)
    : QComboBox(parent)
    , m_folder(std::move(folder))
    , m_book(book)
    , m_operator(op) {
    setObjectName(QStringLiteral("groupChoice"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Index 0 is the prompt and chooses nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            choose(itemText(index));
    });
    reload();
}

void GroupChoice::reload() {
    // Signals are blocked so clearing and refilling emits no index changes.
    const QSignalBlocker blocker(this);
    clear();
    addItem(kPrompt);
    GroupBook groups(m_folder);
    QString error;
    // On a load failure only the prompt is offered, with the error as the tool tip.
    if (!groups.load(&error)) {
        setToolTip(error);
        return;
    }
    setToolTip(kTip);
    for (const GroupBook::Group& group : groups.groups())
        addItem(group.name);
}

void GroupChoice::showPopup() {
    reload();
    QComboBox::showPopup();
}

void GroupChoice::choose(const QString& name) {
    GroupBook groups(m_folder);
    QString error;
    // When the file loaded but has no such group the error stays empty, which selects the
    // no-such-group message below.
    const auto group = groups.load(&error) ? groups.find(name) : std::nullopt;
    const QSignalBlocker blocker(this);
    setCurrentIndex(0);
    if (!group) {
        m_operator.message(error.isEmpty() ? QStringLiteral("没有这个分组：") + name : error,
                           QStringLiteral("错误"), Operator::Icon::Error);
        return;
    }
    QList<int> missing;
    // False means the ticks could not be saved; missing gets the group's addresses absent from the
    // book, e.g. {3, 17} is shown as "3、17".
    if (!m_book.tickOnly(group->addresses, &missing)) {
        m_operator.message(QStringLiteral("设置未能保存到 ") + QDir::toNativeSeparators(m_folder),
                           QStringLiteral("错误"), Operator::Icon::Error);
        return;
    }
    if (missing.isEmpty())
        return;
    QStringList numbers;
    for (int address : missing)
        numbers.append(QString::number(address));
    m_operator.message(QStringLiteral("分组“%1”的这些地址不在地址本里，没有勾选：%2")
                           .arg(name, numbers.join(QStringLiteral("、"))),
                       QStringLiteral("提示"), Operator::Icon::Information);
}

} // namespace cdesk
