/*
 * Builds the fixed entry lists for the graphics panels' combo boxes, plus two widget factories
 * that hold them. The step, extra and number builders make a new list on each call. The brightness
 * and background lists are shared static lists returned by reference. makeList turns any of these
 * into a non-editable QComboBox with a chosen entry selected. makePreviewButton gives a "预览"
 * button a menu of named actions in the order they were passed, so callers pick the actions by
 * position.
 */
#include "gui/graphics/panellists.h"

#include "text/statictextparams.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace cdesk::panellists {

// Counts down for the up half and then up for the down half. Example: steps 2 with "上移"/"下移" gives
// "上移2", "上移1", "原形", "下移1", "下移2". With steps 0 or less, only "原形" is left.
QStringList stepEntries(const QString& up, const QString& down, int steps) {
    QStringList entries;
    for (int step = steps; step >= 1; --step)
        entries.append(up + QString::number(step));
    entries.append(QStringLiteral("原形"));
    for (int step = 1; step <= steps; ++step)
        entries.append(down + QString::number(step));
    return entries;
}

// Index i is "+i" for i ≥ 1, and index 0 is "原形". With steps 0 the list holds only "原形".
QStringList extraEntries(int steps) {
    QStringList entries{QStringLiteral("原形")};
    for (int step = 1; step <= steps; ++step)
        entries.append(QStringLiteral("+") + QString::number(step));
    return entries;
}

// With first > last the list is empty. For 0 … 16 there are 17 entries, and each entry's index
// equals its value because first is 0.
QStringList numberEntries(int first, int last) {
    QStringList entries;
    for (int value = first; value <= last; ++value)
        entries.append(QString::number(value));
    return entries;
}

const QStringList& brightnessEntries() {
    // The same ten entries as the static text row.
    return cdesk::brightnessEntries();
}

// The picture panel's own wording: entry 14 reads "⒕绿背景覆盖" here, "⒕深绿背景覆盖" in the text row.
const QStringList& backgroundEntries() {
    // The function-local static is built once, on first use, so the returned reference stays valid
    // for the whole run.
    static const QStringList kEntries{
        QStringLiteral("⒈蓝透明背景A"), QStringLiteral("⒉蓝透明背景B"), QStringLiteral("⒊蓝透明背景C"),
        QStringLiteral("⒋蓝透明背景D"), QStringLiteral("⒌绿透明背景A"), QStringLiteral("⒍绿透明背景B"),
        QStringLiteral("⒎绿透明背景C"), QStringLiteral("⒏绿透明背景D"), QStringLiteral("⒐灰透明背景A"),
        QStringLiteral("⒑灰透明背景B"), QStringLiteral("⒒灰透明背景C"), QStringLiteral("⒓灰透明背景D"),
        QStringLiteral("⒔蓝背景覆盖"),  QStringLiteral("⒕绿背景覆盖"),  QStringLiteral("⒖灰背景覆盖"),
        QStringLiteral("⒗黑背景覆盖"),  QStringLiteral("⒘无背景全透明")};
    return kEntries;
}

QComboBox* makeList(const QStringList& entries, const QString& name, int current, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->addItems(entries);
    // An index of -1 leaves nothing selected, which is how an empty list such as the font list
    // starts.
    list->setCurrentIndex(current);
    return list;
}

QPushButton* makePreviewButton(const QString& name, const QList<std::pair<QString, QString>>& downloads,
                               QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("预览"), parent);
    button->setObjectName(name);
    // The menu is a child of the button, so it is deleted along with the button.
    auto* menu = new QMenu(button);
    // The actions keep the order of downloads, and callers index them by that position.
    for (const auto& [text, objectName] : downloads)
        menu->addAction(text)->setObjectName(objectName);
    button->setMenu(menu);
    return button;
}

} // namespace cdesk::panellists
