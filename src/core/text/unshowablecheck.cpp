/*
 * Checks a text for characters the devices cannot show. If there are any, it tells the operator
 * according to the chosen policy and decides whether the send goes on.
 */
#include "text/unshowablecheck.h"

#include "edges/operator.h"
#include "text/codetext.h"

namespace cdesk {

bool acceptUnshowable(Operator& op, const QString& text, UnshowablePolicy policy) {
    const QStringList unshowable = unshowableCharacters(text);
    if (unshowable.isEmpty())
        return true;
    const QString notice = QStringLiteral("以下字符设备无法显示，将显示为？：") + unshowable.join(u' ');
    switch (policy) {
    case UnshowablePolicy::Ask:
        return op.ask(notice + QStringLiteral("。仍然发送吗？"), QString(), Operator::Icon::Question);
    case UnshowablePolicy::Warn:
        op.message(notice, QStringLiteral("警告！"), Operator::Icon::Warning);
        return true;
    case UnshowablePolicy::Refuse:
        op.message(notice + QStringLiteral("。未发送"), QStringLiteral("错误"), Operator::Icon::Error);
        return false;
    }
    // A policy value outside the three listed refuses the send.
    return false;
}

} // namespace cdesk
