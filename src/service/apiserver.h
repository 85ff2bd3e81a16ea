#pragma once

#include "commands/role.h"
#include "consolefiles.h"
#include "jobrecord.h"
#include "serviceline.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <optional>

class QTcpSocket;

namespace cdesk::service {

class LineService;
class Scheduler;
class ServiceLog;
class TokenStore;

// The HTTP face of the service: /healthz, /metrics and the JSON API under /api/v1, with its
// Server-Sent Events. Every answer is written here whole, so a reply that must wait for a line
// (the expected picture) goes out later on the same connection and nothing here ever blocks.
class ApiServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    // The largest request body: a font library (204 KiB) or a picture a device can show even as
    // an uncompressed BMP, in base64 (bytes).
    static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;
    // A comment on every event stream this often keeps proxies from closing it (ms).
    static constexpr int kKeepAliveMs = 15000;

    ApiServer(LineService& service, TokenStore& tokens, ServiceLog& log, QObject* parent = nullptr);
    // Listens with connections that guard themselves against slow and oversized requests (see
    // HttpConnection); the port, or 0 when it can't.
    quint16 listen(const QHostAddress& address, quint16 port);
    // The schedules under /api/v1/schedules; without one they answer 503.
    void setScheduler(Scheduler* scheduler) { m_scheduler = scheduler; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Caller {
        QString name;
        Role role = Role::Viewer;
    };
    struct Answer;
    struct EventStream {
        QPointer<QTcpSocket> socket;
        QString line;
    };

    std::optional<Caller> authenticate(const QHttpServerRequest& request, QTcpSocket* socket,
                                       Answer& refusal);
    Answer route(const QHttpServerRequest& request, QTcpSocket* socket, const Caller& caller, bool& handled);
    Answer lines() const;
    Answer submit(const QString& line, const QByteArray& body, const Caller& caller);
    Answer job(qint64 id);
    Answer jobs(const QString& line, const QHttpServerRequest& request);
    Answer cancel(qint64 id, const Caller& caller);
    Answer records(const QString& line, const QHttpServerRequest& request);
    Answer groups(const QString& line, const QString& group, const QHttpServerRequest& request,
                  const Caller& caller);
    Answer metrics() const;
    Answer schedules(const QStringList& rest, const QHttpServerRequest& request, const Caller& caller);
    void picture(const QString& line, const QString& file, const QHttpServerRequest& request,
                 QTcpSocket* socket, const QString& logLine);
    void openEvents(const QString& line, QTcpSocket* socket);
    void sendEvent(const QString& line, const QByteArray& name, const QByteArray& data);
    void reloadTokens();
    // The browser console's files, served without a token; false for the API's paths.
    bool serveConsole(const QHttpServerRequest& request, QTcpSocket* socket);
    // The reads the console needs beyond the jobs: who the caller is and the line's address book.
    std::optional<Answer> consoleApi(const QStringList& parts, const QHttpServerRequest& request,
                                     const Caller& caller);
    Answer book(const QString& line) const;

    LineService& m_service;
    TokenStore& m_tokens;
    ServiceLog& m_log;
    QDateTime m_tokensModified;
    QList<EventStream> m_streams;
    QTimer m_keepAlive;
    ConsoleFiles m_console;
    Scheduler* m_scheduler = nullptr;
};

} // namespace cdesk::service
