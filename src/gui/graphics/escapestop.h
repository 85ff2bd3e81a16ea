#pragma once

#include <QObject>

namespace cdesk {

class SerialLink;

// Esc anywhere in the application while a download runs raises the link's stop request: the first
// lets the frame on its way finish and ends the download there, the second cuts it off at once.
// The link lets window events through during its sends and drains, so the key arrives while the
// download runs. Lives for one download; the request does not outlive it.
class EscapeStop final : public QObject {
public:
    explicit EscapeStop(SerialLink& link);
    ~EscapeStop() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SerialLink& m_link;
};

} // namespace cdesk
