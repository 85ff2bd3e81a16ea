#pragma once

#include <QList>
#include <QStringList>
#include <utility>

class QComboBox;
class QPushButton;
class QWidget;

// The fixed entries of the graphics panels' lists.
namespace cdesk::panellists {

// "<up>N" … "<up>1", "原形", "<down>1" … "<down>N": 2N + 1 entries, "原形" at index N.
QStringList stepEntries(const QString& up, const QString& down, int steps);
// "原形", "+1" … "+N".
QStringList extraEntries(int steps);
// "first" … "last" as decimal numbers.
QStringList numberEntries(int first, int last);
// "⒈字符最亮" … "⒑深黄无背景".
const QStringList& brightnessEntries();
// "⒈蓝透明背景A" … "⒘无背景全透明" as the picture panel names them.
const QStringList& backgroundEntries();

// A non-editable list with these entries and this name, the entry `current` selected.
QComboBox* makeList(const QStringList& entries, const QString& name, int current, QWidget* parent);
// "预览" with a menu that names the download it shows: one (text, objectName) per download, in
// order; the actions are the button's menu()->actions().
QPushButton* makePreviewButton(const QString& name, const QList<std::pair<QString, QString>>& downloads,
                               QWidget* parent);

} // namespace cdesk::panellists
